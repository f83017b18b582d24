#pragma once
// service::ExecuteServiceImpl: the process-execution service on this
// machine.
//
// - run starts the application without a shell: the application path, then
//   the version found in its folder's path (a part of four dot-separated
//   decimal numbers, the last such part winning), then the command line
//   split into words (quotes group, nothing else is special). It answers
//   once, right after the start: (NoError, pid) or
//   (hx_CouldNotExecuteProcess, -1); the pool thread then waits for the
//   child's end and collects it.
// - runAs starts as the current user and waits by the time-out (0: one
//   look, then sl_TimeOut; cNoTimeOut: until the end; else until the end or
//   sl_TimeOut, the process left running); runAsAdmin goes through the
//   foundation's administrator start, whose job id is not known (-1).
// - terminateProcess kills (SIGKILL) only a process of this program's own
//   executable; an id of 0 or below, a process that does not exist or runs
//   another program gets the error -1 and no signal. Its answer is posted.
// - The root-rights operations answer tirem_NotImplemented (posted);
//   obtainRootRightsForCurrentSession answers inside the call, since this
//   process always counts as elevated.
// - In the process that is the service (by the operating-system services)
//   the five IPC methods are served; any other process holds the IPC client
//   and sends them there (tryExecuteRemote).
//
// Thread rule: that of Service; see ExecuteService.
#include "ProductEnums.h"
#include "delegate/SmartPtr.h"
#include "process/ExecuteService.h"

namespace service {

class IPC_ClientService;
class OS_AbstractionService;

class ExecuteServiceImpl : public ExecuteService {
public:
  // runAsAdminIfPossible's wait with administrator rights.
  static constexpr unsigned cAdminIfPossibleTimeOutMs = 600000;

  ExecuteServiceImpl();
  ~ExecuteServiceImpl() override;

  // The registry's creation hook: stores the process privilege.
  static void configure(Service* created, norvale::PrivilegeOfProcess privilege);

  void onCreationDone() override;
  void onShutdownBegin() override;

  void run(const std::string& applicationPath, const std::string& commandLine,
           hx::threading::APPLICATION_CREATION_FLAGS flags, const StartResult& onResult) override;
  void runAs(const std::string& applicationPath, const std::string& workingPath, const std::string& commandLine,
             const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
             hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE elevation,
             const StartResult& onResult, unsigned timeOutMs) override;
  void runAsAdmin(const std::string& applicationPath, const std::string& commandLine, const SystemAccount& account,
                  hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                  const StartResult& onResult, unsigned timeOutMs) override;
  void runAsAdminIfPossible(const std::string& applicationPath, const std::string& commandLine,
                            const StartResult& onResult) override;
  void terminateProcess(long processId, const Done& done, const Error& error) override;
  void obtainRootRightsForCurrentSession(const SystemAccount& account, unsigned timeOutMs,
                                         const StartResult& onResult) override;
  void obtainRootRightsAfterRebootForConsoleSession(const Done& done, const Error& error) override;
  void disableObtainRootRightsAfterReboot(const Done& done, const Error& error) override;
  void obtainRootRightsForSession(hx::threading::LOGON_SESSION_ID session, const Done& done,
                                  const Error& error) override;
  void obtainRootRightsForConsoleSession(const Done& done, const Error& error) override;
  void obtainRootRightsForAllSessions(const Done& done, const Error& error) override;
  void stopObtainRootRights(const Done& done, const Error& error) override;
  bool actOnBehalfOfRemoteHost() const override;
  bool isManagingAnyChild() const override;
  int enableExecutePossibilites() override;
  int disableExecutePossibilites() override;
  hx::ErrorID restartMyself() override;

  // Administrator rights are not active and the user is an administrator.
  bool shouldRunProcessAsAdmin() const;
  // The operating-system services' answer (false without them).
  bool isService() const;

  // Sends `method` with the JSON arguments to the process that is the
  // service; without an IPC client, or without a connection there, the
  // error callback gets sl_NotConnectedToServer (posted).
  void tryExecuteRemote(const std::string& method, const std::string& arguments, const Done& done,
                        const Error& error);

  // The start options of each kind of start.
  static hx::threading::ProcessOptions runOptions(const std::string& applicationPath, const std::string& commandLine,
                                                  hx::threading::APPLICATION_CREATION_FLAGS flags);
  static hx::threading::ProcessOptions runAsOptions(const std::string& applicationPath,
                                                    const std::string& workingPath, const std::string& commandLine,
                                                    const SystemAccount& account,
                                                    hx::threading::LOGON_SESSION_ID session,
                                                    hx::threading::APPLICATION_CREATION_FLAGS flags,
                                                    hx::threading::VISTA_ELEVATION_TYPE elevation);
  static hx::threading::ProcessOptions runAsAdminOptions(const std::string& applicationPath,
                                                         const std::string& commandLine, const SystemAccount& account,
                                                         hx::threading::LOGON_SESSION_ID session,
                                                         hx::threading::APPLICATION_CREATION_FLAGS flags);
  static hx::threading::ProcessOptions restartOptions();
  // The last part of the folder path made of four dot-separated runs of
  // decimal digits (empty runs allowed); empty when there is none.
  static std::string versionOf(const std::string& workingDirectory);
  // The kill of terminateProcess: 0, or -1 (see above).
  static int terminateHere(long processId);

private:
  // The registry's OS service, made on the first request (hence usable from
  // the const queries); null outside a registry.
  SmartPtr<OS_AbstractionService> osService() const;
  void setupIPC();
  void remoteObtainRootRightsOnceAfterRebootForConsoleSession(const std::string& sender,
                                                              const ResultText& onResult,
                                                              const Error& onError);
  void remoteObtainRootRightsForConsoleSession(const std::string& sender, const ResultText& onResult,
                                               const Error& onError);
  void remoteObtainRootRightsForAllSessions(const std::string& sender, const ResultText& onResult,
                                            const Error& onError);
  void remoteStopObtainRootRights(const std::string& sender, const ResultText& onResult,
                                  const Error& onError);
  void remoteTerminateProcess(const std::string& sender, long processId, const ResultText& onResult,
                              const Error& onError);

  SmartPtr<IPC_ClientService> mIpcClient;
  norvale::PrivilegeOfProcess mPrivilege = norvale::UNDEFINED_PRIVILEGE_MODE;
};

// Posts done (result 0) or error (any other result) to the calling thread;
// an unset callback is skipped.
void postAnswer(const ExecuteService::Done& done, const ExecuteService::Error& error, int result);

}  // namespace service
