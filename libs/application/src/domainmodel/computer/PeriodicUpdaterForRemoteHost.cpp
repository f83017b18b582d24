#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/user/OnOwnThread.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "threading/AwaitProcess.h"

namespace application::dm {

PeriodicUpdaterForRemoteHost::PeriodicUpdaterForRemoteHost() = default;

PeriodicUpdaterForRemoteHost::~PeriodicUpdaterForRemoteHost()
{
  if (isLive()) unsubscribe();
  disconnect_all();
}

bool PeriodicUpdaterForRemoteHost::isPrivilegeSufficient(norvale::PrivilegeOfProcess privilege)
{
  return privilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE;
}

SmartPtr<LocalComputer> PeriodicUpdaterForRemoteHost::localComputer() const
{
  return repository() ? repository()->instance<LocalComputer>() : SmartPtr<LocalComputer>();
}

SmartPtr<Computer> PeriodicUpdaterForRemoteHost::computer() const
{
  const SmartPtr<LocalComputer> local = localComputer();
  return local ? local->computer() : SmartPtr<Computer>();
}

void PeriodicUpdaterForRemoteHost::set(const SmartPtr<PeriodicUpdater>& updater)
{
  exchangeAndSubscribeDO(updater, &mUpdater, this, &PeriodicUpdaterForRemoteHost::onModelChanged);
}

void PeriodicUpdaterForRemoteHost::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  if (!mUpdater && repository())
    exchangeAndSubscribeDO(repository()->instanceOfPeriodicUpdaterWithCurrentProperties(), &mUpdater, this,
                           &PeriodicUpdaterForRemoteHost::onModelChanged);
  mWaitingOn = localComputer();
  if (mWaitingOn) mWaitingOn->onChangesNotify(this, &PeriodicUpdaterForRemoteHost::onWaitForComputer);
}

void PeriodicUpdaterForRemoteHost::unsubscribe()
{
  exchangeAndSubscribeDO(SmartPtr<PeriodicUpdater>(), &mUpdater, this, &PeriodicUpdaterForRemoteHost::onModelChanged);
}

void PeriodicUpdaterForRemoteHost::onShutdownBegin()
{
  DomainObjectTraits<LocalObject>::onShutdownBegin();
  unsubscribe();
  disconnect_all();
  mWaitingOn.reset();
  mComputer.reset();
}

void PeriodicUpdaterForRemoteHost::onWaitForComputer()
{
  if (!isLive() || !mWaitingOn) return;
  const SmartPtr<Computer> record = mWaitingOn->computer();
  if (!record) return;
  mWaitingOn->changeSignal().disconnect(this);
  mWaitingOn.reset();
  mComputer = record;
  mComputer->onChangesNotify(this, &PeriodicUpdaterForRemoteHost::onModelChanged);
}

void PeriodicUpdaterForRemoteHost::onModelChanged()
{
  if (!isLive()) return;
  updateIfRemoteHostAndAutomaticAllowed();
  noteAvailableVersionInComputer();
}

void PeriodicUpdaterForRemoteHost::updateIfRemoteHostAndAutomaticAllowed()
{
  if (!mUpdater || !mUpdater->hasUpdates()) return;
  const SmartPtr<Computer> record = computer();
  if (!record) return;
  if (record->updateBehaviour() != Computer::UpdateAutomatically || mInstalling) return;
  mInstalling = true;
  mUpdater->installUpdatesAsAdminIfPossible(
      mUpdater->getUpdates().front(), cSilentArgument,
      onOwnThread<hx::ErrorID, long>(
          this, [this](hx::ErrorID error, long processId) { onSetupInstallResult(error, processId); }));
}

void PeriodicUpdaterForRemoteHost::noteAvailableVersionInComputer()
{
  if (!mUpdater || !mUpdater->hasUpdates()) return;
  const SmartPtr<Computer> record = computer();
  if (record) record->currentAvailableVersion(mUpdater->getUpdates().front().mVersion.asString());
}

void PeriodicUpdaterForRemoteHost::onSetupInstallResult(hx::ErrorID error, long processId)
{
  if (error != hx::NoError) {
    HX_LOG(hx::LogError) << "[UPDATE]Update could not be installed, due to " << error;
    mInstalling = false;
    return;
  }
  // The setup runs on; until it has ended a second start would install
  // the same package over the running one.
  hx::threading::awaitPsStop(hx::NoError, processId, -1,
                             onOwnThread<hx::ErrorID>(this, [this](hx::ErrorID) { mInstalling = false; }));
}

}  // namespace application::dm
