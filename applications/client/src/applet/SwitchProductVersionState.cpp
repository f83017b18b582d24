#include "applet/SwitchProductVersionState.h"

#pragma push_macro("emit")
#undef emit
#include "ParamBase.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "domainmodel/user/OnOwnThread.h"
#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#pragma pop_macro("emit")

#include "applet/DownloadAndUnpackSetupForProductSwitch.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SwitchVersionView.h"
#include "presentation/UI/WebLinks.h"

#include <boost/weak_ptr.hpp>

#include <string>

namespace {

using SwitchEvent = application::AppEvent<application::SWITCH_PRODUCT_GENERATION, application::dm::SessionNameIdentity>;

}  // namespace

SwitchProductVersionState* SwitchProductVersionState::createAndAddTo(application::AppStateMachine& machine,
                                                                     application::service::DO_Repository& repository,
                                                                     const MainViewGetter& mainView)
{
  return new SwitchProductVersionState(machine, repository, mainView);
}

SwitchProductVersionState::SwitchProductVersionState(application::AppStateMachine& machine,
                                                     application::service::DO_Repository& repository,
                                                     const MainViewGetter& mainView)
    : application::AppState("SwitchProductVersionState", machine, repository),
      mMainView(mainView),
      mConfig(repository.instance<application::dm::Configuration>())
{
  if (!mMainView) HX_LOG(hx::LogError) << "SwitchProductVersionState made without a main window; it will not switch";
}

SwitchProductVersionState::~SwitchProductVersionState()
{
  disconnect_all();
  mView.reset();
  mProgress.reset();
}

template <class... Values, class Step>
boost::function<void(Values...)> SwitchProductVersionState::duringThisStay(const Step& step)
{
  const std::uint32_t stay = stateEntered();
  return application::dm::onOwnThread<Values...>(this, [this, stay, step](Values... values) {
    if (stayGoesOn(stay)) step(values...);
  });
}

bool SwitchProductVersionState::stayGoesOn(std::uint32_t stay) const
{
  return isActive() && !mStayEnded && stateEntered() == stay;
}

void SwitchProductVersionState::endStay(const boost::shared_ptr<application::AbstractAppEvent>& event)
{
  mStayEnded = true;
  post2EventBus(event);
}

void SwitchProductVersionState::refuseEntry(const char* why)
{
  HX_LOG(hx::LogError) << "SwitchProductVersionState: no switch, " << why;
  endStay(application::AppEvent<application::CANCEL_EVENT>::create());
}

SmartPtr<application::dm::SwitchProductGeneration> SwitchProductVersionState::switcher() const
{
  return objects()->instance<application::dm::SwitchProductGeneration>();
}

unsigned int SwitchProductVersionState::getMajorVersionFromSessionId(const application::dm::SessionNameIdentity& session)
{
  return application::dm::SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(session.name());
}

void SwitchProductVersionState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  mStayEnded = false;
  mSession = application::dm::SessionNameIdentity();
  const auto* entered = dynamic_cast<const SwitchEvent*>(event);
  if (!entered) return refuseEntry("the event carries no session");
  if (!mMainView) return refuseEntry("there is no main window");
  // The number becomes words of another program's command line.
  if (!application::dm::SwitchProductGeneration::isSessionName(entered->value1.name())) {
    HX_LOG(hx::LogError) << "SwitchProductVersionState: the session number is not eight digits";
    return refuseEntry("the session number is refused");
  }
  mSession = entered->value1;
  mView = boost::shared_ptr<SwitchVersionView>(new SwitchVersionView(*objects(), *eventBus()));
  if (const boost::shared_ptr<MainView> window = mMainView()) window->addContentWidget(mView.get());
  if (const boost::shared_ptr<MainView> window = mMainView()) window->hideSettingsButton();
  trySwitchToVersion(majorVersion());
}

void SwitchProductVersionState::onExit(QEvent* event)
{
  application::AppState::onExit(event);
  // Results still under way belong to the stay that just ended and are
  // dropped by duringThisStay; the endpoint stays on the bus.
  mStayEnded = true;
  mView.reset();
  tryCloseProgressBar();
}

void SwitchProductVersionState::trySwitchToVersion(unsigned int major)
{
  const SmartPtr<application::dm::SwitchProductGeneration> generation = switcher();
  if (!generation) {
    HX_LOG(hx::LogError) << "SwitchProductVersionState: no product generation switcher";
    return updateFinallyFailed();
  }
  generation->searchNow(static_cast<int>(major), duringThisStay<hx::ErrorID>([this, major](hx::ErrorID result) {
                          onSearchDone(result, major);
                        }));
}

void SwitchProductVersionState::onSearchDone(hx::ErrorID, unsigned int major)
{
  const SmartPtr<application::dm::SwitchProductGeneration> generation = switcher();
  if (generation && generation->has(static_cast<int>(major)))
    startFoundClient(major);
  else
    setupDownloadWithProgressBar(major);
}

void SwitchProductVersionState::startFoundClient(unsigned int major)
{
  switcher()->switchTo(static_cast<int>(major), sessionName(),
                       duringThisStay<hx::ErrorID>([this](hx::ErrorID result) { onSwitchToDone(result); }));
}

void SwitchProductVersionState::setupDownloadWithProgressBar(unsigned int major)
{
  const SmartPtr<application::dm::SwitchProductGeneration> generation = switcher();
  if (!generation) return updateFinallyFailed();
  mProgress = DownloadAndUnpackSetupForProductSwitch::create();
  // The bar belongs to the progress object: once it is dropped, later
  // values reach nothing.
  const boost::weak_ptr<DownloadAndUnpackSetupForProductSwitch> bar = mProgress;
  generation->updateNow(
      static_cast<int>(major),
      [bar](float percent) {
        if (const boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> shown = bar.lock()) shown->newValue(percent);
      },
      duringThisStay<hx::ErrorID>([this, major](hx::ErrorID result) { onUpdateDone(result, major); }));
  mProgress->show(duringThisStay<>([this] { cancelDownload(); }));
}

void SwitchProductVersionState::onUpdateDone(hx::ErrorID, unsigned int major)
{
  const SmartPtr<application::dm::SwitchProductGeneration> generation = switcher();
  if (generation && generation->hasSetup(static_cast<int>(major)))
    generation->performSetup(static_cast<int>(major),
                             duringThisStay<hx::ErrorID>([this](hx::ErrorID result) { onSetupStarted(result); }));
  else
    updateFinallyFailed();
}

void SwitchProductVersionState::onSetupStarted(hx::ErrorID)
{
  const SmartPtr<application::dm::SwitchProductGeneration> generation = switcher();
  if (!generation) return updateFinallyFailed();
  generation->searchNow(static_cast<int>(majorVersion()),
                        duringThisStay<hx::ErrorID>([this](hx::ErrorID result) { onSetupDone(result); }));
}

void SwitchProductVersionState::onSetupDone(hx::ErrorID)
{
  const SmartPtr<application::dm::SwitchProductGeneration> generation = switcher();
  if (generation && generation->has(static_cast<int>(majorVersion())))
    startFoundClient(majorVersion());
  else
    updateFinallyFailed();
}

void SwitchProductVersionState::onSwitchToDone(hx::ErrorID)
{
  endStay(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void SwitchProductVersionState::updateFinallyFailed()
{
  keepConnectionID_untilNextStart();
  openDownloadPageOfCorrectClient();
  endStay(application::AppEvent<application::CANCEL_EVENT>::create());
}

void SwitchProductVersionState::cancelDownload()
{
  // The dialog is closing already; it is not stopped again.
  mProgress.reset();
  keepConnectionID_untilNextStart();
  endStay(application::AppEvent<application::CANCEL_EVENT>::create());
}

void SwitchProductVersionState::openDownloadPageOfCorrectClient()
{
  if (::service::ServiceRepository* registry = services())
    openJumplink(tools::startguest, *registry, hx::ParamBase(hx::ParamBase::Pair("version", std::to_string(majorVersion()))));
}

void SwitchProductVersionState::keepConnectionID_untilNextStart()
{
  if (mConfig) mConfig->setDefaultConnectId(sessionName());
}

void SwitchProductVersionState::tryCloseProgressBar()
{
  if (!mProgress) return;
  mProgress->stop();
  mProgress.reset();
}
