#pragma once
// application::dm::SwitchProductGeneration, "SwitchProductGeneration": finds
// the client of another product generation (major version) on this
// computer, downloads that generation's setup when the client is missing,
// runs it, and starts the found client with a session number. The
// version-switch state drives it step by step: searchNow; has ? switchTo :
// updateNow, hasSetup ? performSetup, searchNow again, switchTo.
//
// Found clients and found setups are only ever appended to, in the order
// reported (also the entry points reported with an error); a lookup takes
// the first entry of the generation, and generation 12 falls back to a found
// client of generation 1 for either list.
//
// The session name goes to the client as its own word after
// "--SessionId": it must be exactly eight decimal digits, otherwise
// switchTo answers hx_WrongParameter and starts nothing (a blank or quote
// in it would add arguments to the client's command line). Download
// progress is DownloadProgress::percent of the byte counts (0 while the
// total is unknown), then 100 when the download ends, before the result.
//
// Every failure of its own (hx_WrongParameter, hx_FileDoesNotExists) is
// posted to the caller's thread, never answered inside the call. The
// results of the execute service and of the wait for a setup come back on
// this object's thread.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "startup/VersionInfo.h"
#include "startup/TiremEnums.h"
#include "update/IUpdateComponent.h"

#include <boost/function.hpp>

#include <string>
#include <utility>
#include <vector>

namespace service {
class ExecuteService;
class UpdateService;
}  // namespace service

namespace application::dm {

class Configuration;

class SwitchProductGeneration : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "SwitchProductGeneration";
  static constexpr const char* cVersion = "1.0";
  // How long performSetup waits for the started setup to end.
  static constexpr long cSetupWaitMs = 15000;
  // The digits of a session number.
  static constexpr std::size_t cSessionNameDigits = 8;

  using EntryPoint = ::service::IUpdateComponent::EntryPoint;
  using Result = boost::function<void(hx::ErrorID)>;
  using Progress = boost::function<void(float)>;
  using StartResult = boost::function<void(hx::ErrorID, long)>;

  SwitchProductGeneration();
  ~SwitchProductGeneration() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Marks the object created, then takes the execute and the update service
  // and the configuration.
  void onCreationDone() override;
  // Drops every connection and the update service; marks the shutdown.
  void onShutdownBegin() override;

  tirem::COMPONENT_ROLE role() const { return tirem::guest; }
  tirem::COMPONENT_ROLE setupRole() const { return tirem::guestSetup; }

  void searchNow(int generation, const Result& result);
  void updateNow(int generation, const Progress& progress, const Result& result);
  bool has(int generation) const;
  EntryPoint get(int generation) const;
  bool hasSetup(int generation) const;
  EntryPoint getSetup(int generation) const;
  void switchTo(int generation, const std::string& sessionName, const Result& result);
  void performSetup(int generation, const Result& result);
  void run(const EntryPoint& entry, const StartResult& result);

  static EntryPoint completeStartParams(const EntryPoint& entry, const std::string& sessionName);
  // Exactly cSessionNameDigits decimal digits.
  static bool isSessionName(const std::string& sessionName);
  // (g.10000.0.0, g.0.0.0): the highest first.
  static std::pair<tirem::VersionInfo, tirem::VersionInfo> rangeOf(int generation);

  // Shortens performSetup's wait (tests).
  void setSetupWaitMs(long ms) { mSetupWaitMs = ms; }

private:
  using EntryPoints = std::vector<EntryPoint>;
  // The first entry of the generation in `list`, else (for 12) the first
  // found client of generation 1; null when none.
  const EntryPoint* lookup(const EntryPoints& list, int generation) const;
  void postResult(const Result& result, hx::ErrorID error) const;
  void onFoundUpdates(hx::ErrorID error, const EntryPoints& found, const Result& result);
  void onFoundSetups(hx::ErrorID error, const EntryPoints& found, const Progress& progress, const Result& result);
  void onDownloadProgress(long long received, long long total, const Progress& progress);

  SmartPtr<::service::ExecuteService> mExecute;
  SmartPtr<::service::UpdateService> mUpdateService;
  SmartPtr<Configuration> mConfiguration;
  EntryPoints mFoundClients;
  EntryPoints mFoundSetups;
  long mSetupWaitMs = cSetupWaitMs;
};

}  // namespace application::dm
