#pragma once
// nvnc::VncServer: the RFB side of the helper on libvncserver. It listens on
// one IPv4 address and port only (no IPv6 socket, no HTTP port), asks every
// viewer for the VNC password, serves all viewers at once (shared), greets
// each at once (no wait for a WebSocket handshake), and speaks the
// monitor-list extension: its SupportedMessages pseudo-rectangle announces
// client message 12, and a viewer that has sent message 12 gets the list as
// the answer and again whenever it changes; no other viewer gets server
// message 5, which standard viewers do not understand.
//
// libvncserver runs on the caller's thread (process()); its callbacks reach
// the Events given at start(), on that thread.
//
// Thread rule: one thread drives the server; there is one server per
// process (the message-12 extension is registered process-wide).
#include "control/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

struct _rfbScreenInfo;
struct _rfbClientRec;

namespace nvnc {

struct HeldInput;
struct PixelLayout;

class VncServer {
public:
  // What the viewers do. `held` is the viewer's own input state.
  class Events {
  public:
    virtual ~Events() = default;
    virtual void key(HeldInput& held, bool down, std::uint32_t keysym) = 0;
    // (x, y) in framebuffer coordinates.
    virtual void pointer(HeldInput& held, int buttonMask, int x, int y) = 0;
    virtual void cutText(const std::string& latin1) = 0;
    // The viewer left; `held` goes with it after this call.
    virtual void viewerGone(HeldInput& held) = 0;
  };

  VncServer();
  ~VncServer();
  VncServer(const VncServer&) = delete;
  VncServer& operator=(const VncServer&) = delete;

  // Listens on `address`:`port` with `password` and serves `frame`
  // (width x height pixels of `layout`, owned by the caller, which keeps it
  // until the next resize() or the server's end). False with the reason
  // when the address cannot be listened on.
  bool start(const std::string& address, std::uint16_t port, const std::string& password, const PixelLayout& layout,
             std::uint8_t* frame, int width, int height, Events* events, std::string& error);

  // A new framebuffer of another size; every viewer that can follow gets
  // the new size.
  void resize(std::uint8_t* frame, int width, int height);
  // Marks a framebuffer rectangle as changed.
  void changed(const Rect& rect);
  // The monitors in framebuffer coordinates; sent to every viewer that has
  // asked for them when they differ from the last list.
  void setMonitors(const std::vector<Rect>& monitors);
  // Text for every viewer's clipboard.
  void sendCutText(const std::string& latin1);

  // Serves the viewers for up to `waitMicroseconds`, returning early when
  // one of `wakeFds` becomes readable; the caller then looks at those.
  void process(long waitMicroseconds, const std::vector<int>& wakeFds);

  int viewerCount() const;

  // Called by libvncserver's hooks.
  void sendMonitorsTo(_rfbClientRec* client);

private:
  _rfbScreenInfo* mScreen = nullptr;
  Events* mEvents = nullptr;
  std::vector<Rect> mMonitors;
  char* mPasswords[2] = {nullptr, nullptr};
  friend struct VncServerHooks;
};

}  // namespace nvnc
