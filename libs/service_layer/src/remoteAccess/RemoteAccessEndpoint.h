#pragma once
// service::RemoteAccessEndpoint: the endpoint its users hold without knowing
// the protocol. It owns at most one URP and one VNC endpoint, made on first
// need by the services "UrpClientService" and "VncClientService" of its
// repository, selects one of them by the scheme of the URL it is asked to
// connect to, forwards every operation to the selected one and emits its
// signals again. With none selected it answers with empty values and
// ignores input; a client service missing from the repository leaves that
// endpoint absent.
//
// Every real switch of the selection emits, in this order: geometry,
// surface (with the new virtual screen), connection status, mouse (a default
// action), connection status again, then a change notification.
//
// Thread rule: that of its interface; relayed signals and changes reach it
// on its own thread. No lock.
#include "remoteAccess/IRemoteAccessEndpoint.h"

namespace service {

class ServiceRepository;

class RemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
  explicit RemoteAccessEndpoint(ServiceRepository& repository);
  ~RemoteAccessEndpoint() override;

  void onCreationDone() {}
  // Drops every signal connection and releases all endpoints, without a
  // switch, a signal or a disconnect; the facade is not used afterwards.
  void onShutdownBegin();

  // Selects the endpoint for the URL's scheme: "vnc" the VNC endpoint (the
  // URP one disconnected), "urp" the URP endpoint (the VNC one
  // disconnected), any other scheme none (both disconnected).
  void selectEndpoint(const sl::Url& url);
  // Switches to `endpoint` (empty: none); selecting the one already selected
  // does nothing.
  void selectEndpoint(const boost::shared_ptr<IRemoteAccessEndpoint>& endpoint);
  void resetEndpoint();

  bool hasSelectedEndpoint() const { return static_cast<bool>(mSelected); }
  IRemoteAccessEndpoint* selectedEndpoint() const { return mSelected.get(); }
  bool hasUrpEndpoint() const { return static_cast<bool>(mUrp); }
  bool hasVncEndpoint() const { return static_cast<bool>(mVnc); }
  // Made first when missing; null when its service is not registered.
  IRemoteAccessEndpoint* urpEndpoint();
  IRemoteAccessEndpoint* vncEndpoint();
  void tryCreateUrpEndpoint();
  void tryCreateVncEndpoint();
  void tryDisconnectUrpEndpoint();
  void tryDisconnectVncEndpoint();

  const std::vector<QRect>& monitors() const override;
  const QRect& virtualScreen() const override;
  const QRegion& monitorRgn() const override;
  boost::shared_ptr<QImage> image() const override;

  void connectAppsharing(const sl::Url& url, const sl::Url& second) override;
  void connectClipboard(const sl::Url& url) override;
  void connectPointerMouse(const sl::Url& url) override;
  void disconnectAll() override;

  void controlKeyboard(const remote_control::KeyboardAction& action) override;
  void controlMouse(const remote_control::MouseAction& action) override;
  void pointerMouse(const remote_control::MouseAction& action) override;
  void flushState() override;

  bool isRecordable() const override;
  bool isRecording() const override;
  bool isPause() const override;
  // Always on the URP endpoint, made first when missing.
  void startRecording(const std::string& first, const std::string& second) override;
  void pauseRecording() override;
  void resumeRecording() override;
  void stopRecording() override;
  // From the URP endpoint; 0 without one.
  std::uint32_t getRecordingDurationMs() const override;
  std::uint64_t getRecordingSizeBytes() const override;

  void snapshotLocalClipboard() override;
  void snapshotRemoteClipboard() override;
  bool hasLocalClipboardChanged() override;
  bool hasRemoteClipboardChanged() override;
  void offerLocalClipboardRemote() override;
  void offerRemoteClipboardLocal() override;

private:
  void detachSelected();

  void relayGeometry();
  void relaySurface(const QRect& rect);
  void relayConnectionStatus();
  void relayMouse(const remote_control::MouseAction& action);
  void relayChange();

  ServiceRepository* mRepository;
  boost::shared_ptr<IRemoteAccessEndpoint> mUrp;
  boost::shared_ptr<IRemoteAccessEndpoint> mVnc;
  boost::shared_ptr<IRemoteAccessEndpoint> mSelected;
  const std::vector<QRect> mNoMonitors;
  const QRect mNullScreen;
  const QRegion mNoRegion;
};

}  // namespace service
