#pragma once
// application::dm::PeriodicUpdaterForRemoteHost,
// "PeriodicUpdaterForRemoteHost": installs new remote-host setups without a
// user. It follows the periodic updater of this product's current role and
// versions and this machine's computer record (once the local computer has
// one); on each change of either it
//  - runs the first found setup with " /S", with administrator rights where
//    possible, when the record's update behaviour is 0 (UpdateAutomatically)
//    and no installation of its own is under way;
//  - writes the first found setup's version ("*" for 0.0.0.0) into the
//    record as the available version.
// An installation counts as under way from its start until the started
// setup process has ended (by the platform's liveness rule on its pid), so
// a change of the record while the setup still runs starts no second copy
// of it. A failed start is logged as "[UPDATE]Update could not be
// installed, due to " with the error's name and allows a new attempt.
//
// Made only in a remote-host process that the remote-host service started
// as the user's interactive process (isPrivilegeSufficient).
//
// Thread rule: the thread that creates it (the main thread); the results
// and the end of the setup are brought back to it. No locks.
#include "ErrorID.h"
#include "ProductEnums.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class Computer;
class LocalComputer;
class PeriodicUpdater;

class PeriodicUpdaterForRemoteHost : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "PeriodicUpdaterForRemoteHost";
  static constexpr const char* cVersion = "1.0";
  // Appended to the setup's start parameters: a silent installation.
  static constexpr const char* cSilentArgument = " /S";

  PeriodicUpdaterForRemoteHost();
  ~PeriodicUpdaterForRemoteHost() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Marks the object created, follows the current periodic updater (unless
  // one was set) and waits for the local computer's record.
  void onCreationDone() override;
  void onShutdownBegin() override;

  static bool isPrivilegeSufficient(norvale::PrivilegeOfProcess privilege);
  // Follows `updater` instead of the current one.
  void set(const SmartPtr<PeriodicUpdater>& updater);
  SmartPtr<LocalComputer> localComputer() const;
  bool isInstalling() const { return mInstalling; }

protected:
  void onWaitForComputer();
  void onModelChanged();

private:
  void updateIfRemoteHostAndAutomaticAllowed();
  void noteAvailableVersionInComputer();
  SmartPtr<Computer> computer() const;
  void onSetupInstallResult(hx::ErrorID error, long processId);
  void unsubscribe();

  SmartPtr<PeriodicUpdater> mUpdater;
  SmartPtr<LocalComputer> mWaitingOn;
  SmartPtr<Computer> mComputer;
  bool mInstalling = false;
};

}  // namespace application::dm
