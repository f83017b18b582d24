#include "domainmodel/computer/PeriodicUpdater.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/values/DateTime.h"
#include "network/NetworkConnectionService.h"
#include "os_abstraction/SystemAccount.h"
#include "process/ExecuteService.h"
#include "razad_rand.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "time/PeriodicTimer.h"
#include "update/UpdateService.h"

namespace application::dm {

PeriodicUpdater::PeriodicUpdater()
    : mCheckTimer(std::make_unique<hx::time::PeriodicTimer>()),
      mPollTimer(std::make_unique<hx::time::PeriodicTimer>())
{
}

PeriodicUpdater::~PeriodicUpdater()
{
  disconnect_all();
  mCheckTimer->stopTimer();
  mPollTimer->stopTimer();
}

void PeriodicUpdater::checkTick(PeriodicUpdater* updater, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch)
{
  if (watch && watch->isLive()) updater->onCheckForUpdates();
}

void PeriodicUpdater::pollTick(PeriodicUpdater* updater, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch)
{
  if (watch && watch->isLive()) updater->pollForExternalChanges();
}

void PeriodicUpdater::onCreationDone()
{
  if (::service::ServiceRepository* services = serviceRepository()) {
    mUpdateService = services->instance<::service::UpdateService>();
    exchangeAndSubscribeDO(services->instance<::service::NetworkConnectionService>(), &mNetwork, this,
                           &PeriodicUpdater::onExternalChanges);
    mExecute = services->instance<::service::ExecuteService>();
  }
  if (repository())
    exchangeAndSubscribeDO(repository()->instance<Configuration>(), &mConfiguration, this,
                           &PeriodicUpdater::onExternalChanges);
  // The queued ticks hold the updater by a watch, so a running timer never
  // keeps it alive.
  PeriodicUpdater* self = this;
  mCheckTimer->start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                         &PeriodicUpdater::checkTick, self,
                         std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this), getThreadInfo(),
                         nullptr)),
                     cCheckPeriodMs, "PeriodicUpdater check");
  mPollTimer->start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                        &PeriodicUpdater::pollTick, self,
                        std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this), getThreadInfo(),
                        nullptr)),
                    cPollPeriodMs, "PeriodicUpdater poll");
  DomainObjectTraits<LocalObject>::onCreationDone();
  if (mConfiguration) mConfiguration->sync();
}

void PeriodicUpdater::onShutdownBegin()
{
  DomainObjectTraits<LocalObject>::onShutdownBegin();
  disconnect_all();
  mCheckTimer->stopTimer();
  mPollTimer->stopTimer();
}

// ---- the next check time ---------------------------------------------------

void PeriodicUpdater::forceInstantUpdateSearch()
{
  if (mConfiguration) mConfiguration->setNextUpdateCheck(0);
}

void PeriodicUpdater::restartUpdateIntervall()
{
  if (!mConfiguration) return;
  hx::razad_rand generator = hx::razad_rand::create();
  mConfiguration->setNextUpdateCheck(static_cast<unsigned>(generator.getRand() % cSpreadSeconds));
}

bool PeriodicUpdater::isUpdateIntervallElapsed() const
{
  return mConfiguration && mConfiguration->getNextUpdateCheck() <= DateTime::Current();
}

bool PeriodicUpdater::isOnline() const { return mNetwork && mNetwork->isConnected(); }

void PeriodicUpdater::onCheckForUpdates()
{
  if (!isLive()) return;
  // Offline the check time stays due; without this a search would be
  // queued on every tick while the earlier ones still wait.
  if (mTickSearchRunning) return;
  if (isUpdateIntervallElapsed()) searchForUpdates(Result(), true);
  if (isUpdateIntervallElapsed() && isOnline()) restartUpdateIntervall();
}

// ---- searching -------------------------------------------------------------

void PeriodicUpdater::searchNow(const Result& result) { searchForUpdates(result, false); }

void PeriodicUpdater::searchForUpdates(const Result& result, bool fromTick)
{
  if (!mUpdateService || !mConfiguration) {
    if (result)
      hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
          hx::delegate::bind_w_args(boost::function<void()>([result] { result(hx::sl_WrongState); }))));
    return;
  }
  if (fromTick) mTickSearchRunning = true;
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  PeriodicUpdater* self = this;
  mUpdateService->updateApps(
      mRole, mAcceptedVersions, mConfiguration->getGlobalUpdateAddress(),
      [self, watch, result, fromTick](hx::ErrorID error, const EntryPoints& found) {
        if (watch->isLive()) self->onFoundUpdates(error, found, result, fromTick);
      },
      ::service::UpdateService::ProgressCallback());
}

bool PeriodicUpdater::sameEntryPoints(const EntryPoints& left, const EntryPoints& right)
{
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (!(left[i] == right[i])) return false;
  return true;
}

void PeriodicUpdater::onFoundUpdates(hx::ErrorID error, const EntryPoints& found, const Result& result,
                                     bool fromTick)
{
  if (fromTick) mTickSearchRunning = false;
  if (error == hx::NoError) {
    const bool changed = !sameEntryPoints(mFoundUpdates, found);
    mFoundUpdates = found;
    if (changed) notifyChange();
  }
  if (result) result(error);
}

// ---- settings of other processes ---------------------------------------------

void PeriodicUpdater::syncSettings()
{
  if (isLive() && mConfiguration) mConfiguration->sync();
}

void PeriodicUpdater::onExternalChanges() { syncSettings(); }

void PeriodicUpdater::pollForExternalChanges() { syncSettings(); }

// ---- installing --------------------------------------------------------------

std::string PeriodicUpdater::argumentsOf(const EntryPoint& entry, const std::string& further)
{
  return entry.mStartParams + further;
}

void PeriodicUpdater::installUpdates(const EntryPoint& entry, const StartResult& result)
{
  if (mExecute) mExecute->run(entry.mPath, entry.mStartParams, hx::threading::CreationFlagsDefault, result);
}

void PeriodicUpdater::installUpdatesAsAdminIfPossible(const EntryPoint& entry, const std::string& further,
                                                      const StartResult& result)
{
  if (mExecute) mExecute->runAsAdminIfPossible(entry.mPath, argumentsOf(entry, further), result);
}

void PeriodicUpdater::installUpdatesAsAdmin(const EntryPoint& entry, const std::string& further,
                                            const StartResult& result)
{
  if (mExecute)
    mExecute->runAsAdmin(entry.mPath, argumentsOf(entry, further), ::service::SystemAccount(),
                         hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault, result,
                         cAdminTimeOutMs);
}

}  // namespace application::dm
