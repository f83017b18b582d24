#pragma once
// application::dm::PeriodicUpdater, "PeriodicUpdater": the local object that
// keeps this program informed of newer setups of its own product for one
// component role and one version range, and starts a found setup on
// request.
//
// Every cCheckPeriodMs it reads the persisted next check time
// ("nextSearchForUpdates" of the configuration; a missing key reads as now):
// when it is due, it asks the update service for the newest package of the
// role within the range and keeps the entry points reported. Once the
// server connection is up, a due tick also moves the next check time a
// random 0 to cSpreadSeconds - 1 seconds ahead. At most one search of the
// ticks is under way at a time: a tick that finds one still running does
// nothing, so an offline program does not pile up requests in the update
// service's queue. Every cPollPeriodMs, and on each change of the network
// connection or of the configuration, the settings stores are synchronised
// so that other processes' changes (a forced search) arrive here.
//
// A successful search whose entry points differ from the kept ones (by
// count, or pairwise by entry-point equality) stores them and notifies; an
// equal one stores them silently; a failed one keeps the old list and does
// not notify. The caller's callback gets the search's error in every case.
//
// The install operations start the entry file with the start parameters
// followed directly by the further arguments (callers bring their own
// leading blank) and report the execute service's answer unchanged; the
// updater keeps nothing about installations.
//
// Thread rule: the thread that creates it (the main thread); the timers
// post there, the update service reports there. No locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"
#include "update/IUpdateComponent.h"

#include <boost/function.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace service {
class ExecuteService;
class NetworkConnectionService;
class UpdateService;
}  // namespace service

namespace hx::time {
class PeriodicTimer;
}

namespace hx::delegate::comfort {
class ReceiverWatch;
}

namespace application::dm {

class Configuration;

class PeriodicUpdater : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "PeriodicUpdater";
  static constexpr const char* cVersion = "1.0";
  static constexpr unsigned cCheckPeriodMs = 5000;
  static constexpr unsigned cPollPeriodMs = 30000;
  // The next check lands this many seconds ahead at most (exclusive).
  static constexpr unsigned cSpreadSeconds = 28800;
  // runAsAdmin's wait.
  static constexpr unsigned cAdminTimeOutMs = 30000;

  // First the highest, second the lowest accepted version.
  using Versions = std::pair<tirem::VersionInfo, tirem::VersionInfo>;
  using EntryPoint = ::service::IUpdateComponent::EntryPoint;
  using EntryPoints = std::vector<EntryPoint>;
  using Result = boost::function<void(hx::ErrorID)>;
  // The execute service's answer: the error and the process id.
  using StartResult = boost::function<void(hx::ErrorID, long)>;

  PeriodicUpdater();
  ~PeriodicUpdater() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Binds the services and the configuration, starts both timers (each
  // posts one call at once, so the first check follows right away), marks
  // the object created and synchronises the settings once.
  void onCreationDone() override;
  // Marks the shutdown, drops every connection and stops both timers; from
  // then on nothing is searched or synchronised.
  void onShutdownBegin() override;

  void set(const Versions& versions) { mAcceptedVersions = versions; }
  void set(const tirem::COMPONENT_ROLE& role) { mRole = role; }
  const Versions& acceptedVersions() const { return mAcceptedVersions; }
  tirem::COMPONENT_ROLE role() const { return mRole; }

  const EntryPoints& getUpdates() const { return mFoundUpdates; }
  bool hasUpdates() const { return !mFoundUpdates.empty(); }

  // A search at once; `result` (may be empty) gets its error later, on
  // this thread. Not counted against the ticks' one search in flight.
  void searchNow(const Result& result);
  // The next check time becomes now: the next tick searches.
  void forceInstantUpdateSearch();
  void resetUpdateIntervall() { forceInstantUpdateSearch(); }
  // The next check time becomes now plus 0 to cSpreadSeconds - 1 seconds.
  void restartUpdateIntervall();
  bool isUpdateIntervallElapsed() const;
  bool isOnline() const;
  // Whether a search of the ticks is under way.
  bool isSearching() const { return mTickSearchRunning; }

  // As the current user: the start parameters alone.
  void installUpdates(const EntryPoint& entry, const StartResult& result);
  // With administrator rights where this process may obtain them, else as
  // the current user: the start parameters, then `further` as it is.
  void installUpdatesAsAdminIfPossible(const EntryPoint& entry, const std::string& further,
                                       const StartResult& result);
  // With administrator rights for the logged-on user in this log-on
  // session, waiting at most cAdminTimeOutMs.
  void installUpdatesAsAdmin(const EntryPoint& entry, const std::string& further, const StartResult& result);

  // The argument text of an install: start parameters, then `further`.
  static std::string argumentsOf(const EntryPoint& entry, const std::string& further);
  // Same length and every pair equal by entry-point equality.
  static bool sameEntryPoints(const EntryPoints& left, const EntryPoints& right);

protected:
  void onCheckForUpdates();
  void pollForExternalChanges();
  void onExternalChanges();

private:
  static void checkTick(PeriodicUpdater* updater, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch);
  static void pollTick(PeriodicUpdater* updater, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch);
  // `fromTick` marks the ticks' own search.
  void searchForUpdates(const Result& result, bool fromTick);
  void onFoundUpdates(hx::ErrorID error, const EntryPoints& found, const Result& result, bool fromTick);
  void syncSettings();

  std::unique_ptr<hx::time::PeriodicTimer> mCheckTimer;
  std::unique_ptr<hx::time::PeriodicTimer> mPollTimer;
  SmartPtr<::service::UpdateService> mUpdateService;
  SmartPtr<::service::NetworkConnectionService> mNetwork;
  SmartPtr<::service::ExecuteService> mExecute;
  SmartPtr<Configuration> mConfiguration;
  Versions mAcceptedVersions;
  tirem::COMPONENT_ROLE mRole = tirem::roleUndefined;
  EntryPoints mFoundUpdates;
  bool mTickSearchRunning = false;
};

}  // namespace application::dm
