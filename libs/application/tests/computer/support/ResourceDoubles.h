#pragma once
// Stand-ins for the services a log-on session resource binds: VNC, URP and
// RDP servers with addresses the test sets, an SFTP server with a chosen
// address, fingerprint and shown root, an operating-system service whose
// own and console session numbers the test chooses, an execute service
// whose root-rights answers the test chooses (and that ends the stand-in
// remote-process instances as the program's own), a system-information service
// that counts its stop calls, and a command runner that records what would
// have been run. Test thread only (the command runner: any thread).
#include "ftp/SFTP_ServerService.h"
#include "network/SystemInfoServerService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "os_abstraction/unix/CommandRunner.h"
#include "os_abstraction/unix/ProcessExecutable.h"
#include "process/ExecuteServiceImpl.h"
#include "remoteAccess/rdp/RdpServerService.h"
#include "remoteAccess/urp/UrpServerService.h"
#include "remoteAccess/vnc/unix/VncServerService.h"
#include "threading/unix/SessionLayer.h"
#include "transport/Url.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace application::testing {

class StubVnc : public ::service::VncServerService {
public:
  void set(const std::string& local, const std::string& server)
  {
    mLocal = sl::Url(local);
    mServer = sl::Url(server);
    notifyChange();
  }
  sl::Url serverUrl() const override { return mServer; }
  sl::Url localUrl() const override { return mLocal; }
  hx::ErrorID lastError() const override { return hx::NoError; }
  bool isAlive() const override { return true; }
  bool isRunning() const override { return !mServer.getServer().empty(); }

private:
  sl::Url mLocal, mServer;
};

class StubUrp : public ::service::UrpServerService {
public:
  void startServing() override { ++starts; }
  sl::Url localSystemClipboardUrl() const override { return sl::Url("urp://127.0.0.1:101"); }
  sl::Url serverSystemClipboardUrl() const override { return sl::Url("urp://srv:201"); }
  sl::Url localAppSharingUrl() const override { return sl::Url("urp://127.0.0.1:102"); }
  sl::Url serverAppSharingUrl() const override { return sl::Url("urp://srv:202"); }
  sl::Url localRemoteControlUrl() const override { return sl::Url("urp://127.0.0.1:103"); }
  sl::Url serverRemoteControlUrl() const override { return sl::Url("urp://srv:203"); }
  sl::Url localPointerMouseUrl() const override { return sl::Url("urp://127.0.0.1:104"); }
  sl::Url serverPointerMouseUrl() const override { return sl::Url("urp://srv:204"); }
  int starts = 0;
};

class StubRdp : public ::service::RdpServerService {
public:
  sl::Url localUrl() const override { return sl::Url("rdp://127.0.0.1:3389"); }
  sl::Url serverUrl() const override { return sl::Url("rdp://srv:13389"); }
  std::string serverInfo() const override { return "rdp server 1"; }
};

class StubSftp : public ::service::SFTP_ServerService {
public:
  void set(const std::string& url, const std::string& fingerprint)
  {
    mUrl = sl::Url(url);
    mFingerprint = fingerprint;
    notifyChange();
  }
  sl::Url sftpServerUrl() const override { return mUrl; }
  std::string fingerPrint() const override { return mFingerprint; }
  hx::ErrorID lastError() const override { return hx::NoError; }
  // The folder `shown` appears as "/share" and below; nothing else is shown.
  std::string convertLocalInFTPPath(const std::string& localPath) const override
  {
    if (shown.empty() || localPath.rfind(shown, 0) != 0) return std::string();
    return "/share/" + localPath.substr(shown.size());
  }
  hx::delegate::signal1<const std::string&>& downloadSignal() const override { return mPath; }
  hx::delegate::signal1<const std::string&>& uploadSignal() const override { return mPath; }
  hx::delegate::signal2<const std::string&, hx::ErrorID>& fileTransferFinishedSignal() const override
  {
    return mFinished;
  }
  std::string shown;

private:
  sl::Url mUrl;
  std::string mFingerprint;
  mutable hx::delegate::signal1<const std::string&> mPath;
  mutable hx::delegate::signal2<const std::string&, hx::ErrorID> mFinished;
};

// The real service with the session numbers of the test.
class SessionOs : public ::service::OS_AbstractionServiceImpl {
public:
  hx::threading::LOGON_SESSION_ID currentProcessWindowsSessionId() override { return own; }
  hx::threading::LOGON_SESSION_ID currentConsoleWindowsSessionId() override { return console; }
  long currentProcessId() override { return 4242; }
  std::string userName() const override { return "anna"; }
  hx::threading::LOGON_SESSION_ID own = static_cast<hx::threading::LOGON_SESSION_ID>(5);
  hx::threading::LOGON_SESSION_ID console = static_cast<hx::threading::LOGON_SESSION_ID>(5);
};

// The real service, counting the starts and the root-rights requests; once
// the test grants root rights they succeed (posted, as the real answers are).
class RootRightsExecute : public ::service::ExecuteServiceImpl {
public:
  void runAs(const std::string& applicationPath, const std::string& workingPath, const std::string& commandLine,
             const ::service::SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
             hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE elevation,
             const StartResult& onResult, unsigned timeOutMs) override
  {
    ++starts;
    ExecuteServiceImpl::runAs(applicationPath, workingPath, commandLine, account, session, flags, elevation,
                              onResult, timeOutMs);
  }
  void obtainRootRightsAfterRebootForConsoleSession(const Done& done, const Error& error) override
  {
    ++afterRebootAsks;
    if (!rootRights) return ExecuteServiceImpl::obtainRootRightsAfterRebootForConsoleSession(done, error);
    ::service::postAnswer(done, error, 0);
  }
  void obtainRootRightsForConsoleSession(const Done& done, const Error& error) override
  {
    ++consoleAsks;
    if (!rootRights) return ExecuteServiceImpl::obtainRootRightsForConsoleSession(done, error);
    ::service::postAnswer(done, error, 0);
  }
  // In the program the remote-process instances run the program's own
  // executable, which is what the real service lets itself kill; here they
  // run the stand-in instance, which therefore counts as this program's.
  void terminateProcess(long processId, const Done& done, const Error& error) override
  {
    if (processId <= 0 || ::service::platform::executableOf(processId) != instanceExecutable())
      return ExecuteServiceImpl::terminateProcess(processId, done, error);
    ++kills;
    ::service::postAnswer(done, error, ::kill(static_cast<pid_t>(processId), SIGKILL) == 0 ? 0 : -1);
  }
  static std::string instanceExecutable()
  {
    char resolved[PATH_MAX];
    return ::realpath(PS_TEST_INSTANCE_EXE, resolved) ? std::string(resolved) : std::string();
  }
  bool rootRights = false;
  int kills = 0;
  int starts = 0;
  int afterRebootAsks = 0;
  int consoleAsks = 0;
};

// The platform's service (which answers tirem_NotImplemented) unless the
// test takes the answers itself; it keeps the data callbacks and counts
// the stop calls of the gatherings it returned.
class CountingInfo : public ::service::SystemInfoServerServiceImpl {
public:
  Stop gatherSystemInformation(const boost::function<void(const hx::mem::MemoryAtomList&)>& onData,
                               const boost::function<void(hx::ErrorID)>& onError) override
  {
    data.push_back(onData);
    if (platformAnswers) SystemInfoServerServiceImpl::gatherSystemInformation(onData, onError);
    return [this] { ++stops; };
  }
  bool platformAnswers = true;
  std::vector<boost::function<void(const hx::mem::MemoryAtomList&)>> data;
  int stops = 0;
};

class RecordingCommands : public ::service::platform::CommandRunner {
public:
  RecordingCommands() : mPrevious(::service::platform::setCommandRunner(this)) {}
  ~RecordingCommands() override { ::service::platform::setCommandRunner(mPrevious); }
  int run(const std::vector<std::string>& arguments) override
  {
    std::lock_guard<std::mutex> hold(mMutex);
    mRun.push_back(arguments);
    return 0;
  }
  std::vector<std::vector<std::string>> run() const
  {
    std::lock_guard<std::mutex> hold(mMutex);
    return mRun;
  }

private:
  ::service::platform::CommandRunner* mPrevious;
  mutable std::mutex mMutex;
  std::vector<std::vector<std::string>> mRun;
};

// A log-in session (31 unless the test names another) for the session
// commands of the operating-system service.
class LoggedInSession : public hx::threading::posix::SessionLayer {
public:
  explicit LoggedInSession(std::uint32_t id = 31) : mId(id), mPrevious(hx::threading::posix::setSessionLayer(this)) {}
  ~LoggedInSession() override { hx::threading::posix::setSessionLayer(mPrevious); }
  bool securitySession(SecuritySession& out) override
  {
    out.id = mId;
    out.userLoggedIn = true;
    return true;
  }

private:
  std::uint32_t mId;
  hx::threading::posix::SessionLayer* mPrevious;
};

}  // namespace application::testing
