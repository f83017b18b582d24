#include "applet/CheckForAndInstallUpdatesState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/user/OnOwnThread.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/AwaitProcess.h"
#pragma pop_macro("emit")

CheckForAndInstallUpdatesState* CheckForAndInstallUpdatesState::createAndAddTo(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
{
  return new CheckForAndInstallUpdatesState(machine, repository);
}

CheckForAndInstallUpdatesState::CheckForAndInstallUpdatesState(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository)
    : application::AppState("CheckForAndInstallUpdatesState", machine, repository)
{
}

CheckForAndInstallUpdatesState::~CheckForAndInstallUpdatesState() { disconnect_all(); }

void CheckForAndInstallUpdatesState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  if (hasMinorUpdates()) installUpdates();
  post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

void CheckForAndInstallUpdatesState::onExit(QEvent* event) { application::AppState::onExit(event); }

bool CheckForAndInstallUpdatesState::hasMinorUpdates() const
{
  const SmartPtr<application::dm::PeriodicUpdater> updater = objects()->instanceOfPeriodicUpdaterWithCurrentProperties();
  return updater && updater->hasUpdates();
}

void CheckForAndInstallUpdatesState::installUpdates()
{
  const SmartPtr<application::dm::PeriodicUpdater> updater = objects()->instanceOfPeriodicUpdaterWithCurrentProperties();
  if (!updater || !updater->hasUpdates()) return;
  updater->installUpdates(updater->getUpdates().front(),
                          application::dm::onOwnThread<hx::ErrorID, long>(
                              this, [this](hx::ErrorID result, long processId) { onUpdateInstalling(result, processId); }));
}

void CheckForAndInstallUpdatesState::onUpdateInstalling(hx::ErrorID, long processId)
{
  awaitUpdateDone(processId, application::dm::onOwnThread<>(this, [this] { refreshAutostartLinks(); }));
}

void CheckForAndInstallUpdatesState::awaitUpdateDone(long processId, const boost::function<void()>& done)
{
  // NoError comes only once the process has ended; a wait that ran out, or
  // one the pool dropped while going away, renews nothing.
  hx::threading::awaitPsStop(hx::NoError, processId, mInstallerWaitMs, [done](hx::ErrorID result) {
    if (result == hx::NoError && done) done();
  });
}

void CheckForAndInstallUpdatesState::refreshAutostartLinks()
{
  ::service::ServiceRepository* registry = services();
  const SmartPtr<application::dm::ProductRole> product = objects()->findLocal<application::dm::ProductRole>();
  const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
  if (!registry || !product || !config) {
    HX_LOG(hx::LogError) << "CheckForAndInstallUpdatesState: start entries not renewed, the model is incomplete";
    return;
  }
  const std::string address = config->getGlobalUpdateAddress().toString();
  if (::service::Autostart::isOnceEnabled()) ::service::Autostart::enableOnce(*registry, product->role(), address);
  if (::service::Autostart::isAlwaysEnabled()) ::service::Autostart::enableAlways(*registry, product->role(), address);
}
