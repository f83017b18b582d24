#pragma once
// A viewer endpoint for the remote-screen widget's tests: picture, virtual
// screen and monitor region set by the test; it emits its three signals on
// a thread of its own (joined before the call returns) and writes the
// input, flush and clipboard calls it gets into a journal, in order.
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remote_control/KeyboardAction.h"
#include "remote_control/MouseAction.h"

#include <QImage>

#include <boost/shared_ptr.hpp>

#include <string>
#include <thread>
#include <vector>

namespace app_elements::testing {

class FakeRemoteEndpoint : public service::IRemoteAccessEndpoint {
public:
  struct Call {
    std::string name;
    service::remote_control::MouseAction mouse;
    service::remote_control::KeyboardAction key;
  };

  // One monitor covering `screen`, no picture.
  explicit FakeRemoteEndpoint(const QRect& screen = QRect(0, 0, 800, 600)) { setScreen(screen); }

  void setScreen(const QRect& screen, const std::vector<QRect>& monitors = {})
  {
    mScreen = screen;
    mMonitors = monitors.empty() ? std::vector<QRect>{screen} : monitors;
    mRegion = QRegion();
    for (const QRect& m : mMonitors) mRegion += m;
  }
  void setImage(const boost::shared_ptr<QImage>& image) { mImage = image; }
  // A picture of the virtual screen's size in one colour.
  boost::shared_ptr<QImage> fill(const QColor& colour)
  {
    mImage.reset(new QImage(mScreen.size(), QImage::Format_RGB32));
    mImage->fill(colour);
    return mImage;
  }

  // The signals, each emitted on a thread of its own.
  void emitGeometryChanged()
  {
    onThread([this] { geometryChangedSignal(); });
  }
  void emitSurfaceChanged(const QRect& rect)
  {
    onThread([this, rect] { surfaceChangedSignal(rect); });
  }
  void emitMouse(const service::remote_control::MouseAction& action)
  {
    onThread([this, action] { mouseEvent(action); });
  }
  std::thread::id lastEmitter() const { return mEmitter; }

  std::vector<std::string> names() const
  {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
  }
  std::vector<Call> callsOf(const std::string& name) const
  {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.name == name) out.push_back(c);
    return out;
  }

  bool localChanged = false;
  bool remoteChanged = false;
  std::vector<Call> calls;

  const std::vector<QRect>& monitors() const override { return mMonitors; }
  const QRect& virtualScreen() const override { return mScreen; }
  const QRegion& monitorRgn() const override { return mRegion; }
  boost::shared_ptr<QImage> image() const override { return mImage; }

  void connectAppsharing(const sl::Url&, const sl::Url&) override {}
  void connectClipboard(const sl::Url&) override {}
  void connectPointerMouse(const sl::Url&) override {}
  void disconnectAll() override {}

  void controlKeyboard(const service::remote_control::KeyboardAction& action) override
  {
    calls.push_back({"controlKeyboard", {}, action});
  }
  void controlMouse(const service::remote_control::MouseAction& action) override
  {
    calls.push_back({"controlMouse", action, {}});
  }
  void pointerMouse(const service::remote_control::MouseAction& action) override
  {
    calls.push_back({"pointerMouse", action, {}});
  }
  void flushState() override { note("flushState"); }

  bool isRecordable() const override { return false; }
  bool isRecording() const override { return false; }
  bool isPause() const override { return false; }
  void startRecording(const std::string&, const std::string&) override {}
  void pauseRecording() override {}
  void resumeRecording() override {}
  void stopRecording() override {}
  std::uint32_t getRecordingDurationMs() const override { return 0; }
  std::uint64_t getRecordingSizeBytes() const override { return 0; }

  void snapshotLocalClipboard() override { note("snapshotLocalClipboard"); }
  void snapshotRemoteClipboard() override { note("snapshotRemoteClipboard"); }
  bool hasLocalClipboardChanged() override
  {
    note("hasLocalClipboardChanged");
    return localChanged;
  }
  bool hasRemoteClipboardChanged() override
  {
    note("hasRemoteClipboardChanged");
    return remoteChanged;
  }
  void offerLocalClipboardRemote() override { note("offerLocalClipboardRemote"); }
  void offerRemoteClipboardLocal() override { note("offerRemoteClipboardLocal"); }

private:
  void note(const char* name) { calls.push_back({name, {}, {}}); }
  template <class F>
  void onThread(F&& emitIt)
  {
    std::thread t([this, emitIt] {
      mEmitter = std::this_thread::get_id();
      emitIt();
    });
    t.join();
  }

  QRect mScreen;
  std::vector<QRect> mMonitors;
  QRegion mRegion;
  boost::shared_ptr<QImage> mImage;
  std::thread::id mEmitter;
};

}  // namespace app_elements::testing
