// The process-execution service: the start options of each start, the
// version found in run's folder, starts without a shell, the waits of
// runAs, the refused administrator start, which processes terminate may
// kill, the restart of the program, the fixed answers, and the five methods
// on a real IPC server in a process that is the service.
#include "FileTesting.h"
#include "LogCapture.h"
#include "io/Path.h"
#include "middleware/common/Addr.h"
#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "os_abstraction/SystemAccount.h"
#include "os_abstraction/unix/ProcessExecutable.h"
#include "process/ExecuteServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/IpcFixture.h"
#include "threading/unix/AdminAuthorizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using service::ExecuteService;
using service::ExecuteServiceImpl;
using service::SystemAccount;
using service::testing::CallRecord;
using Words = std::vector<std::string>;

std::string tmpFolder() { return std::getenv("TMPDIR"); }

// The answers of the starts, which come on pool threads.
struct StartAnswers {
  struct Answer {
    hx::ErrorID result;
    long pid;
  };
  ExecuteService::StartResult callback()
  {
    return [this](hx::ErrorID result, long pid) {
      std::lock_guard<std::mutex> hold(lock);
      list.push_back({result, pid});
    };
  }
  bool waitFor(std::size_t count)
  {
    return sl::testing::waitFor([&] {
      std::lock_guard<std::mutex> hold(lock);
      return list.size() >= count;
    });
  }
  std::vector<Answer> all()
  {
    std::lock_guard<std::mutex> hold(lock);
    return list;
  }
  std::mutex lock;
  std::vector<Answer> list;
};

bool runs(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

void killAndForget(long pid)
{
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// A script that writes its arguments, one a line, to `output`.
std::string recordingScript(const std::string& folder, const std::string& output)
{
  norvale::testing::makeFolder(folder);
  const std::string script = folder + "/record.sh";
  norvale::testing::writeFile(script,
                              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + output +
                                  ".part'\nmv '" + output + ".part' '" + output + "'\n",
                              0755);
  return script;
}

TEST(ExecuteStartOptions, EachStartFillsItsOptions)
{
  const SystemAccount bob("bob", "pw", "CORP");
  const SystemAccount nobody;
  const auto run = ExecuteServiceImpl::runOptions("/opt/app/bin/tool", "-x", hx::threading::CreationFlagsNone);
  EXPECT_EQ(run.mExecutable, "/opt/app/bin/tool");
  EXPECT_EQ(run.mCommandLine, "tool -x");
  EXPECT_EQ(run.mApplicationFlags, hx::threading::CreationFlagsNone);
  EXPECT_EQ(run.mConsoleSession, hx::threading::CurrentSessionId);
  EXPECT_EQ(run.mDesktop, "WinSta0\\Default");
  EXPECT_EQ(run.mWorkingDir, "/opt/app/bin/");
  EXPECT_EQ(run.mUser + run.mDomain + run.mPassword, "");
  EXPECT_EQ(run.mElevationType, hx::threading::ElevationTypeDefault);
  EXPECT_EQ(run.mMatchValue1 + run.mMatchValue2 + run.mMatchValue3, 0u);

  const auto as = ExecuteServiceImpl::runAsOptions("/opt/app/bin/tool", "/work/here/file", "-y", bob,
                                                   hx::threading::SessionId3, hx::threading::CreationFlagsDefault,
                                                   static_cast<hx::threading::VISTA_ELEVATION_TYPE>(3));
  EXPECT_EQ(as.mWorkingDir, "/work/here");
  EXPECT_EQ(as.mConsoleSession, hx::threading::SessionId3);
  EXPECT_EQ(as.mUser, "bob");
  EXPECT_EQ(as.mDomain, "CORP");
  EXPECT_EQ(as.mPassword, "pw");
  EXPECT_EQ(as.mElevationType, 3);
  EXPECT_EQ(as.mDesktop, "WinSta0\\Default");
  const auto asDefault = ExecuteServiceImpl::runAsOptions("/opt/app/bin/tool", "", "", nobody,
                                                          hx::threading::CurrentSessionId,
                                                          hx::threading::CreationFlagsDefault,
                                                          hx::threading::ElevationTypeDefault);
  EXPECT_EQ(asDefault.mWorkingDir, "/opt/app/bin");
  EXPECT_EQ(asDefault.mUser, "LOGON_USER");

  const auto admin = ExecuteServiceImpl::runAsAdminOptions("/opt/app/bin/tool", "-z", bob, hx::threading::SessionId2,
                                                           hx::threading::CreationFlagsNone);
  EXPECT_EQ(admin.mWorkingDir, "/opt/app/bin/");
  EXPECT_EQ(admin.mUser, "bob");
  EXPECT_EQ(admin.mConsoleSession, hx::threading::SessionId2);
  EXPECT_EQ(admin.mElevationType, hx::threading::ElevationTypeDefault);
  EXPECT_EQ(ExecuteServiceImpl::runAsAdminOptions("/a/t", "", nobody, hx::threading::SessionId2,
                                                  hx::threading::CreationFlagsNone)
                .mUser,
            "LOGON_USER");

  const std::string previous = hx::io::Path::mProcessPathWithName;
  hx::io::Path::mProcessPathWithName = "/opt/app/bin/client";
  const auto restart = ExecuteServiceImpl::restartOptions();
  hx::io::Path::mProcessPathWithName = previous;
  EXPECT_EQ(restart.mExecutable, "/opt/app/bin/client");
  EXPECT_EQ(restart.mCommandLine, "client ");
  EXPECT_EQ(restart.mApplicationFlags, hx::threading::CreationFlagsDefault);
  EXPECT_EQ(restart.mConsoleSession, hx::threading::CurrentSessionId);
  EXPECT_EQ(restart.mWorkingDir, "");
  EXPECT_EQ(restart.mUser, "");
}

TEST(ExecuteRunVersion, TheLastPartOfFourNumbersIsTheVersion)
{
  const struct {
    const char* folder;
    const char* version;
  } cases[] = {
      {"/x/1.2.3.4/y", "1.2.3.4"}, {"/x/1.2.3/y", ""},       {"/x/1.2.3.4.5/y", ""},
      {"/x/1.2.3.a/y", ""},        {"", ""},                 {"/x/.../y", "..."},
      {"/x/1.0.0.1/y/2.0.0.2/z", "2.0.0.2"}, {"/x/10.20.30.40", "10.20.30.40"}, {"1.2.3.4/", "1.2.3.4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecuteServiceImpl::versionOf(c.folder), c.version) << c.folder;
}

class ExecuteServiceTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(owner.run([this] {
      registry = std::make_unique<service::ServiceRepository>();
      registry->registerType<service::OS_AbstractionServiceImpl>();
      registry->registerType<ExecuteServiceImpl>([this](service::Service* made) {
        ExecuteServiceImpl::configure(made, privilege);
      });
    }));
  }
  void TearDown() override
  {
    ASSERT_TRUE(owner.run([this] {
      execute.reset();
      registry.reset();
    }));
  }
  ExecuteServiceImpl& service()
  {
    EXPECT_TRUE(owner.run([this] {
      if (!execute) execute = static_cast<ExecuteServiceImpl*>(registry->instance<ExecuteService>().get());
    }));
    return *execute;
  }
  template <class F>
  void onOwner(F fn)
  {
    ASSERT_TRUE(owner.run(fn));
  }

  sl::testing::QueueThread owner{"execute owner"};
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<ExecuteServiceImpl> execute;
  norvale::PrivilegeOfProcess privilege = norvale::STARTED_BY_USER_AS_INTERACTIVE;
  StartAnswers answers;
};

TEST_F(ExecuteServiceTest, RunStartsWithoutAShellAndAnswersOnceWithThePid)
{
  const std::string output = tmpFolder() + "/args.txt";
  const std::string script = recordingScript(tmpFolder() + "/app/1.2.3.4/bin", output);
  ExecuteServiceImpl& execute = service();
  onOwner([&] {
    execute.run(script, "a;b '$(id)' `id` \"two words\" plain", hx::threading::CreationFlagsDefault,
                answers.callback());
  });
  ASSERT_TRUE(answers.waitFor(1));
  ASSERT_TRUE(sl::testing::waitFor([&] { return norvale::testing::entryExists(output); }));
  EXPECT_EQ(norvale::testing::readFile(output), "1.2.3.4\na;b\n$(id)\n`id`\ntwo words\nplain\n");
  const auto got = answers.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].result, hx::NoError);
  EXPECT_GT(got[0].pid, 0);

  // The last version in the folder's path wins.
  const std::string versioned = recordingScript(tmpFolder() + "/app/1.0.0.1/x/2.0.0.7", output + "2");
  onOwner([&] { execute.runAsAdminIfPossible(versioned, "x", answers.callback()); });
  ASSERT_TRUE(answers.waitFor(2));
  ASSERT_TRUE(sl::testing::waitFor([&] { return norvale::testing::entryExists(output + "2"); }));
  EXPECT_EQ(norvale::testing::readFile(output + "2"), "2.0.0.7\nx\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(answers.all().size(), 2u) << "one answer per start";
}

TEST_F(ExecuteServiceTest, RunAsAdminHandsTheWordsOfTheLineWithoutEmptyOnes)
{
  if (::geteuid() != 0) GTEST_SKIP() << "the administrator start runs directly only as root";
  const std::string output = tmpFolder() + "/admin-args.txt";
  const std::string script = recordingScript(tmpFolder() + "/setup", output);
  ExecuteServiceImpl& execute = service();
  // As a setup's start parameters and its arguments are joined: blanks at
  // both ends.
  onOwner([&] {
    execute.runAsAdmin(script, " /CompanyAccountId=F123456789 /InSessionInstall ", SystemAccount(),
                       hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault, answers.callback(),
                       10000);
  });
  ASSERT_TRUE(answers.waitFor(1));
  EXPECT_EQ(answers.all()[0].result, hx::NoError);
  ASSERT_TRUE(sl::testing::waitFor([&] { return norvale::testing::entryExists(output); }));
  EXPECT_EQ(norvale::testing::readFile(output), "/CompanyAccountId=F123456789\n/InSessionInstall\n");
}

TEST_F(ExecuteServiceTest, RunOfAMissingProgramAnswersTheError)
{
  ExecuteServiceImpl& execute = service();
  onOwner([&] { execute.run("/nonexistent/tool", "-x", hx::threading::CreationFlagsDefault, answers.callback()); });
  ASSERT_TRUE(answers.waitFor(1));
  EXPECT_EQ(answers.all()[0].result, hx::hx_CouldNotExecuteProcess);
  EXPECT_EQ(answers.all()[0].pid, -1);
}

TEST_F(ExecuteServiceTest, RunAsWaitsByItsTimeOut)
{
  const struct {
    const char* seconds;
    unsigned timeOut;
    hx::ErrorID result;
    bool stillRuns;
  } cases[] = {
      {"0.05", ExecuteService::cNoTimeOut, hx::NoError, false},
      {"0.05", 0, hx::sl_TimeOut, false},
      {"30", 0, hx::sl_TimeOut, true},
      {"30", 150, hx::sl_TimeOut, true},
      {"0.05", 10000, hx::NoError, false},
  };
  ExecuteServiceImpl& execute = service();
  std::size_t count = 0;
  for (const auto& c : cases) {
    onOwner([&] {
      execute.runAs("/bin/sleep", "", c.seconds, SystemAccount(), hx::threading::CurrentSessionId,
                    hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault, answers.callback(),
                    c.timeOut);
    });
    ASSERT_TRUE(answers.waitFor(++count));
    const auto answer = answers.all().back();
    EXPECT_EQ(answer.result, c.result) << c.seconds << " " << c.timeOut;
    EXPECT_GT(answer.pid, 0);
    if (c.stillRuns) {
      EXPECT_TRUE(runs(answer.pid)) << "a time-out leaves the process running";
      killAndForget(answer.pid);
    } else if (c.result == hx::NoError) {
      EXPECT_FALSE(runs(answer.pid) && ::waitpid(static_cast<pid_t>(answer.pid), nullptr, WNOHANG) == 0);
    }
  }
}

class RefusingAuthorizer : public hx::threading::posix::AdminAuthorizer {
public:
  std::unique_ptr<hx::threading::posix::AdminAuthorization> authorize(
      const hx::threading::posix::AuthorizationRequest&) override
  {
    ++asked;
    return nullptr;
  }
  std::atomic<int> asked{0};
};

TEST_F(ExecuteServiceTest, ARefusedAdministratorStartAnswersTheError)
{
  RefusingAuthorizer refusing;
  hx::threading::posix::AdminAuthorizer* previous = hx::threading::posix::setAdminAuthorizer(&refusing);
  ExecuteServiceImpl& execute = service();
  onOwner([&] {
    execute.runAsAdmin("/bin/true", "", SystemAccount(), hx::threading::CurrentSessionId,
                       hx::threading::CreationFlagsDefault, answers.callback(), 0);
  });
  const bool answered = answers.waitFor(1);
  hx::threading::posix::setAdminAuthorizer(previous);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answers.all()[0].result, hx::hx_CouldNotExecuteProcess);
  EXPECT_EQ(answers.all()[0].pid, -1);
  EXPECT_EQ(refusing.asked.load(), 1);
}

// A child of the test process, the same executable: the one kind of process
// terminate may kill.
pid_t forkIdleChild()
{
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  return pid;
}

// A child running another program.
pid_t spawnSleep()
{
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

TEST_F(ExecuteServiceTest, TerminateKillsOnlyProcessesOfThisProgram)
{
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const pid_t other = spawnSleep();
  ASSERT_GT(other, 0);
  // Wait until the child runs the other program.
  ASSERT_TRUE(sl::testing::waitFor([&] {
    char link[256] = {};
    return ::readlink(("/proc/" + std::to_string(other) + "/exe").c_str(), link, sizeof link - 1) > 0 &&
           std::string(link) != service::platform::ownExecutable();
  }));
  const pid_t own = forkIdleChild();
  ASSERT_GT(own, 0);

  const struct {
    long pid;
    bool succeeds;
  } cases[] = {{-1, false}, {0, false}, {-static_cast<long>(::getpgrp()), false}, {gone, false},
               {other, false}, {own, true}};
  ExecuteServiceImpl& execute = service();
  CallRecord record;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string tag = std::to_string(cases[i].pid);
    onOwner([&] {
      execute.terminateProcess(cases[i].pid, [&record, tag] { record.onResult(tag)("done"); }, record.onError(tag));
      EXPECT_EQ(record.size(), i) << "answered inside the call";
    });
    ASSERT_TRUE(sl::testing::waitFor([&] { return record.size() > i; }));
    const auto event = record.events()[i];
    EXPECT_EQ(event.ok, cases[i].succeeds) << tag;
    if (!cases[i].succeeds) {
      EXPECT_EQ(event.error, static_cast<hx::ErrorID>(-1)) << tag;
    }
  }
  EXPECT_TRUE(runs(other)) << "another program's child got no signal";
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(own, &status, 0), own);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(ExecuteServiceTest, RestartMyselfStartsTheProgramAgainAndGoesOn)
{
  const std::string output = tmpFolder() + "/restarted";
  const std::string program = tmpFolder() + "/client";
  norvale::testing::writeFile(program, "#!/bin/sh\necho started >> '" + output + "'\n", 0755);
  const std::string previous = hx::io::Path::mProcessPathWithName;
  hx::io::Path::mProcessPathWithName = program;
  ExecuteServiceImpl& execute = service();
  hx::ErrorID first = hx::hx_UnknownOsError;
  hx::ErrorID second = hx::hx_UnknownOsError;
  onOwner([&] {
    first = execute.restartMyself();
    second = execute.restartMyself();
  });
  norvale::testing::LogCapture log;
  hx::io::Path::mProcessPathWithName = tmpFolder() + "/missing";
  hx::ErrorID missing = hx::NoError;
  onOwner([&] { missing = execute.restartMyself(); });
  hx::io::Path::mProcessPathWithName = previous;
  EXPECT_EQ(first, hx::NoError);
  EXPECT_EQ(second, hx::NoError);
  ASSERT_TRUE(sl::testing::waitFor([&] {
    return norvale::testing::entryExists(output) && norvale::testing::readFile(output) == "started\nstarted\n";
  }));
  EXPECT_EQ(missing, hx::hx_CouldNotExecuteProcess);
  EXPECT_EQ(log.linesWith("restartMyself failed due to hx_CouldNotExecuteProcess").size(), 1u);
}

TEST_F(ExecuteServiceTest, RootRightsAreNotAvailableHere)
{
  ExecuteServiceImpl& execute = service();
  norvale::testing::LogCapture log;
  std::vector<StartAnswers::Answer> inside;
  onOwner([&] {
    execute.obtainRootRightsForCurrentSession(SystemAccount("bob", "pw", ""), 1000,
                                              [&](hx::ErrorID result, long pid) { inside.push_back({result, pid}); });
  });
  ASSERT_EQ(inside.size(), 1u) << "answered inside the call";
  EXPECT_EQ(inside[0].result, hx::tirem_NotImplemented);
  EXPECT_EQ(inside[0].pid, -1);
  EXPECT_EQ(log.linesWith("[obtainRootRights] executablePath: '" + service::platform::ownExecutable() +
                          "' and commandLine: '--StartMode AsLiftRightsForClient'")
                .size(),
            1u);

  using Op = std::function<void(const ExecuteService::Done&, const ExecuteService::Error&)>;
  const std::vector<Op> operations = {
      [&](auto d, auto e) { execute.obtainRootRightsAfterRebootForConsoleSession(d, e); },
      [&](auto d, auto e) { execute.disableObtainRootRightsAfterReboot(d, e); },
      [&](auto d, auto e) { execute.obtainRootRightsForSession(hx::threading::SessionId1, d, e); },
      [&](auto d, auto e) { execute.obtainRootRightsForConsoleSession(d, e); },
      [&](auto d, auto e) { execute.obtainRootRightsForAllSessions(d, e); },
      [&](auto d, auto e) { execute.stopObtainRootRights(d, e); },
  };
  CallRecord record;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    onOwner([&] {
      operations[i]([&record] { record.onResult("done")(""); }, record.onError(std::to_string(i)));
      EXPECT_EQ(record.size(), i);
    });
    ASSERT_TRUE(sl::testing::waitFor([&] { return record.size() > i; }));
    EXPECT_FALSE(record.events()[i].ok);
    EXPECT_EQ(record.events()[i].error, hx::tirem_NotImplemented);
  }
  EXPECT_FALSE(execute.isManagingAnyChild());
  EXPECT_EQ(execute.enableExecutePossibilites(), 0);
  EXPECT_EQ(execute.disableExecutePossibilites(), 0);
  EXPECT_FALSE(execute.isService());
  EXPECT_FALSE(execute.shouldRunProcessAsAdmin());
}

TEST(ExecuteRemoteHost, OnlyTheServiceStartedProcessesActForTheRemoteHost)
{
  ExecuteServiceImpl unconfigured;
  EXPECT_FALSE(unconfigured.actOnBehalfOfRemoteHost());
  for (int value = 0; value <= 6; ++value) {
    ExecuteServiceImpl execute;
    ExecuteServiceImpl::configure(&execute, static_cast<norvale::PrivilegeOfProcess>(value));
    EXPECT_EQ(execute.actOnBehalfOfRemoteHost(), value == 2 || value == 3) << value;
  }
}

// ---- IPC -------------------------------------------------------------------------

class ServiceRoleOs : public service::OS_AbstractionServiceImpl {
public:
  bool isService() const override { return true; }
};

class ExecuteServiceIpcTest : public service::testing::IpcFixture {
protected:
  void TearDown() override
  {
    onOwner([this] {
      endpoints.clear();
      registry.reset();
    });
    IpcFixture::TearDown();
  }
  std::unique_ptr<service::ServiceRepository> registry;
};

TEST_F(ExecuteServiceIpcTest, TheServiceProcessAnswersTheFiveMethods)
{
  SmartPtr<service::IPC_ServerService> server;
  onOwner([&] {
    registry = std::make_unique<service::ServiceRepository>();
    registry->registerType<ServiceRoleOs>();
    registry->registerType<service::IPC_ServerService>();
    registry->registerType<ExecuteServiceImpl>(
        [](service::Service* made) { ExecuteServiceImpl::configure(made, norvale::STARTED_AS_SERVICE); });
    server = registry->instance<service::IPC_ServerService>();
    server->listen([] { return std::string("execute-test"); }, false);
    registry->instance<ExecuteService>();
  });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return server->listenAddr().getPortAsInt() > 0; }); }));
  const std::string url = on([&] { return server->listenAddr().toString(); });
  const std::string token = on([&] { return server->listenToken(); });
  const SmartPtr<Endpoint> client = connectEndpoint(url, token);
  ASSERT_TRUE(connected(client));

  const pid_t own = forkIdleChild();
  ASSERT_GT(own, 0);
  const struct {
    const char* method;
    std::string params;
    bool ok;
    hx::ErrorID error;
  } cases[] = {
      {service::cObtainRootRightsOnceAfterRebootForConsoleSession, "[]", false, hx::tirem_NotImplemented},
      {service::cObtainRootRightsForConsoleSession, "[]", false, hx::tirem_NotImplemented},
      {service::cObtainRootRightsForAllSessions, "[]", false, hx::tirem_NotImplemented},
      {service::cStopObtainRootRights, "[]", false, hx::tirem_NotImplemented},
      {service::cTerminateProcess, "[-1]", false, static_cast<hx::ErrorID>(-1)},
      {service::cTerminateProcess, "[" + std::to_string(own) + "]", true, hx::NoError},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string tag = cases[i].method;
    onOwner([&] {
      client->rpc(service::middleware::Addr(cases[i].method), cases[i].params, record.onResult(tag),
                  record.onError(tag));
    });
    ASSERT_TRUE(waitForEvents(i + 1)) << tag;
    const auto event = record.events()[i];
    EXPECT_EQ(event.ok, cases[i].ok) << tag << " " << event.error;
    if (cases[i].ok)
      EXPECT_EQ(event.result, "[]");
    else
      EXPECT_EQ(event.error, cases[i].error) << tag;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(own, &status, 0), own);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(ExecuteServiceIpcTest, AnotherProcessSendsToTheServiceAndFindsNoConnection)
{
  SmartPtr<ExecuteServiceImpl> execute;
  onOwner([&] {
    registry = std::make_unique<service::ServiceRepository>();
    registry->registerType<service::OS_AbstractionServiceImpl>();
    registry->registerType<service::IPC_ClientService>();
    registry->registerType<ExecuteServiceImpl>();
    execute = static_cast<ExecuteServiceImpl*>(registry->instance<ExecuteService>().get());
    execute->tryExecuteRemote(service::cTerminateProcess, sl::Args(4242L), [this] { record.onResult("sent")(""); },
                              record.onError("sent"));
    EXPECT_EQ(record.size(), 0u);
  });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_FALSE(record.events()[0].ok);
  EXPECT_EQ(record.events()[0].error, hx::sl_NotConnectedToServer);
  onOwner([&] { execute.reset(); });
}

}  // namespace
