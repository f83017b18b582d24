#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"

#include "RandomPattern.h"
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowManager.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "delegate/FunctorBox.h"
#include "graphic/Bitmap.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/LifeCycleCfg.h"
#include "presentation/MethodInfo.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "recording/FlashRecorderServer.h"
#include "recording/RecorderRMI.h"
#include "remoteAccess/urp/private/UrpConnection.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/LocalInputControlInterface.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "remote_control/PointerMouseRMI.h"
#include "threading/Post.h"
#include "threading/ReaderWriterHolds.h"
#include "transport/ChannelAttributes.h"
#include "transport/UrpHub.h"
#include "unix/BasicService.h"

#include <QImage>

#include <unistd.h>

#include <cstring>

namespace service {
namespace {

constexpr const char* kUrpRemoteAccessEndpointSource = "libs/service_layer/src/remoteAccess/urp/UrpRemoteAccessEndpoint";
constexpr std::uint32_t kSubscribedBit = 4;

bool subscribed(const sl::IExternizable* object)
{
  return object != nullptr && (object->getSubscribtionState() & kSubscribedBit) != 0;
}

// An in-process interface of an object, through the private reflected
// method `member` of the interface I. The name is taken from the
// interface's record by the member's address, so a renamed method fails
// here rather than silently.
template <class I>
SmartPtr<I> obtainLocalInterface(sl::IExternizable* object, void (I::*member)(I**))
{
  if (object == nullptr) return SmartPtr<I>();
  unsigned char address[16] = {};
  std::memcpy(address, static_cast<const void*>(&member), sizeof member);
  const std::string& name = I::getStaticTypeInfo()->GetMethodNameHelper_w_Message(address, 16);
  I* found = nullptr;
  I** where = &found;
  sl::ArgContainer args;
  args.mArgs[0] = static_cast<void*>(&where);
  args.mCount = 1;
  if (object->rawInvoke(name, args) != hx::NoError) return SmartPtr<I>();
  return SmartPtr<I>(found);
}

QRect toQRect(const hx::Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

void unsubscribeByUser(const SmartPtr<sl::IExternizable>& object)
{
  if (object) object->unsubscribe(hx::sl_DisconnectByUser);
}

}  // namespace

// ---- ClipboardState ----

UrpRemoteAccessEndpoint::ClipboardState::ClipboardState(const SmartPtr<ClipboardRMI>& object) : mObject(object)
{
  if (mObject) mObject->subscribeClipboardEvents(this);
}

UrpRemoteAccessEndpoint::ClipboardState::~ClipboardState() { clear(); }

void UrpRemoteAccessEndpoint::ClipboardState::set(const FormatList& formats, std::uint32_t version,
                                                  const ClipboardRMI::WeakReference& reference)
{
  mFormats = formats;
  mVersion = version;
  mReference = reference;
}

void UrpRemoteAccessEndpoint::ClipboardState::setClipboardRef(const ClipboardState& other)
{
  if (mObject) mObject->setClipboardRef(other.mFormats, other.mVersion, other.mReference);
}

void UrpRemoteAccessEndpoint::ClipboardState::reset()
{
  mVersion = cNone;
  mSnapshot = cNone;
  mFormats.clear();
  mReference.reset();
}

void UrpRemoteAccessEndpoint::ClipboardState::disconnect() { unsubscribeByUser(SmartPtr<sl::IExternizable>(mObject.get())); }

void UrpRemoteAccessEndpoint::ClipboardState::disconnectAndReset()
{
  disconnect();
  reset();
}

bool UrpRemoteAccessEndpoint::ClipboardState::isConnected() const { return subscribed(mObject.get()); }

void UrpRemoteAccessEndpoint::ClipboardState::clear()
{
  if (!mObject) return;
  mObject->unsubscribeClipboardEvents(this);
  mObject.reset();
}

void UrpRemoteAccessEndpoint::ClipboardState::onChangedContentEvent(const FormatList& formats,
                                                                    unsigned int version,
                                                                    const ClipboardRMI::WeakReference& reference)
{
  if (!mObject) return;
  const unsigned behaviour = mObject->getWorkBehaviour();
  bool accept = false;
  if ((behaviour & sl::IS_SERVER) != 0 && mObject->isMyself(reference)) {
    accept = true;
  } else if ((behaviour & sl::IS_CLIENT) != 0 && reference && reference->mResourcePath == mObject->getUrpPath()) {
    accept = true;
  }
  if (accept) set(formats, version, reference);
}

// ---- construction and end ----

UrpRemoteAccessEndpoint::UrpRemoteAccessEndpoint(ServiceRepository& repository) : mRepository(repository)
{
  onCreationDone();
}

UrpRemoteAccessEndpoint::~UrpRemoteAccessEndpoint()
{
  onShutdownBegin();
  mLocalClipboard.reset();
  mRemoteClipboard.reset();
}

void UrpRemoteAccessEndpoint::onCreationDone()
{
  const std::string name = hx::basic_service::GetHostName() + "_client_pid_" + std::to_string(::getpid()) +
                           std::createUID("_rnd_id_~~~~");
  const SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  mServer = sl::RPC_Server::Create(name, false, true, false, types,
                                   sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, getThreadInfo()});
  mHub.reset(new sl::UrpHub(*mServer));
  configureDefaultUrpTypes();
  setupDefaultUrpInstances();
}

void UrpRemoteAccessEndpoint::onShutdownBegin()
{
  if (mShutDown) return;
  mShutDown = true;
  *mAlive = false;
  hx::delegate::CallBack::disconnect_all();
  if (mRecorder) mRecorder->changeSignal().disconnect(this);
  disconnectAll();
  mWindowManager.reset();
  mLocalWindowManager.reset();
  mInputControl.reset();
  mLocalInputControl.reset();
  mPointerMouse.reset();
  mRecorder.reset();
  if (mLocalClipboard) mLocalClipboard->reset();
  if (mRemoteClipboard) mRemoteClipboard->reset();
  // A connection reaches the server and the hub by reference, and a queued
  // delivery may keep one alive past this point: each lets go of the server
  // now, before the two go.
  for (const auto& entry : mConnections) entry.second->exit();
  mConnections.clear();
  if (mHub) mHub->exit();
  mHub.reset();
  if (mServer != nullptr) sl::RPC_Server::Destroy(mServer);
  mServer = nullptr;
}

const SmartPtr<sl::TypeRepository>& UrpRemoteAccessEndpoint::typeRepository() const
{
  static const SmartPtr<sl::TypeRepository> none;
  return mServer != nullptr ? mServer->getTypeRepository() : none;
}

void UrpRemoteAccessEndpoint::notifyChange() { IRemoteAccessEndpoint::notifyChange(); }

// ---- registrations and objects ----

void UrpRemoteAccessEndpoint::configureDefaultUrpTypes()
{
  configureClipboardTypes();
  configureAppSharingTypes();
  configureRecordingTypes();
  configurePointerMouseTypes();
}

void UrpRemoteAccessEndpoint::configureAppSharingTypes()
{
  const SmartPtr<sl::TypeRepository>& types = typeRepository();
  if (!types) return;
  types->SetType(remote_control::InputControlClientProxy::getStaticTypeInfo());
  types->SetType(WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(),
                 static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
}

void UrpRemoteAccessEndpoint::configureClipboardTypes()
{
  const SmartPtr<sl::TypeRepository>& types = typeRepository();
  if (!types) return;
  ClipboardServer::configureTypeRepository(*types);
  ClipboardClient::configureTypeRepository(*types);
}

void UrpRemoteAccessEndpoint::configureRecordingTypes()
{
  const SmartPtr<sl::TypeRepository>& types = typeRepository();
  if (!types) return;
  types->SetType(recording::RecorderRMI::getStaticTypeInfo()->mXmlName,
                 recording::FlashRecorderServer::getStaticTypeInfo());
}

void UrpRemoteAccessEndpoint::configurePointerMouseTypes()
{
  const SmartPtr<sl::TypeRepository>& types = typeRepository();
  if (!types) return;
  types->SetType(remote_control::PointerMouseClientProxy::getStaticTypeInfo());
}

void UrpRemoteAccessEndpoint::setupDefaultUrpInstances()
{
  setupClipboardEndpoints();
  setupAppSharingClient();
  setupPointerMouseClient();
  setupRecording();
}

SmartPtr<sl::IExternizable> UrpRemoteAccessEndpoint::createObject(const std::string& name, const std::string& type,
                                                                  sl::BehaviourTraitsConstants behaviour)
{
  if (mServer == nullptr) return SmartPtr<sl::IExternizable>();
  hx::ErrorID error = hx::NoError;
  return mServer->Create(&error, name, type, behaviour, sl::LifeCycleCfg());
}

void UrpRemoteAccessEndpoint::setupAppSharingClient()
{
  const auto viewerRoles = static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT);
  mWindowManager = createObject("urpWndMngr", "WindowManager", viewerRoles);
  mLocalWindowManager =
      obtainLocalInterface(mWindowManager.get(), &LocalWindowManagerInterface::getLocalWindowManagerInterface);
  if (mLocalWindowManager) {
    const SmartPtr<hx::threading::ThreadInfo> here = getThreadInfo();
    mLocalWindowManager->GetInvalidRegionEvent().connect(this, &UrpRemoteAccessEndpoint::onInvalidRegionEvent, here);
    mLocalWindowManager->getChangedViewEvent().connect(this, &UrpRemoteAccessEndpoint::onChangedViewEvent, here);
    mLocalWindowManager->getSubscribtionStateChangeEvent().connect(
        this, &UrpRemoteAccessEndpoint::onSubscribtionStateChangeEvent, here);
  }
  mInputControl = createObject("urpInputControl", "InputControl", viewerRoles);
  mLocalInputControl = obtainLocalInterface(mInputControl.get(),
                                            &remote_control::LocalInputControlInterface::getLocalInputControlInterface);
  updateGeometry();
}

void UrpRemoteAccessEndpoint::setupClipboardEndpoints()
{
  const auto asClipboard = [](const SmartPtr<sl::IExternizable>& made) {
    return SmartPtr<ClipboardRMI>(dynamic_cast<ClipboardRMI*>(made.get()));
  };
  mLocalClipboard.reset(new ClipboardState(asClipboard(createObject(ClipboardRMI::cSystemClipboardName, "UrpClipboard", sl::IS_SERVER))));
  mRemoteClipboard.reset(new ClipboardState(asClipboard(createObject("ClipboardClient", "UrpClipboard", sl::IS_CLIENT))));
}

void UrpRemoteAccessEndpoint::setupPointerMouseClient()
{
  const std::string& type = remote_control::PointerMouseRMI::getStaticTypeInfo()->mXmlName;
  mPointerMouse = createObject(type, type, sl::IS_CLIENT);
}

void UrpRemoteAccessEndpoint::setupRecording()
{
  mRecordingWanted = false;
  const std::string& type = recording::RecorderRMI::getStaticTypeInfo()->mXmlName;
  const SmartPtr<sl::IExternizable> made = createObject(type, type, sl::IS_SERVER);
  mRecorder = SmartPtr<recording::FlashRecorderServer>(dynamic_cast<recording::FlashRecorderServer*>(made.get()));
  if (!mRecorder) return;
  mRecorder->changeSignal().connect(this, &UrpRemoteAccessEndpoint::notifyChange, getThreadInfo());
  mRecorder->notifyChange();
}

// ---- connections ----

void UrpRemoteAccessEndpoint::post(const boost::function<void()>& call)
{
  const std::shared_ptr<bool> alive = mAlive;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([alive, call] {
                               if (*alive) call();
                             })));
}

template <class... A>
boost::function<void(A...)> UrpRemoteAccessEndpoint::guarded(const boost::function<void(A...)>& call) const
{
  const std::weak_ptr<bool> alive = mAlive;
  return [alive, call](A... args) {
    const std::shared_ptr<bool> still = alive.lock();
    if (still && *still) call(args...);
  };
}

std::string UrpRemoteAccessEndpoint::serverIPAndPortFrom(const sl::Url& url)
{
  return url.getServer() + ":" + url.getPort();
}

SmartPtr<UrpConnection> UrpRemoteAccessEndpoint::addUrpConnection(const sl::Url& url)
{
  SmartPtr<UrpConnection> made(new UrpConnection(mRepository, *mServer, *mHub));
  mConnections[serverIPAndPortFrom(url)] = made;
  return made;
}

SmartPtr<UrpConnection> UrpRemoteAccessEndpoint::findUrpConnection(const sl::Url& url) const
{
  const auto found = mConnections.find(serverIPAndPortFrom(url));
  return found == mConnections.end() ? SmartPtr<UrpConnection>() : found->second;
}

bool UrpRemoteAccessEndpoint::hasUrpConnection(const sl::Url& url) const { return static_cast<bool>(findUrpConnection(url)); }

SmartPtr<UrpConnection> UrpRemoteAccessEndpoint::instanceOfUrpConnection(const sl::Url& url)
{
  SmartPtr<UrpConnection> found = findUrpConnection(url);
  return found ? found : addUrpConnection(url);
}

void UrpRemoteAccessEndpoint::remove(const SmartPtr<UrpConnection>& connection)
{
  for (auto entry = mConnections.begin(); entry != mConnections.end(); ++entry) {
    if (entry->second.get() == connection.get()) {
      mConnections.erase(entry);
      return;
    }
  }
}

void UrpRemoteAccessEndpoint::connect(const sl::Url& url, const OnChannelId& onSuccess, const OnFailure& onFailure)
{
  if (url.getServer().empty() || url.getPortAsInt() <= 0 || mServer == nullptr) {
    post([onFailure] {
      if (!onFailure.empty()) onFailure(hx::sl_InvalidServerAddress);
    });
    return;
  }
  const SmartPtr<UrpConnection> connection = instanceOfUrpConnection(url);
  // The callback names the connection without holding it: a connection
  // that held itself through its own callers would never be destroyed.
  const UrpConnection* which = connection.get();
  const OnFailure closed = [this, which, onFailure](hx::ErrorID error) {
    for (const auto& entry : mConnections) {
      if (entry.second.get() == which) {
        const SmartPtr<UrpConnection> held = entry.second;
        onUrpConnectionClosed(error, onFailure, held);
        return;
      }
    }
    if (!onFailure.empty()) onFailure(error);
  };
  connection->connect(url, guarded(onSuccess), guarded(closed));
}

void UrpRemoteAccessEndpoint::onUrpConnectionClosed(hx::ErrorID error, const OnFailure& onFailure,
                                                    const SmartPtr<UrpConnection>& connection)
{
  if (connection && connection->isClosed()) remove(connection);
  if (!onFailure.empty()) onFailure(error);
}

void UrpRemoteAccessEndpoint::disconnectAll()
{
  // A copy: a close may be reported while the map is walked.
  const auto connections = mConnections;
  for (const auto& entry : connections) entry.second->close();
  mAppsharingUrl = sl::Url();
  mClipboardUrl = sl::Url();
  mPointerMouseUrl = sl::Url();
}

SmartPtr<sl::presentation::WeakReferenceData> UrpRemoteAccessEndpoint::createWeakReference(
    const sl::Url& url, const SmartPtr<sl::IExternizable>& object) const
{
  SmartPtr<sl::presentation::WeakReferenceData> reference(new sl::presentation::WeakReferenceData());
  reference->mResourcePath = url.getPath();
  if (object) {
    const sl::TypeInfo* record = object->getTypeInfo();
    if (record != nullptr) reference->mType = record->mXmlName;
  }
  return reference;
}

void UrpRemoteAccessEndpoint::subscribe(int channel, const sl::Url& url, const SmartPtr<sl::IExternizable>& object)
{
  if (!object) return;
  const SmartPtr<sl::presentation::WeakReferenceData> reference = createWeakReference(url, object);
  object->setUrpPath(*reference);
  const hx::ErrorID error = object->subscribe(channel, sl::LifeCycleCfg());
  if (error != hx::NoError)
    hx::FullLog(hx::LogError, kUrpRemoteAccessEndpointSource, 421).stream()
        << "subscribe failed to channel: " << channel << ", path: " << url.toString() << " due to: " << error;
}

// ---- application sharing ----

void UrpRemoteAccessEndpoint::connectAppsharing(const sl::Url& screen, const sl::Url& input)
{
  if (screen.equals(mAppsharingUrl)) return;
  mAppsharingUrl = screen;
  connect(
      screen, [this, screen, input](int channel) { onLogicalConnectAppsharing(channel, screen, input); },
      [this, screen](hx::ErrorID error) { onLogicalConnectAppsharingFailed(error, screen); });
}

void UrpRemoteAccessEndpoint::onLogicalConnectAppsharing(int channel, const sl::Url& screen, const sl::Url& input)
{
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kUrpRemoteAccessEndpointSource, 270).stream()
        << "Logical connect to " << screen.toString() << " over " << (mServer ? mServer->getName() : std::string())
        << " success on connector " << channel;
  disconnectAppsharingServices();
  connectAppsharingServices(channel, screen, input);
  connectRecorderServices(channel, screen, input);
}

void UrpRemoteAccessEndpoint::onLogicalConnectAppsharingFailed(hx::ErrorID error, const sl::Url& screen)
{
  disconnectAppsharingServices();
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kUrpRemoteAccessEndpointSource, 288).stream()
        << "Logical connect to " << screen.toString() << " failed due to " << error;
}

void UrpRemoteAccessEndpoint::connectAppsharingServices(int channel, const sl::Url& screen, const sl::Url& input)
{
  subscribe(channel, screen, mWindowManager);
  subscribe(channel, input, mInputControl);
}

void UrpRemoteAccessEndpoint::disconnectAppsharingServices()
{
  unsubscribeByUser(mWindowManager);
  unsubscribeByUser(mInputControl);
}

void UrpRemoteAccessEndpoint::updateGeometry()
{
  mMonitors.clear();
  mMonitorRgn = QRegion();
  if (mLocalWindowManager) {
    hx::threading::WriteHold hold(*mLocalWindowManager);
    const hx::Region visible = mLocalWindowManager->getVisibleMonitorRegion();
    const std::vector<hx::Rect> list = mLocalWindowManager->getMonitorList();
    const bool clip = visible.NumRects() > 0;
    for (const hx::Rect& monitor : list) {
      const hx::Rect shown = clip ? visible.Intersect(hx::Region(monitor)).GetRgnBox() : monitor;
      if (shown.left >= shown.right || shown.top >= shown.bottom) continue;
      const QRect rect = toQRect(shown);
      mMonitors.push_back(rect);
      mMonitorRgn += rect;
    }
  }
  mVirtualScreen = mMonitorRgn.boundingRect();
}

void UrpRemoteAccessEndpoint::onInvalidRegionEvent(const SmartPtr<hx::Region>& region)
{
  if (!region) return;
  hx::Rectlist rects;
  region->GetRegionData(rects, true, true, 0);
  for (const hx::Rect& r : rects) surfaceChangedSignal(toQRect(r));
}

void UrpRemoteAccessEndpoint::onChangedViewEvent()
{
  updateGeometry();
  geometryChangedSignal();
}

void UrpRemoteAccessEndpoint::onSubscribtionStateChangeEvent()
{
  updateGeometry();
  updateRecorder();
  geometryChangedSignal();
}

boost::shared_ptr<QImage> UrpRemoteAccessEndpoint::image() const
{
  if (!mLocalWindowManager) return boost::shared_ptr<QImage>();
  const SmartPtr<hx::Bitmap> bitmap = mLocalWindowManager->GetBitmap();
  if (!bitmap) return boost::shared_ptr<QImage>();
  return bitmap->qImage();
}

// ---- clipboard ----

void UrpRemoteAccessEndpoint::connectClipboard(const sl::Url& url)
{
  if (url.equals(mClipboardUrl)) return;
  mClipboardUrl = url;
  connect(
      url, [this, url](int channel) { onLogicalConnectClipboard(channel, url); },
      [this, url](hx::ErrorID error) { onLogicalConnectClipboardFailed(error, url); });
}

void UrpRemoteAccessEndpoint::onLogicalConnectClipboard(int channel, const sl::Url& url)
{
  disconnectClipboardServices();
  connectClipboardServices(channel, url);
}

void UrpRemoteAccessEndpoint::onLogicalConnectClipboardFailed(hx::ErrorID, const sl::Url&)
{
  disconnectClipboardServices();
}

void UrpRemoteAccessEndpoint::connectClipboardServices(int channel, const sl::Url& url)
{
  if (mRemoteClipboard) subscribe(channel, url, SmartPtr<sl::IExternizable>(mRemoteClipboard->object().get()));
}

void UrpRemoteAccessEndpoint::disconnectClipboardServices()
{
  if (mRemoteClipboard) mRemoteClipboard->disconnectAndReset();
  if (mLocalClipboard) mLocalClipboard->disconnectAndReset();
}

void UrpRemoteAccessEndpoint::snapshotLocalClipboard()
{
  if (mLocalClipboard) mLocalClipboard->makeSnapshot();
}

void UrpRemoteAccessEndpoint::snapshotRemoteClipboard()
{
  if (mRemoteClipboard) mRemoteClipboard->makeSnapshot();
}

bool UrpRemoteAccessEndpoint::hasLocalClipboardChanged()
{
  return mLocalClipboard && mLocalClipboard->hasClipboardChanged();
}

bool UrpRemoteAccessEndpoint::hasRemoteClipboardChanged()
{
  return mRemoteClipboard && mRemoteClipboard->hasClipboardChanged();
}

void UrpRemoteAccessEndpoint::offerLocalClipboardRemote()
{
  if (mRemoteClipboard && mLocalClipboard) mRemoteClipboard->setClipboardRef(*mLocalClipboard);
}

void UrpRemoteAccessEndpoint::offerRemoteClipboardLocal()
{
  if (mRemoteClipboard && mLocalClipboard) mLocalClipboard->setClipboardRef(*mRemoteClipboard);
}

// ---- pointer mouse ----

void UrpRemoteAccessEndpoint::connectPointerMouse(const sl::Url& url)
{
  if (url.equals(mPointerMouseUrl)) return;
  mPointerMouseUrl = url;
  connect(
      url, [this, url](int channel) { onLogicalConnectPointerMouse(channel, url); },
      [this, url](hx::ErrorID error) { onLogicalConnectPointerMouseFailed(error, url); });
}

void UrpRemoteAccessEndpoint::onLogicalConnectPointerMouse(int channel, const sl::Url& url)
{
  unsubscribeByUser(mPointerMouse);
  connectPointerMouseServices(channel, url);
}

void UrpRemoteAccessEndpoint::onLogicalConnectPointerMouseFailed(hx::ErrorID, const sl::Url&)
{
  disconnectPointerMouseServices();
}

void UrpRemoteAccessEndpoint::connectPointerMouseServices(int channel, const sl::Url& url)
{
  subscribe(channel, url, mPointerMouse);
}

void UrpRemoteAccessEndpoint::disconnectPointerMouseServices() { unsubscribeByUser(mPointerMouse); }

void UrpRemoteAccessEndpoint::pointerMouse(const remote_control::MouseAction& action)
{
  auto* mouse = dynamic_cast<remote_control::PointerMouseRMI*>(mPointerMouse.get());
  if (mouse != nullptr) mouse->pointerMouse(action);
}

// ---- input control ----

IRemoteAccessEndpoint::MouseEventSignal& UrpRemoteAccessEndpoint::getMouseEvent()
{
  return mLocalInputControl ? mLocalInputControl->mMouseActionEvent : mouseEvent;
}

void UrpRemoteAccessEndpoint::controlKeyboard(const remote_control::KeyboardAction& action)
{
  if (mLocalInputControl) mLocalInputControl->controlKeyboard(action);
}

void UrpRemoteAccessEndpoint::controlMouse(const remote_control::MouseAction& action)
{
  if (mLocalInputControl) mLocalInputControl->controlMouse(action);
}

void UrpRemoteAccessEndpoint::flushState()
{
  if (mLocalInputControl) mLocalInputControl->flushState();
}

// ---- recording ----

bool UrpRemoteAccessEndpoint::windowManagerSubscribed() const { return subscribed(mLocalWindowManager.get()); }

void UrpRemoteAccessEndpoint::connectRecorderServices(int, const sl::Url& screen, const sl::Url& input)
{
  if (!mRecorder) return;
  mRecorder->setStreamDataSource(recording::RecorderRMI::cDefaultDesktopStream,
                                 createWeakReference(screen, mWindowManager), mWindowManager, 0);
  mRecorder->setStreamDataSource(recording::RecorderRMI::cDefaultMouseStream,
                                 createWeakReference(input, mInputControl), mInputControl, 0);
}

void UrpRemoteAccessEndpoint::startRecording(const std::string& moviePath, const std::string& playerPath)
{
  if (mRecorder) mRecorder->startRecording(moviePath, playerPath, cKeyFrameDistance, true);
  mRecordingWanted = true;
  if (mRecorder) mRecorder->pause(!windowManagerSubscribed());
}

void UrpRemoteAccessEndpoint::pauseRecording()
{
  mRecordingWanted = false;
  if (mRecorder) mRecorder->pause(true);
}

void UrpRemoteAccessEndpoint::resumeRecording()
{
  mRecordingWanted = true;
  if (mRecorder) mRecorder->pause(!windowManagerSubscribed());
}

void UrpRemoteAccessEndpoint::updateRecorder()
{
  if (mRecorder) mRecorder->pause(!(windowManagerSubscribed() && mRecordingWanted));
}

void UrpRemoteAccessEndpoint::stopRecording()
{
  mRecordingWanted = false;
  if (mRecorder) mRecorder->stopRecording();
}

bool UrpRemoteAccessEndpoint::isRecording() const
{
  return mRecorder && mRecorder->getRecState() == recording::RecorderRMI::RECORDING;
}

bool UrpRemoteAccessEndpoint::isPause() const
{
  if (!mRecorder) return false;
  const recording::RecorderRMI::RecState state = mRecorder->getRecState();
  return state == recording::RecorderRMI::PREPARED || state == recording::RecorderRMI::PAUSING;
}

std::uint32_t UrpRemoteAccessEndpoint::getRecordingDurationMs() const
{
  return mRecorder ? mRecorder->getRecordingDurationMs() : 0;
}

std::uint64_t UrpRemoteAccessEndpoint::getRecordingSizeBytes() const
{
  return mRecorder ? mRecorder->getRecordingSizeBytes() : 0;
}

}  // namespace service
