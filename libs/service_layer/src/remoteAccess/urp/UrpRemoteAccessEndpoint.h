#pragma once
// service::UrpRemoteAccessEndpoint: the viewer endpoint for URP addresses.
// It owns a private RPC server (its own type repository and URP hub) and
// creates on it, once, the client objects a viewer needs from a peer: the
// shared screen "urpWndMngr" (relay, painting and recording layers), the
// input control "urpInputControl", the pointer mouse "PointerMouse", the
// clipboards "SystemClipboard" (this side's) and "ClipboardClient" (the
// peer's) and the recorder "Recorder". It opens one URP connection per
// "server:port" for the addresses it is handed, subscribes the objects over
// their channels and turns the shared screen's local interface into the
// geometry, the image and the surface signals of the viewer.
//
// Each of the three addresses (screen, clipboard, pointer) is taken once:
// the same URL again is ignored, also after a failure, until disconnectAll.
// Nothing is retried. A bad address (no server text, port not above 0)
// reaches the caller's failure callback as sl_InvalidServerAddress, posted;
// no connection is made for it.
//
// Thread rule: constructed, used and destroyed on one thread with a queue
// (the main thread, where the painting flush arrives). Connection results,
// the window manager's events and the recorder's changes are delivered
// there; nothing posted to it runs after the endpoint is gone.
#include "ErrorID.h"
#include "clipboard/ClipboardRMI.h"
#include "delegate/SmartPtr.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "transport/Url.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace hx {
class Region;
}
namespace sl {
class IExternizable;
class RPC_Server;
class TypeRepository;
class UrpHub;
namespace presentation {
class WeakReferenceData;
}
}  // namespace sl

namespace service {

class LocalWindowManagerInterface;
class ServiceRepository;
class UrpConnection;

namespace recording {
class FlashRecorderServer;
}
namespace remote_control {
class LocalInputControlInterface;
}

class UrpRemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
  // What the endpoint knows of one clipboard object: the last content it
  // accepted (formats, version, where it lives) and the version at the last
  // snapshot. A server-role object's content is accepted only when it names
  // the object itself; a client-role object's only when it lives under the
  // object's URP path. Anything else (such as this side's own content
  // reflected back) is ignored.
  class ClipboardState : public ClipboardRMI::IClipboardEvent {
  public:
    static constexpr std::uint32_t cNone = 0xFFFFFFFFu;

    // Registers itself as a receiver of the object's clipboard events.
    explicit ClipboardState(const SmartPtr<ClipboardRMI>& object);
    ~ClipboardState() override;
    ClipboardState(const ClipboardState&) = delete;
    ClipboardState& operator=(const ClipboardState&) = delete;

    void makeSnapshot() { mSnapshot = mVersion; }
    bool hasClipboardChanged() const { return mSnapshot != mVersion; }
    void set(const FormatList& formats, std::uint32_t version,
             const ClipboardRMI::WeakReference& reference);
    // Has this state's object offer `other`'s content by reference.
    void setClipboardRef(const ClipboardState& other);
    void reset();
    // The object leaves its home (sl_DisconnectByUser).
    void disconnect();
    void disconnectAndReset();
    bool isConnected() const;
    // Leaves the object's receivers and lets go of it.
    void clear();

    void onChangedContentEvent(const FormatList& formats, unsigned int version,
                               const ClipboardRMI::WeakReference& reference) override;

    const SmartPtr<ClipboardRMI>& object() const { return mObject; }
    std::uint32_t version() const { return mVersion; }
    std::uint32_t snapshot() const { return mSnapshot; }
    const FormatList& formats() const { return mFormats; }
    const ClipboardRMI::WeakReference& reference() const { return mReference; }

  private:
    SmartPtr<ClipboardRMI> mObject;
    std::uint32_t mVersion = cNone;
    std::uint32_t mSnapshot = cNone;
    FormatList mFormats;
    ClipboardRMI::WeakReference mReference;
  };

  using OnChannelId = boost::function<void(int)>;
  using OnFailure = boost::function<void(hx::ErrorID)>;

  // The key-frame distance of every recording, in bytes.
  static constexpr unsigned int cKeyFrameDistance = 2000000;

  // Runs onCreationDone at its end.
  explicit UrpRemoteAccessEndpoint(ServiceRepository& repository);
  ~UrpRemoteAccessEndpoint() override;
  UrpRemoteAccessEndpoint(const UrpRemoteAccessEndpoint&) = delete;
  UrpRemoteAccessEndpoint& operator=(const UrpRemoteAccessEndpoint&) = delete;

  // Makes the RPC server, its hub, the registrations and the six objects.
  void onCreationDone();
  // Drops every signal connection and connection, releases the objects,
  // closes every channel of the hub and destroys the RPC server. Runs once.
  void onShutdownBegin();

  // ---- IRemoteAccessEndpoint ----
  void notifyChange() override;
  const std::vector<QRect>& monitors() const override { return mMonitors; }
  const QRect& virtualScreen() const override { return mVirtualScreen; }
  const QRegion& monitorRgn() const override { return mMonitorRgn; }
  // The composition image, shared without copying; empty without one.
  boost::shared_ptr<QImage> image() const override;
  // The screen URL selects the connection; the input URL only gives the
  // input control's path on that channel.
  void connectAppsharing(const sl::Url& screen, const sl::Url& input) override;
  void connectClipboard(const sl::Url& url) override;
  void connectPointerMouse(const sl::Url& url) override;
  // Closes every connection and forgets the three URLs; the connections
  // stay in the map until their close has been reported.
  void disconnectAll() override;
  // The input control's mouse-action signal (the peer's pointer).
  MouseEventSignal& getMouseEvent() override;
  void controlKeyboard(const remote_control::KeyboardAction& action) override;
  void controlMouse(const remote_control::MouseAction& action) override;
  void pointerMouse(const remote_control::MouseAction& action) override;
  void flushState() override;
  bool isRecordable() const override { return true; }
  bool isRecording() const override;
  bool isPause() const override;
  void startRecording(const std::string& moviePath, const std::string& playerPath) override;
  void pauseRecording() override;
  void resumeRecording() override;
  void stopRecording() override;
  std::uint32_t getRecordingDurationMs() const override;
  std::uint64_t getRecordingSizeBytes() const override;
  void snapshotLocalClipboard() override;
  void snapshotRemoteClipboard() override;
  bool hasLocalClipboardChanged() override;
  bool hasRemoteClipboardChanged() override;
  void offerLocalClipboardRemote() override;
  void offerRemoteClipboardLocal() override;

  // ---- connections ----
  void connect(const sl::Url& url, const OnChannelId& onSuccess, const OnFailure& onFailure);
  void subscribe(int channel, const sl::Url& url, const SmartPtr<sl::IExternizable>& object);
  SmartPtr<sl::presentation::WeakReferenceData> createWeakReference(const sl::Url& url,
                                                                    const SmartPtr<sl::IExternizable>& object) const;
  SmartPtr<UrpConnection> addUrpConnection(const sl::Url& url);
  SmartPtr<UrpConnection> findUrpConnection(const sl::Url& url) const;
  bool hasUrpConnection(const sl::Url& url) const;
  SmartPtr<UrpConnection> instanceOfUrpConnection(const sl::Url& url);
  void remove(const SmartPtr<UrpConnection>& connection);
  // "<server>:<port>" as the URL writes them.
  static std::string serverIPAndPortFrom(const sl::Url& url);
  std::size_t connectionCount() const { return mConnections.size(); }

  // ---- application sharing ----
  void connectAppsharingServices(int channel, const sl::Url& screen, const sl::Url& input);
  void disconnectAppsharingServices();
  void connectRecorderServices(int channel, const sl::Url& screen, const sl::Url& input);
  void configureDefaultUrpTypes();
  void configureAppSharingTypes();
  void setupDefaultUrpInstances();
  void setupAppSharingClient();
  void updateGeometry();

  // ---- the other services ----
  void configureClipboardTypes();
  void configureRecordingTypes();
  void configurePointerMouseTypes();
  void setupClipboardEndpoints();
  void setupPointerMouseClient();
  void setupRecording();
  void connectClipboardServices(int channel, const sl::Url& url);
  void disconnectClipboardServices();
  void connectPointerMouseServices(int channel, const sl::Url& url);
  void disconnectPointerMouseServices();
  void updateRecorder();

  // ---- event receivers ----
  void onInvalidRegionEvent(const SmartPtr<hx::Region>& region);
  void onChangedViewEvent();
  void onSubscribtionStateChangeEvent();
  void onUrpConnectionClosed(hx::ErrorID error, const OnFailure& onFailure, const SmartPtr<UrpConnection>& connection);
  void onLogicalConnectAppsharing(int channel, const sl::Url& screen, const sl::Url& input);
  void onLogicalConnectAppsharingFailed(hx::ErrorID error, const sl::Url& screen);
  void onLogicalConnectClipboard(int channel, const sl::Url& url);
  void onLogicalConnectClipboardFailed(hx::ErrorID error, const sl::Url& url);
  void onLogicalConnectPointerMouse(int channel, const sl::Url& url);
  void onLogicalConnectPointerMouseFailed(hx::ErrorID error, const sl::Url& url);

  // ---- what the endpoint holds ----
  sl::RPC_Server* rpcServer() const { return mServer; }
  const boost::shared_ptr<sl::UrpHub>& hub() const { return mHub; }
  const SmartPtr<sl::TypeRepository>& typeRepository() const;
  const SmartPtr<sl::IExternizable>& windowManager() const { return mWindowManager; }
  const SmartPtr<LocalWindowManagerInterface>& localWindowManager() const { return mLocalWindowManager; }
  const SmartPtr<sl::IExternizable>& inputControl() const { return mInputControl; }
  const SmartPtr<remote_control::LocalInputControlInterface>& localInputControl() const { return mLocalInputControl; }
  const SmartPtr<sl::IExternizable>& pointerMouseObject() const { return mPointerMouse; }
  const SmartPtr<recording::FlashRecorderServer>& recorder() const { return mRecorder; }
  const boost::shared_ptr<ClipboardState>& localClipboard() const { return mLocalClipboard; }
  const boost::shared_ptr<ClipboardState>& remoteClipboard() const { return mRemoteClipboard; }
  const sl::Url& appsharingUrl() const { return mAppsharingUrl; }
  const sl::Url& clipboardUrl() const { return mClipboardUrl; }
  const sl::Url& pointerMouseUrl() const { return mPointerMouseUrl; }
  bool recordingWanted() const { return mRecordingWanted; }

private:
  // Runs `call` later on this thread unless the endpoint is gone by then.
  void post(const boost::function<void()>& call);
  // `call` for a callback given to a connection: it does nothing once the
  // endpoint is gone (the connection's results are posted).
  template <class... A>
  boost::function<void(A...)> guarded(const boost::function<void(A...)>& call) const;
  bool windowManagerSubscribed() const;
  SmartPtr<sl::IExternizable> createObject(const std::string& name, const std::string& type,
                                           sl::BehaviourTraitsConstants behaviour);

  ServiceRepository& mRepository;
  sl::RPC_Server* mServer = nullptr;
  boost::shared_ptr<sl::UrpHub> mHub;
  std::map<std::string, SmartPtr<UrpConnection>> mConnections;
  sl::Url mAppsharingUrl;
  sl::Url mClipboardUrl;
  sl::Url mPointerMouseUrl;
  SmartPtr<sl::IExternizable> mWindowManager;
  SmartPtr<LocalWindowManagerInterface> mLocalWindowManager;
  SmartPtr<sl::IExternizable> mInputControl;
  SmartPtr<remote_control::LocalInputControlInterface> mLocalInputControl;
  SmartPtr<sl::IExternizable> mPointerMouse;
  SmartPtr<recording::FlashRecorderServer> mRecorder;
  bool mRecordingWanted = false;
  boost::shared_ptr<ClipboardState> mLocalClipboard;
  boost::shared_ptr<ClipboardState> mRemoteClipboard;
  std::vector<QRect> mMonitors;
  QRect mVirtualScreen;
  QRegion mMonitorRgn;
  // Shared with what is posted to this thread; false once the endpoint ends.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  bool mShutDown = false;
};

}  // namespace service
