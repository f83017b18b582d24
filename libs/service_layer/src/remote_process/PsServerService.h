#pragma once
// service::PsServerService, "PsServerService": starts a command for a peer
// as a remote process and knows the remote processes of this computer.
//
// runAs does not run the command: it starts the program's own executable
// (the application wrapper) in its remote-process start mode through the
// process-execution service, with the command and the process's options on
// the instance's command line, and returns the new uid at once. The
// instance writes its record into "active_tools" and moves the change
// counter; the scan that follows adopts it into the process list and asks
// the port-redirection service to forward its local IPC port. Peers find a
// process under two URLs: the record's local one and the forwarded remote
// one, both carrying the instance's access token as passphrase.
//
// Only instances of our own: a record is adopted only when its local URL
// is a loopback address with a port and its pid runs the application
// wrapper's executable as the calling user; terminate and terminateAllPsOf
// kill only such instances (a record's pid may have been reused by any
// process meanwhile) and leave the other records to the scan, which removes
// those whose instance no longer runs.
//
// Bad input: a working directory, company ID or command holding a double
// quote, CR, LF or a zero byte (inside its outer quotes), or a custom pair
// holding CR or a zero byte, would add options to the instance's command
// line: runAs then starts nothing, logs which value it refused (not the
// value) and returns an empty uid.
//
// The change signal (notifyChange) fires when the list shrinks or a remote
// URL changes; adopting alone is announced with the forwarded URL.
//
// Thread rule: that of Service. Every scan, answer and end check runs on
// the service's thread; the ends of adopted instances are found by one
// periodic check there (no thread waits per process). After onShutdownBegin
// nothing reaches the service any more.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "remote_process/PsFinishMode.h"
#include "remote_process/PsInfo.h"
#include "service/GuardedCallback.h"
#include "service/Service.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"
#include "transport/Url.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>

class SettingsPersister;

namespace hx::time {
class PeriodicTimer;
}

namespace service {

class ExecuteService;
class PortRedirectionService;
class PsInfoNotifier;
class SystemAccount;

class PsServerService : public Service {
public:
  static constexpr const char cServiceName[] = "PsServerService";
  // The pattern of a process uid; "~" becomes a random digit or letter.
  static constexpr const char cUidPattern[] = "~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~";
  // How often the adopted instances are looked at for their end.
  static constexpr unsigned cEndCheckPeriodMs = 500;

  using List = std::map<PsInfo, sl::Url>;

  PsServerService();
  ~PsServerService() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  // Told, on the service's thread, whether the instance started: NoError,
  // or the start's error (hx_WrongParameter for refused values,
  // hx_CouldNotExecuteProcess without an execute service).
  using StartAnswer = boost::function<void(hx::ErrorID)>;

  // The new process's uid ("" when a value is refused, see above); the
  // instance starts later, and a failed start is never listed. A command the
  // running instance cannot start shows in the process's state, not here.
  std::string runAs(const std::string& command, const std::string& workingDirectory, const std::string& arguments,
                    const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
                    hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE elevation,
                    PsFinishMode finish, const std::string& companyId, const PsInfo::Custom& custom,
                    const StartAnswer& onStarted = StartAnswer());
  // The same with `executable` started instead of the application wrapper.
  std::string runAs(const std::string& command, const std::string& executable, const std::string& workingDirectory,
                    const std::string& arguments, const SystemAccount& account,
                    hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                    hx::threading::VISTA_ELEVATION_TYPE elevation, PsFinishMode finish,
                    const std::string& companyId, const PsInfo::Custom& custom,
                    const StartAnswer& onStarted = StartAnswer());

  List getPsConst() const { return mList; }
  List& getPs() { return mList; }
  bool has(const std::string& id) const { return mList.count(PsInfo::create(id)) != 0; }
  bool has(const PsInfo& record) const { return mList.count(record) != 0; }
  // Callers ask only for ids that has() knows.
  const List::value_type& get(const std::string& id) const { return *mList.find(PsInfo::create(id)); }

  // Kills the record's instance when it is one of ours, then scans.
  void terminate(const PsInfo& record);
  // With a session that translates to 0: terminate for every record of the
  // store, adopted or not; with any other session nothing.
  void terminateAllPsOf(hx::threading::LOGON_SESSION_ID session);
  std::set<PsInfo> readPsSettings() const;
  // Removes and announces the record, drops it from the list and signals
  // when the list shrank.
  void cleanUp(const PsInfo& record);
  void onPsStopped(const PsInfo& record, hx::ErrorID ignored);
  // Removes and announces the record only.
  void removePsSetting(const PsInfo& record);
  void setAppWrapper(const std::string& path) { mAppWrapper = path; }
  const std::string& appWrapper() const { return mAppWrapper; }
  // Forwarding for every entry whose remote URL is unset.
  void renewPsForwardings();
  void tryRenewPsPortForewarding(const PsInfo& record, const sl::Url& remote);
  // Whether the record's instance runs now as one of ours.
  bool haveRightsToObserve(const PsInfo& record) const;
  // Keeps the list in step with the store (run on every counter change).
  void scanRunningProcesses();

  boost::shared_ptr<SettingsPersister> settings() const { return mSettings; }
  SmartPtr<ExecuteService> executeSrvc();
  SmartPtr<PortRedirectionService> redirectionSrvc();

  // A remote URL without server or with a port below 1.
  static bool isUnset(const sl::Url& url);

private:
  // Posts the answer to this thread (an empty one is skipped).
  void answerStart(const StartAnswer& onStarted, hx::ErrorID error);
  bool isOwnInstance(const PsInfo& record) const;
  bool adoptable(const PsInfo& record) const;
  void addPs(const PsInfo& record);
  void setupPsPortForewarding(const PsInfo& record);
  void setRemoteUrl(const PsInfo& record, const sl::Url& url);
  void resetRemoteUrl(const PsInfo& record);
  void tryToObserve(const PsInfo& record);
  void checkObservedEnds();
  void onRedirectionServiceChanged();
  // Drops the record from the list (and from the ends watched); true when
  // it was listed.
  bool drop(const PsInfo& record);

  List mList;
  std::string mAppWrapper;
  boost::shared_ptr<PsInfoNotifier> mObserver;
  boost::shared_ptr<PsInfoNotifier> mNotifier;
  boost::shared_ptr<SettingsPersister> mSettings;
  SmartPtr<PortRedirectionService> mRedirection;
  std::set<PsInfo> mObserved;
  std::unique_ptr<hx::time::PeriodicTimer> mEndCheck;
  LifeToken<PsServerService> mSelf;
};

}  // namespace service
