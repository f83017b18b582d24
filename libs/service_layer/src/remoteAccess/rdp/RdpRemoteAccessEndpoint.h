#pragma once
// service::RdpRemoteAccessEndpoint: the endpoint of a remote desktop reached
// over RDP. It speaks no RDP: connecting only asks the server connection
// ("NetworkConnectionService") for a local port forwarded to the RDP
// server, and logs the local address once the port stands. It shows no
// picture, sends no input, records nothing and never emits a signal.
//
// A URL equal to the last one connected is ignored, also when that attempt
// failed. Without a network connection service nothing is requested and no
// callback runs.
//
// Thread rule: that of its interface; results arrive on the thread the
// server connection reports them on (its own, the owner's).
#include "ErrorID.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "transport/Url.h"

#include <boost/function.hpp>

namespace service {

class ServiceRepository;

class RdpRemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
  using OnSuccess = boost::function<void()>;
  using OnFailure = boost::function<void(hx::ErrorID)>;
  using OnLocalUrl = boost::function<void(const sl::Url&)>;

  explicit RdpRemoteAccessEndpoint(ServiceRepository& repository);
  ~RdpRemoteAccessEndpoint() override;

  void onCreationDone() {}
  void onShutdownBegin();

  virtual void connect(const sl::Url& url);
  virtual void disconnect();
  void connect(const sl::Url& url, const OnSuccess& onSuccess, const OnFailure& onFailure);
  void createTunnelViaLocalPortForwarding(const sl::Url& url, const OnLocalUrl& onListening,
                                          const OnFailure& onFailure);
  void onLocalPortForwarding(const sl::Url& local, const OnSuccess& onSuccess, const OnFailure& onFailure);
  void onSuc();
  void onFail(hx::ErrorID error);

  const std::vector<QRect>& monitors() const override { return mMonitors; }
  const QRect& virtualScreen() const override { return mVirtualScreen; }
  const QRegion& monitorRgn() const override { return mMonitorRgn; }
  boost::shared_ptr<QImage> image() const override { return mImage; }

  void connectAppsharing(const sl::Url& url, const sl::Url& second) override;
  void connectClipboard(const sl::Url&) override {}
  void connectPointerMouse(const sl::Url&) override {}
  void disconnectAll() override { disconnect(); }

  void controlKeyboard(const remote_control::KeyboardAction&) override {}
  void controlMouse(const remote_control::MouseAction&) override {}
  void pointerMouse(const remote_control::MouseAction&) override {}
  void flushState() override {}

  bool isRecordable() const override { return false; }
  bool isRecording() const override { return false; }
  bool isPause() const override { return false; }
  void startRecording(const std::string&, const std::string&) override {}
  void pauseRecording() override {}
  void resumeRecording() override {}
  void stopRecording() override {}
  std::uint32_t getRecordingDurationMs() const override { return 0; }
  std::uint64_t getRecordingSizeBytes() const override { return 0; }

  void snapshotLocalClipboard() override {}
  void snapshotRemoteClipboard() override {}
  bool hasLocalClipboardChanged() override { return false; }
  bool hasRemoteClipboardChanged() override { return false; }
  void offerLocalClipboardRemote() override {}
  void offerRemoteClipboardLocal() override {}

private:
  ServiceRepository* mRepository;
  sl::Url mServerUrl;
  const std::vector<QRect> mMonitors;
  const QRect mVirtualScreen;
  const QRegion mMonitorRgn;
  const boost::shared_ptr<QImage> mImage;
};

}  // namespace service
