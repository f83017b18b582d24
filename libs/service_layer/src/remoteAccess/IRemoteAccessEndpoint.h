#pragma once
// service::IRemoteAccessEndpoint: one view of a remote screen, whatever
// protocol carries it: the picture and its monitor geometry, keyboard and
// mouse control, the pointer mouse, recording and clipboard exchange. The
// VNC, URP and RDP endpoints implement it, and so does the facade that
// picks one of them by a URL's scheme (RemoteAccessEndpoint).
//
// Thread rule: the object belongs to the thread that creates it
// (SingleThreadPolicy); every operation is called there. Signals emitted on
// another thread reach each receiver on the receiver's own thread.
// Operations take no bad input: an endpoint without a connection ignores
// input and answers with empty values.
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/Signal.h"
#include "policies/SingleThreadPolicy.h"
#include "remote_control/MouseAction.h"

#include <QRect>
#include <QRegion>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace sl {
class Url;
}

namespace service {

namespace remote_control {
struct KeyboardAction;
}

class IRemoteAccessEndpoint : public hx::delegate::Observable, public hx::SingleThreadPolicy {
public:
  using MouseEventSignal = hx::delegate::signal1<const remote_control::MouseAction&>;

  ~IRemoteAccessEndpoint() override = default;

  // The remote monitors, the rectangle around them and their union.
  virtual const std::vector<QRect>& monitors() const = 0;
  virtual const QRect& virtualScreen() const = 0;
  virtual const QRegion& monitorRgn() const = 0;
  // The current remote picture, shared without copying; empty when there is
  // none.
  virtual boost::shared_ptr<QImage> image() const = 0;

  // Connects to the shared screen at `url`; `second` serves the URP
  // endpoint only. Results come later; failures stay with the endpoint.
  virtual void connectAppsharing(const sl::Url& url, const sl::Url& second) = 0;
  virtual void connectClipboard(const sl::Url& url) = 0;
  virtual void connectPointerMouse(const sl::Url& url) = 0;
  // Drops every connection of the endpoint.
  virtual void disconnectAll() = 0;

  virtual MouseEventSignal& getMouseEvent() { return mouseEvent; }

  virtual void controlKeyboard(const remote_control::KeyboardAction& action) = 0;
  virtual void controlMouse(const remote_control::MouseAction& action) = 0;
  virtual void pointerMouse(const remote_control::MouseAction& action) = 0;
  virtual void flushState() = 0;

  virtual bool isRecordable() const = 0;
  virtual bool isRecording() const = 0;
  virtual bool isPause() const = 0;
  virtual void startRecording(const std::string& first, const std::string& second) = 0;
  virtual void pauseRecording() = 0;
  virtual void resumeRecording() = 0;
  virtual void stopRecording() = 0;
  virtual std::uint32_t getRecordingDurationMs() const = 0;
  virtual std::uint64_t getRecordingSizeBytes() const = 0;

  // Remember a clipboard's state, ask whether it changed since, and copy
  // one side's content to the other.
  virtual void snapshotLocalClipboard() = 0;
  virtual void snapshotRemoteClipboard() = 0;
  virtual bool hasLocalClipboardChanged() = 0;
  virtual bool hasRemoteClipboardChanged() = 0;
  virtual void offerLocalClipboardRemote() = 0;
  virtual void offerRemoteClipboardLocal() = 0;

  virtual void OnPaintMouse(const remote_control::MouseAction&) {}

  // The monitors, the virtual screen or the monitor region changed.
  hx::delegate::signal0<> geometryChangedSignal;
  // An area of the picture changed.
  hx::delegate::signal1<const QRect&> surfaceChangedSignal;
  // The connection state may have changed (the facade's switches only).
  hx::delegate::signal0<> connectionStatusChangedSignal;
  // The remote mouse moved or changed its shape.
  MouseEventSignal mouseEvent;
};

}  // namespace service
