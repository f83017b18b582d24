#pragma once
// Doubles around the remote-access endpoints: an endpoint that writes every
// call into a shared journal and emits its signals when the test asks,
// client services that make such endpoints under "UrpClientService" and
// "VncClientService", and a receiver that writes the signals of an endpoint
// into a journal of its own.
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/urp/UrpClientService.h"
#include "remoteAccess/vnc/VncClientService.h"
#include "remote_control/KeyboardAction.h"
#include "threading/Post.h"
#include "transport/Url.h"

#include <QImage>

#include <sstream>
#include <string>
#include <vector>

namespace service::testing {

using Journal = std::vector<std::string>;

// A captured log line is "<source>(<line>): <head> : <text>\n".
inline std::string messageOf(const std::string& line)
{
  const std::size_t at = line.find(" : ");
  std::string text = at == std::string::npos ? line : line.substr(at + 3);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
inline std::string sourceOf(const std::string& line) { return line.substr(0, line.find('(')); }

class JournalEndpoint : public IRemoteAccessEndpoint {
public:
  JournalEndpoint(const std::string& name, Journal& journal, const QRect& screen)
      : mName(name), mJournal(journal), mScreen(screen), mMonitors{screen}, mRegion(screen),
        mImage(new QImage(4, 4, QImage::Format_RGB32))
  {
  }
  const std::string& name() const { return mName; }

  const std::vector<QRect>& monitors() const override { return mMonitors; }
  const QRect& virtualScreen() const override { return mScreen; }
  const QRegion& monitorRgn() const override { return mRegion; }
  boost::shared_ptr<QImage> image() const override { return mImage; }
  void connectAppsharing(const sl::Url& url, const sl::Url&) override { note("connectAppsharing " + url.toString()); }
  void connectClipboard(const sl::Url& url) override { note("connectClipboard " + url.toString()); }
  void connectPointerMouse(const sl::Url& url) override { note("connectPointerMouse " + url.toString()); }
  void disconnectAll() override { note("disconnectAll"); }
  void controlKeyboard(const remote_control::KeyboardAction& a) override
  {
    note("controlKeyboard " + std::to_string(a.mX11));
  }
  void controlMouse(const remote_control::MouseAction& a) override { note("controlMouse " + std::to_string(a.mPos.x)); }
  void pointerMouse(const remote_control::MouseAction&) override { note("pointerMouse"); }
  void flushState() override { note("flushState"); }
  bool isRecordable() const override { return true; }
  bool isRecording() const override { return mRecording; }
  bool isPause() const override { return true; }
  void startRecording(const std::string& a, const std::string& b) override
  {
    mRecording = true;
    note("startRecording " + a + " " + b);
  }
  void pauseRecording() override { note("pauseRecording"); }
  void resumeRecording() override { note("resumeRecording"); }
  void stopRecording() override { note("stopRecording"); }
  std::uint32_t getRecordingDurationMs() const override { return 1234; }
  std::uint64_t getRecordingSizeBytes() const override { return 5678; }
  void snapshotLocalClipboard() override { note("snapshotLocalClipboard"); }
  void snapshotRemoteClipboard() override { note("snapshotRemoteClipboard"); }
  bool hasLocalClipboardChanged() override { return true; }
  bool hasRemoteClipboardChanged() override { return true; }
  void offerLocalClipboardRemote() override { note("offerLocalClipboardRemote"); }
  void offerRemoteClipboardLocal() override { note("offerRemoteClipboardLocal"); }

private:
  void note(const std::string& what) { mJournal.push_back(mName + ": " + what); }

  std::string mName;
  Journal& mJournal;
  QRect mScreen;
  std::vector<QRect> mMonitors;
  QRegion mRegion;
  boost::shared_ptr<QImage> mImage;
  bool mRecording = false;
};

// What the client services of the tests made, and where their endpoints
// write; reset by each test.
struct MadeEndpoints {
  static inline Journal* gJournal = nullptr;
  static inline std::vector<JournalEndpoint*> gUrp;
  static inline std::vector<JournalEndpoint*> gVnc;
  static void reset(Journal* journal)
  {
    gJournal = journal;
    gUrp.clear();
    gVnc.clear();
  }
};

class JournalUrpClientService : public UrpClientService {
public:
  boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override
  {
    auto* made = new JournalEndpoint("urp" + std::to_string(MadeEndpoints::gUrp.size() + 1), *MadeEndpoints::gJournal,
                                     QRect(0, 0, 1280, 1024));
    MadeEndpoints::gUrp.push_back(made);
    return boost::shared_ptr<IRemoteAccessEndpoint>(made);
  }
};

class JournalVncClientService : public VncClientService {
public:
  boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override
  {
    auto* made = new JournalEndpoint("vnc" + std::to_string(MadeEndpoints::gVnc.size() + 1), *MadeEndpoints::gJournal,
                                     QRect(0, 0, 1920, 1080));
    MadeEndpoints::gVnc.push_back(made);
    return boost::shared_ptr<IRemoteAccessEndpoint>(made);
  }
};

// Writes each signal of the endpoint it listens to as one line.
class SignalJournal : public hx::delegate::CallBack {
public:
  explicit SignalJournal(IRemoteAccessEndpoint& endpoint)
  {
    const SmartPtr<hx::threading::ThreadInfo> here = hx::threading::currentThreadInfo();
    endpoint.geometryChangedSignal.connect(this, &SignalJournal::onGeometry, here);
    endpoint.surfaceChangedSignal.connect(this, &SignalJournal::onSurface, here);
    endpoint.connectionStatusChangedSignal.connect(this, &SignalJournal::onStatus, here);
    endpoint.mouseEvent.connect(this, &SignalJournal::onMouse, here);
    endpoint.changeSignal().connect(this, &SignalJournal::onChange, here);
  }
  ~SignalJournal() override { disconnect_all(); }

  Journal lines;

private:
  void onGeometry() { lines.push_back("geometry"); }
  void onSurface(const QRect& r)
  {
    std::ostringstream os;
    os << "surface " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    lines.push_back(os.str());
  }
  void onStatus() { lines.push_back("status"); }
  void onMouse(const remote_control::MouseAction& a)
  {
    lines.push_back("mouse " + std::to_string(a.mPos.x) + "," + std::to_string(a.mPos.y) + " shape " +
                    std::to_string(static_cast<int>(a.mShape)));
  }
  void onChange() { lines.push_back("change"); }
};

}  // namespace service::testing
