#pragma once
// service::ExecuteService, "ExecuteService": starts other processes and
// acts on them: a program started as the user (run, runAs), one started
// with administrator rights (runAsAdmin), a second copy of the program
// (restartMyself), the end of a process by its id (terminateProcess), root
// rights for log-on sessions, and whether this process acts for the
// remote-host service. ExecuteServiceImpl implements it.
//
// A start reports through StartResult: the result and the process id, -1
// when no process was started. The other answers go through a done and an
// error callback; a callback that is not set is skipped.
//
// Thread rule: that of Service (the owning thread only); the starts and
// their waits run on pool threads, which call StartResult directly.
#include "ErrorID.h"
#include "service/Service.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"

#include <boost/function.hpp>

#include <string>

namespace service {

class SystemAccount;

// The IPC methods the process that is the service offers the others.
extern const char* const cObtainRootRightsOnceAfterRebootForConsoleSession;
extern const char* const cObtainRootRightsForConsoleSession;
extern const char* const cObtainRootRightsForAllSessions;
extern const char* const cObtainRootRightsForSession;
extern const char* const cStopObtainRootRights;
extern const char* const cTerminateProcess;

class ExecuteService : public Service {
public:
  static constexpr const char cServiceName[] = "ExecuteService";
  // A time-out of this many milliseconds waits without limit.
  static constexpr unsigned cNoTimeOut = 0xFFFFFFFFu;

  using StartResult = boost::function<void(hx::ErrorID, long)>;
  using Done = boost::function<void()>;
  using Error = boost::function<void(hx::ErrorID)>;
  using ResultText = boost::function<void(const std::string&)>;

  virtual void run(const std::string& applicationPath, const std::string& commandLine,
                   hx::threading::APPLICATION_CREATION_FLAGS flags, const StartResult& onResult) = 0;
  virtual void runAs(const std::string& applicationPath, const std::string& workingPath,
                     const std::string& commandLine, const SystemAccount& account,
                     hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                     hx::threading::VISTA_ELEVATION_TYPE elevation, const StartResult& onResult,
                     unsigned timeOutMs) = 0;
  virtual void runAsAdmin(const std::string& applicationPath, const std::string& commandLine,
                          const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
                          hx::threading::APPLICATION_CREATION_FLAGS flags, const StartResult& onResult,
                          unsigned timeOutMs) = 0;
  virtual void runAsAdminIfPossible(const std::string& applicationPath, const std::string& commandLine,
                                    const StartResult& onResult) = 0;
  virtual void terminateProcess(long processId, const Done& done, const Error& error) = 0;
  virtual void obtainRootRightsForCurrentSession(const SystemAccount& account, unsigned timeOutMs,
                                                 const StartResult& onResult) = 0;
  virtual void obtainRootRightsAfterRebootForConsoleSession(const Done& done, const Error& error) = 0;
  virtual void disableObtainRootRightsAfterReboot(const Done& done, const Error& error) = 0;
  virtual void obtainRootRightsForSession(hx::threading::LOGON_SESSION_ID session, const Done& done,
                                          const Error& error) = 0;
  virtual void obtainRootRightsForConsoleSession(const Done& done, const Error& error) = 0;
  virtual void obtainRootRightsForAllSessions(const Done& done, const Error& error) = 0;
  virtual void stopObtainRootRights(const Done& done, const Error& error) = 0;
  virtual bool actOnBehalfOfRemoteHost() const = 0;
  virtual bool isManagingAnyChild() const = 0;
  virtual int enableExecutePossibilites() = 0;
  virtual int disableExecutePossibilites() = 0;
  virtual hx::ErrorID restartMyself() = 0;
};

}  // namespace service
