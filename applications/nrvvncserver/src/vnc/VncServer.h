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
// No viewer holds up another: libvncserver runs in its threaded mode, with a
// thread that accepts, and per viewer a thread that reads it and one that
// sends it the framebuffer updates; what the helper itself sends a viewer
// (monitor lists, cut text) goes out on a third thread of that viewer. A
// viewer that leaves more than kUnreadOutputLimit bytes unread for
// kUnreadOutputGrace is dropped, with one line on standard error.
//
// Thread rule: one thread drives the server (start(), process() and the
// rest); the viewers' input reaches the Events given at start() on that
// thread, inside process(). There is one server per process (the
// message-12 extension is registered process-wide).
#include "control/Geometry.h"
#include "x11/ScreenCapture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

struct _rfbScreenInfo;
struct _rfbClientRec;

namespace nvnc {

struct HeldInput;

// Output a viewer has not read yet (the socket's unacknowledged bytes and
// the messages waiting for it) beyond which, held this long, it is dropped.
// A whole raw screen passes the limit for a moment on its way to a viewer
// that reads; one that has stopped reading stays above it.
constexpr std::size_t kUnreadOutputLimit = 2 * 1024 * 1024;
constexpr std::chrono::milliseconds kUnreadOutputGrace{1000};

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
  // the new size. The old one is no longer read once this returns.
  void resize(std::uint8_t* frame, int width, int height);
  // Marks a framebuffer rectangle as changed.
  void changed(const Rect& rect);
  // The monitors in framebuffer coordinates; sent to every viewer that has
  // asked for them when they differ from the last list.
  void setMonitors(const std::vector<Rect>& monitors);
  // Text for every viewer's clipboard.
  void sendCutText(const std::string& latin1);

  // Waits up to `waitMicroseconds` for the viewers' input or for one of
  // `wakeFds` to become readable, and hands the input that arrived to the
  // Events; the caller then looks at its descriptors.
  void process(long waitMicroseconds, const std::vector<int>& wakeFds);

  int viewerCount() const;

  // Records of the source file's own: what is kept per viewer, and a
  // viewer's input on its way to the driving thread.
  struct Viewer;
  struct Inbound;

private:
  // Queues `message` for `client` (a viewer in the normal phase).
  void mail(_rfbClientRec* client, std::vector<std::uint8_t> message);
  void sendMonitorsTo(_rfbClientRec* client);
  // Hands `event` to the driving thread.
  void post(Inbound event);
  void deliver();
  void joinFinished();
  // The keeper thread: drops viewers that stopped reading.
  void keep();
  void checkOutput();
  std::shared_ptr<Viewer> viewerOf(_rfbClientRec* client);
  std::vector<std::shared_ptr<Viewer>> viewers();

  _rfbScreenInfo* mScreen = nullptr;
  Events* mEvents = nullptr;
  // The capture's pixel layout, which the framebuffer keeps through resizes.
  PixelLayout mLayout;
  // The viewers the library has handed over and not yet taken back.
  std::mutex mViewersMutex;
  std::map<_rfbClientRec*, std::shared_ptr<Viewer>> mViewers;
  std::mutex mMonitorsMutex;
  std::vector<Rect> mMonitors;
  char* mPasswords[2] = {nullptr, nullptr};

  std::mutex mInboxMutex;
  std::vector<Inbound> mInbox;
  int mWake[2] = {-1, -1};
  // The reading threads of viewers that left, still to be joined (under
  // mInboxMutex), and the viewers whose thread has not left yet.
  std::vector<pthread_t> mFinished;
  std::atomic<int> mLive{0};

  std::mutex mKeeperMutex;
  std::condition_variable mKeeperWake;
  bool mKeeperStop = false;
  std::thread mKeeper;
  friend struct VncServerHooks;
};

}  // namespace nvnc
