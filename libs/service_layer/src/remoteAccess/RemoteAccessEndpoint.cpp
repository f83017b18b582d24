#include "remoteAccess/RemoteAccessEndpoint.h"

#include "presentation/EnumerationNames.h"
#include "remoteAccess/urp/UrpClientService.h"
#include "remoteAccess/vnc/VncClientService.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"

#include <QImage>

namespace service {
namespace {

template <class S>
boost::shared_ptr<IRemoteAccessEndpoint> makeWith(ServiceRepository& repository)
{
  const SmartPtr<S> made = repository.instance<S>();
  if (!made) return boost::shared_ptr<IRemoteAccessEndpoint>();
  return made->createRemoteAccessEndpoint();
}

}  // namespace

RemoteAccessEndpoint::RemoteAccessEndpoint(ServiceRepository& repository) : mRepository(&repository) {}

RemoteAccessEndpoint::~RemoteAccessEndpoint()
{
  detachSelected();
  hx::delegate::CallBack::disconnect_all();
}

void RemoteAccessEndpoint::onShutdownBegin()
{
  detachSelected();
  hx::delegate::CallBack::disconnect_all();
  mSelected.reset();
  mUrp.reset();
  mVnc.reset();
}

void RemoteAccessEndpoint::tryCreateUrpEndpoint()
{
  if (!mUrp) mUrp = makeWith<UrpClientService>(*mRepository);
}

void RemoteAccessEndpoint::tryCreateVncEndpoint()
{
  if (!mVnc) mVnc = makeWith<VncClientService>(*mRepository);
}

void RemoteAccessEndpoint::tryDisconnectUrpEndpoint()
{
  if (mUrp) mUrp->disconnectAll();
}

void RemoteAccessEndpoint::tryDisconnectVncEndpoint()
{
  if (mVnc) mVnc->disconnectAll();
}

IRemoteAccessEndpoint* RemoteAccessEndpoint::urpEndpoint()
{
  tryCreateUrpEndpoint();
  return mUrp.get();
}

IRemoteAccessEndpoint* RemoteAccessEndpoint::vncEndpoint()
{
  tryCreateVncEndpoint();
  return mVnc.get();
}

void RemoteAccessEndpoint::selectEndpoint(const sl::Url& url)
{
  switch (url.getScheme()) {
  case sl::URL_SCHEME_VNC:
    tryDisconnectUrpEndpoint();
    tryCreateVncEndpoint();
    selectEndpoint(mVnc);
    break;
  case sl::URL_SCHEME_URP:
    tryDisconnectVncEndpoint();
    tryCreateUrpEndpoint();
    selectEndpoint(mUrp);
    break;
  default:
    tryDisconnectVncEndpoint();
    tryDisconnectUrpEndpoint();
    selectEndpoint(boost::shared_ptr<IRemoteAccessEndpoint>());
    break;
  }
}

void RemoteAccessEndpoint::detachSelected()
{
  if (!mSelected) return;
  mSelected->geometryChangedSignal.disconnect(this);
  mSelected->surfaceChangedSignal.disconnect(this);
  mSelected->connectionStatusChangedSignal.disconnect(this);
  mSelected->getMouseEvent().disconnect(this);
  mSelected->changeSignal().disconnect(this);
}

void RemoteAccessEndpoint::selectEndpoint(const boost::shared_ptr<IRemoteAccessEndpoint>& endpoint)
{
  if (endpoint == mSelected) return;
  detachSelected();
  mSelected = endpoint;
  if (mSelected) {
    const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
    mSelected->geometryChangedSignal.connect(this, &RemoteAccessEndpoint::relayGeometry, home);
    mSelected->surfaceChangedSignal.connect(this, &RemoteAccessEndpoint::relaySurface, home);
    mSelected->connectionStatusChangedSignal.connect(this, &RemoteAccessEndpoint::relayConnectionStatus, home);
    // The endpoint's own choice of pointer signal: the URP endpoint offers
    // its input control's, not its mouseEvent member.
    mSelected->getMouseEvent().connect(this, &RemoteAccessEndpoint::relayMouse, home);
    mSelected->changeSignal().connect(this, &RemoteAccessEndpoint::relayChange, home);
    mSelected->notifyChange();
  }
  geometryChangedSignal();
  surfaceChangedSignal(virtualScreen());
  connectionStatusChangedSignal();
  mouseEvent(remote_control::MouseAction());
  connectionStatusChangedSignal();
  notifyChange();
}

void RemoteAccessEndpoint::resetEndpoint()
{
  selectEndpoint(boost::shared_ptr<IRemoteAccessEndpoint>());
}

void RemoteAccessEndpoint::relayGeometry() { geometryChangedSignal(); }
void RemoteAccessEndpoint::relaySurface(const QRect& rect) { surfaceChangedSignal(rect); }
void RemoteAccessEndpoint::relayConnectionStatus() { connectionStatusChangedSignal(); }
void RemoteAccessEndpoint::relayMouse(const remote_control::MouseAction& action) { mouseEvent(action); }
void RemoteAccessEndpoint::relayChange() { notifyChange(); }

const std::vector<QRect>& RemoteAccessEndpoint::monitors() const
{
  return mSelected ? mSelected->monitors() : mNoMonitors;
}

const QRect& RemoteAccessEndpoint::virtualScreen() const
{
  return mSelected ? mSelected->virtualScreen() : mNullScreen;
}

const QRegion& RemoteAccessEndpoint::monitorRgn() const
{
  return mSelected ? mSelected->monitorRgn() : mNoRegion;
}

boost::shared_ptr<QImage> RemoteAccessEndpoint::image() const
{
  return mSelected ? mSelected->image() : boost::shared_ptr<QImage>();
}

void RemoteAccessEndpoint::connectAppsharing(const sl::Url& url, const sl::Url& second)
{
  selectEndpoint(url);
  if (mSelected) mSelected->connectAppsharing(url, second);
}

void RemoteAccessEndpoint::connectClipboard(const sl::Url& url)
{
  selectEndpoint(url);
  if (mSelected) mSelected->connectClipboard(url);
}

void RemoteAccessEndpoint::connectPointerMouse(const sl::Url& url)
{
  selectEndpoint(url);
  if (mSelected) mSelected->connectPointerMouse(url);
}

void RemoteAccessEndpoint::disconnectAll()
{
  tryDisconnectUrpEndpoint();
  tryDisconnectVncEndpoint();
}

void RemoteAccessEndpoint::controlKeyboard(const remote_control::KeyboardAction& action)
{
  if (mSelected) mSelected->controlKeyboard(action);
}

void RemoteAccessEndpoint::controlMouse(const remote_control::MouseAction& action)
{
  if (mSelected) mSelected->controlMouse(action);
}

void RemoteAccessEndpoint::pointerMouse(const remote_control::MouseAction& action)
{
  if (mSelected) mSelected->pointerMouse(action);
}

void RemoteAccessEndpoint::flushState()
{
  if (mSelected) mSelected->flushState();
}

bool RemoteAccessEndpoint::isRecordable() const { return mSelected && mSelected->isRecordable(); }
bool RemoteAccessEndpoint::isRecording() const { return mSelected && mSelected->isRecording(); }
bool RemoteAccessEndpoint::isPause() const { return mSelected && mSelected->isPause(); }

void RemoteAccessEndpoint::startRecording(const std::string& first, const std::string& second)
{
  if (IRemoteAccessEndpoint* urp = urpEndpoint()) urp->startRecording(first, second);
}

void RemoteAccessEndpoint::pauseRecording()
{
  if (IRemoteAccessEndpoint* urp = urpEndpoint()) urp->pauseRecording();
}

void RemoteAccessEndpoint::resumeRecording()
{
  if (IRemoteAccessEndpoint* urp = urpEndpoint()) urp->resumeRecording();
}

void RemoteAccessEndpoint::stopRecording()
{
  if (IRemoteAccessEndpoint* urp = urpEndpoint()) urp->stopRecording();
}

std::uint32_t RemoteAccessEndpoint::getRecordingDurationMs() const
{
  return mUrp ? mUrp->getRecordingDurationMs() : 0;
}

std::uint64_t RemoteAccessEndpoint::getRecordingSizeBytes() const
{
  return mUrp ? mUrp->getRecordingSizeBytes() : 0;
}

void RemoteAccessEndpoint::snapshotLocalClipboard()
{
  if (mSelected) mSelected->snapshotLocalClipboard();
}

void RemoteAccessEndpoint::snapshotRemoteClipboard()
{
  if (mSelected) mSelected->snapshotRemoteClipboard();
}

bool RemoteAccessEndpoint::hasLocalClipboardChanged() { return mSelected && mSelected->hasLocalClipboardChanged(); }
bool RemoteAccessEndpoint::hasRemoteClipboardChanged() { return mSelected && mSelected->hasRemoteClipboardChanged(); }

void RemoteAccessEndpoint::offerLocalClipboardRemote()
{
  if (mSelected) mSelected->offerLocalClipboardRemote();
}

void RemoteAccessEndpoint::offerRemoteClipboardLocal()
{
  if (mSelected) mSelected->offerRemoteClipboardLocal();
}

}  // namespace service
