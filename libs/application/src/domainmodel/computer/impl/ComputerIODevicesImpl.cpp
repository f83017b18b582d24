#include "domainmodel/computer/impl/ComputerIODevicesImpl.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "remote_control/InputControlLCI.h"
#include "service/ServiceRepository.h"
#include "unix/BasicService.h"

namespace application::dm {

namespace {
// The kind of input desktop on which the monitor may be switched off: the
// user's own desktop.
constexpr unsigned cUserInputDesktop = ::service::OS_AbstractionService::cUserDesktop;
}  // namespace

ComputerIODevicesImpl::ComputerIODevicesImpl() = default;

ComputerIODevicesImpl::~ComputerIODevicesImpl()
{
  mRefreshTimer.stopTimer();
  disconnect_all();
}

void ComputerIODevicesImpl::onShutdownBegin()
{
  tryRestore();
  disconnect_all();
  ComputerIODevices::onShutdownBegin();
}

void ComputerIODevicesImpl::apply(ComputerIODevicesPolicy policy)
{
  HX_LOG(hx::LogProfile) << "apply";
  if (!mHasSavedPolicy) {
    mSavedPolicy = realized();
    HX_LOG(hx::LogProfile) << "Original behaviour: " << mSavedPolicy;
    mHasSavedPolicy = true;
  }
  realize(policy);
}

void ComputerIODevicesImpl::tryRestore()
{
  HX_LOG(hx::LogProfile) << "tryRestore";
  if (!mHasSavedPolicy) return;
  mHasSavedPolicy = false;
  realize(mSavedPolicy);
}

ComputerIODevicesPolicy ComputerIODevicesImpl::realized() const
{
  std::int32_t state = IODevicesDefault;
  if (const auto os = osApi()) {
    if (!os->isWallpaperEnabled()) state |= DisableWallpaper;
    if (!os->areEffectsEnabled()) state |= DisableEffects;
  }
  return static_cast<ComputerIODevicesPolicy>(state);
}

::service::remote_control::InputControlLCI* ComputerIODevicesImpl::inputControl() const
{
  return ::service::remote_control::InputControlLCI::getSingleton();
}

SmartPtr<::service::OS_AbstractionService> ComputerIODevicesImpl::osApi() const
{
  ::service::ServiceRepository* services = serviceRepository();
  return services ? services->instance<::service::OS_AbstractionService>() : SmartPtr<::service::OS_AbstractionService>();
}

void ComputerIODevicesImpl::realize(ComputerIODevicesPolicy policy)
{
  HX_LOG(hx::LogProfile) << "ComputerIOPolicy to set: " << policy;
  if (policy & Viewable_noInput) {
    switchKeyboardAndMouseOff();
  } else if (policy & Blackscreen_noInput) {
    switchKeyboardAndMouseOff();
    switchMonitorOff();
  } else {
    switchMonitorOn();
    switchKeyboardAndMouseOn();
  }
  const auto os = osApi();
  if (!os) return;
  if (policy & DisableWallpaper)
    os->disableWallpaper();
  else
    os->enableWallpaper();
  if (policy & DisableEffects)
    os->disableEffects();
  else
    os->enableEffects();
}

void ComputerIODevicesImpl::switchMonitorOff()
{
  mMonitorOn = false;
  if (mRefreshTimer.isRunning()) return;
  mRefreshTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                          this, &ComputerIODevicesImpl::periodicRefreshViewState, getThreadInfo(), nullptr)),
                      cRefreshMs, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__),
                      hx::time::LayerTimer::QUEUE_NORMAL);
  // Local input while the screen is black would refresh the monitor state
  // where the monitor can be switched; here the handlers do nothing.
  if (auto* control = inputControl()) {
    control->mMouseEvent.connect(this, &ComputerIODevicesImpl::refreshMonitorStateDueToMouseEvent, getThreadInfo());
    control->mKeyboardEvent.connect(this, &ComputerIODevicesImpl::refreshMonitorStateDueToKeybdEvent,
                                    getThreadInfo());
  }
}

void ComputerIODevicesImpl::switchMonitorOn()
{
  mMonitorOn = true;
  mRefreshTimer.stopTimer();
  if (auto* control = inputControl()) {
    control->mMouseEvent.disconnect(this);
    control->mKeyboardEvent.disconnect(this);
  }
  refreshMonitorState();
}

void ComputerIODevicesImpl::switchKeyboardAndMouseOff() { suppressInput(cKeyboardAndMouse); }

void ComputerIODevicesImpl::switchKeyboardAndMouseOn() { suppressInput(cNoChannel); }

void ComputerIODevicesImpl::suppressInput(unsigned channels)
{
  if (auto* control = inputControl()) control->setSupressedInputChannels(channels);
}

void ComputerIODevicesImpl::refreshMonitorState()
{
  if (mMonitorOn) {
    hx::basic_service::SwitchMonitorOn();
    return;
  }
  const auto os = osApi();
  if (os && os->inputDesktopOfCurrentSession() == cUserInputDesktop) hx::basic_service::SwitchMonitorOff();
}

void ComputerIODevicesImpl::periodicRefreshViewState() { refreshMonitorState(); }

void ComputerIODevicesImpl::refreshMonitorStateDueToMouseEvent(const ::service::remote_control::MouseAction&) {}

void ComputerIODevicesImpl::refreshMonitorStateDueToKeybdEvent(const ::service::remote_control::KeyboardAction&) {}

}  // namespace application::dm
