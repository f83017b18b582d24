// The ten remote functions of the owner's log-on session resource, called
// as the RPC receiver delivers them (parameter text and caller), with the
// real execute and operating-system services behind them; system commands
// are recorded, never run.
#include "computer/support/ResourceWorld.h"
#include "domainmodel/computer/ExecutableOptions.h"
#include "presentation/ArgCoder.h"
#include "remote_process/PsEndpoint.h"
#include "startup/ProductInfo.h"
#include "support/LogCapture.h"
#include "support/TransportTesting.h"
// Qt's application headers last: their keyword macros would rename emit.
#include "remote_process/support/PsInstanceNames.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace application::testing;
using application::dm::ExecutableOptions;

// What one call answered.
struct CallAnswer {
  std::vector<std::string> results;
  std::vector<hx::ErrorID> errors;
  int calls() const { return static_cast<int>(results.size() + errors.size()); }
};

class SessionActions : public ::testing::Test {
protected:
  // Delivers the call as the receiver does; the answer is recorded.
  CallAnswer& call(const std::string& name, const std::string& params, const std::string& caller = "E")
  {
    answers.emplace_back();
    CallAnswer& answer = answers.back();
    world.rpc->rcv()->invoke(std::string(ResourceWorld::cIdentity) + "::" + name, caller, params,
                             [&answer](const std::string& text) { answer.results.push_back(text); },
                             [&answer](hx::ErrorID code) { answer.errors.push_back(code); });
    return answer;
  }
  // Runs the queue until the answer came (pool threads answer "runAs").
  void settle(const CallAnswer& answer)
  {
    ASSERT_TRUE(sl::testing::waitFor([&] {
      world.main.drain();
      return answer.calls() > 0;
    }));
    world.main.drain();
  }
  static std::string runAsParams(const std::string& executable, unsigned waitMs)
  {
    ExecutableOptions options;
    options.executable = executable;
    return sl::Args(options, waitMs);
  }

  RecordingCommands commands;
  ResourceWorld world;
  SmartPtr<application::dm::WindowsSessionResourceImpl> owner = world.owner();
  std::deque<CallAnswer> answers;
};

TEST_F(SessionActions, RunAsAnswersThePidTheTimeOutOrTheStartError)
{
  CallAnswer& done = call("runAs", runAsParams("/bin/true", 0xFFFFFFFFu));
  settle(done);
  ASSERT_EQ(done.results.size(), 1u) << (done.errors.empty() ? 0 : done.errors[0]);
  const boost::json::value pid = boost::json::parse(done.results[0]);
  ASSERT_TRUE(pid.is_array());
  ASSERT_EQ(pid.as_array().size(), 1u);
  EXPECT_GT(pid.as_array()[0].to_number<long>(), 0);

  ExecutableOptions sleeper;
  sleeper.executable = "/bin/sleep";
  sleeper.arguments = "5";
  CallAnswer& slow = call("runAs", sl::Args(sleeper, 50u));
  settle(slow);
  EXPECT_EQ(slow.errors, (std::vector<hx::ErrorID>{hx::sl_TimeOut}));

  CallAnswer& missing = call("runAs", runAsParams("/no/such/program", 0xFFFFFFFFu));
  settle(missing);
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_NE(missing.errors[0], hx::NoError);
  EXPECT_TRUE(missing.results.empty());
}

TEST_F(SessionActions, CtrlAltDelOutsideTheConsoleIsRefusedAfterTheCallReturned)
{
  world.os->console = static_cast<hx::threading::LOGON_SESSION_ID>(9);
  CallAnswer& refused = call("ctrlAltDel", "[]");
  EXPECT_EQ(refused.calls(), 0) << "answered inside the call";
  world.main.drain();
  EXPECT_EQ(refused.errors, (std::vector<hx::ErrorID>{hx::sl_WrongState}));
  world.os->console = world.os->own;
  CallAnswer& inConsole = call("ctrlAltDel", "[]");
  world.main.drain();
  EXPECT_EQ(inConsole.errors, (std::vector<hx::ErrorID>{hx::tirem_NotImplemented}));
}

TEST_F(SessionActions, RebootForTheRemoteHostRunsAtOnceWithItsTextAndNumber)
{
  world.privilege(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
  CallAnswer& reboot = call("reboot", sl::Args(std::string("Wartung"), 30u));
  EXPECT_EQ(commands.run(), (std::vector<std::vector<std::string>>{{"systemctl", "reboot"}}))
      << "recorded inside the call";
  EXPECT_EQ(reboot.results, (std::vector<std::string>{"[]"}));
  EXPECT_EQ(world.execute->afterRebootAsks, 0);
}

TEST_F(SessionActions, RebootOtherwiseAsksForRootRightsFirstAndStopsWhenTheyFail)
{
  world.privilege(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  CallAnswer& failing = call("reboot", sl::Args(std::string("x"), 0u));
  world.main.drain();
  EXPECT_EQ(world.execute->afterRebootAsks, 1);
  EXPECT_EQ(failing.errors, (std::vector<hx::ErrorID>{hx::tirem_NotImplemented}));
  EXPECT_TRUE(commands.run().empty());

  world.execute->rootRights = true;
  CallAnswer& granted = call("reboot", sl::Args(std::string("x"), 0u));
  EXPECT_TRUE(commands.run().empty()) << "the reboot waits for the rights";
  world.main.drain();
  EXPECT_EQ(commands.run(), (std::vector<std::vector<std::string>>{{"systemctl", "reboot"}}));
  EXPECT_EQ(granted.results, (std::vector<std::string>{"[]"}));

  world.os->console = static_cast<hx::threading::LOGON_SESSION_ID>(9);
  CallAnswer& outside = call("reboot", sl::Args(std::string("x"), 0u));
  world.main.drain();
  EXPECT_EQ(outside.errors, (std::vector<hx::ErrorID>{hx::sl_WrongState}));
  EXPECT_EQ(world.execute->afterRebootAsks, 2);
}

TEST_F(SessionActions, LogoffAnswersAnEmptyArray)
{
  // Log-out acts on this log-in session, which a test run may not have.
  LoggedInSession session;
  world.privilege(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
  CallAnswer& logoff = call("logoff", "[]");
  world.main.drain();
  EXPECT_EQ(logoff.results, (std::vector<std::string>{"[]"}));
  EXPECT_EQ(commands.run(), (std::vector<std::vector<std::string>>{{"loginctl", "terminate-session", "31"}}));
}

TEST_F(SessionActions, TheUnavailableStepsAnswerNotImplemented)
{
  for (const char* name : {"enableZUD_afterReboot", "enableZUD_forConsole", "gatherSystemInformation"}) {
    CallAnswer& answer = call(name, "[]");
    EXPECT_EQ(answer.calls(), 0) << name << " answered inside the call";
    world.main.drain();
    EXPECT_EQ(answer.errors, (std::vector<hx::ErrorID>{hx::tirem_NotImplemented})) << name;
    EXPECT_TRUE(answer.results.empty()) << name;
  }
}

TEST_F(SessionActions, GatheringsKeepTheirStopCallsUntilShutdown)
{
  world.info->platformAnswers = false;
  for (int i = 0; i < 3; ++i) call("gatherSystemInformation", "[]");
  EXPECT_EQ(owner->runningGatherings(), 3u);
  hx::mem::MemoryAtomList bytes;
  world.info->data[0](bytes);
  CallAnswer& first = answers[0];
  world.main.drain();
  ASSERT_EQ(first.results.size(), 1u);
  EXPECT_EQ(first.errors, (std::vector<hx::ErrorID>{hx::NoError})) << "the result, then NoError";
  EXPECT_EQ(world.info->stops, 0);
  owner->onShutdownBegin();
  EXPECT_EQ(world.info->stops, 3);
  EXPECT_EQ(owner->runningGatherings(), 0u);
}

TEST_F(SessionActions, ThePathFunctionsExpandAndMapThroughTheSftpServer)
{
  const std::string tools = tirem::ProductInfo::getToolsRoot();
  world.sftp->shown = tools + "/";
  CallAnswer& expanded = call("resolvePath", sl::Args(std::string("%tool_directory%/a.txt")));
  EXPECT_EQ(expanded.results, (std::vector<std::string>{sl::Args(tools + "/a.txt")})) << "answered inside the call";
  CallAnswer& shown = call("resolvePathToFTP_Conform", sl::Args(std::string("%tool_directory%/a.txt")));
  EXPECT_EQ(shown.results, (std::vector<std::string>{"[\"/share/a.txt\"]"}));
  CallAnswer& hidden = call("resolvePathToFTP_Conform", sl::Args(std::string("/etc/passwd")));
  EXPECT_EQ(hidden.results, (std::vector<std::string>{"[\"\"]"}));
  EXPECT_TRUE(expanded.errors.empty() && shown.errors.empty() && hidden.errors.empty());
}

TEST_F(SessionActions, AnUnknownNameIsAnsweredUnknownMethod)
{
  CallAnswer& unknown = call("format", "[]");
  EXPECT_EQ(unknown.errors, (std::vector<hx::ErrorID>{hx::sl_UnknownMethod}));
}

}  // namespace

namespace {

TEST_F(SessionActions, NoLogLineShowsTheAccountOrTheHelpersPasswords)
{
  norvale::testing::LogCapture log;
  world.vnc->set("vnc://:vnc-secret-1@127.0.0.1:5901", "vnc://:vnc-secret-1@relay.example:40001");
  world.sftp->set("http://anna:sftp-secret-2@relay.example:2222", "fp");
  world.main.drain();
  ExecutableOptions options;
  options.executable = "/bin/true";
  options.account = service::SystemAccount("anna", "account-secret-3", "LAN");
  CallAnswer& started = call("runAs", sl::Args(options, 0xFFFFFFFFu));
  settle(started);
  // A parameter text that does not decode, holding the password.
  CallAnswer& broken = call("runAs", R"([["/bin/true","","",1,"anna","LAN","account-secret-3"]])");
  world.main.drain();
  const auto copy = world.copy();
  copy->fromJsonString(owner->asJsonString().substr(0, 200), "1.5");
  EXPECT_FALSE(log.lines().empty()) << "the capture sees the resource's lines";
  for (const auto& line : log.lines())
    for (const char* secret : {"vnc-secret-1", "sftp-secret-2", "account-secret-3"})
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  EXPECT_EQ(broken.errors, (std::vector<hx::ErrorID>{hx::sl_DataContentError}));
}

}  // namespace

namespace {

// The process server here has no execute service to start its instance
// with: the attached start answers that error, not a UID for a process
// that never comes.
TEST_F(SessionActions, RunAsAttachedAnswersTheProcessServersStartError)
{
  application::dm::ExecutableOptionsEx options;
  options.executable = "/bin/cat";
  const application::dm::AttachOptions attach(service::IfParentFinishes,
                                              application::dm::CompanyAccountIdentity("ACME"), {{"k", "v"}});
  CallAnswer& attached = call("runAsAttached", sl::Args(options, attach));
  EXPECT_EQ(attached.calls(), 0) << "answered inside the call";
  world.main.drain();
  EXPECT_EQ(attached.errors, (std::vector<hx::ErrorID>{hx::hx_CouldNotExecuteProcess}));
  EXPECT_TRUE(attached.results.empty());
  EXPECT_TRUE(world.ps->getPsConst().empty());
}

// With the registry's own process server the attached start answers once
// the server knows whether its instance started: the UID when it did, the
// start error when the instance cannot start, and never a UID for it. An
// instance that runs but cannot start its command is answered with its UID
// too: the process is listed under it, and its state, read through a
// client end as the caller reads it, names the failed start.
TEST(SessionActionsAttached, RunAsAttachedAnswersTheUidOfAStartedInstanceOrItsStartError)
{
  // The instance keeps its access token in the user's settings under its
  // own names: the client end reads it there.
  const service::testing::InstanceNames names;
  ResourceWorld world(true, ResourceWorld::RealProcessServer);
  const auto owner = world.owner();
  const auto settled = [&world](const std::function<bool()>& done) {
    return sl::testing::waitFor([&] {
      world.main.drain();
      return done();
    });
  };
  struct Case {
    const char* wrapper;
    const char* command;
    service::PsFinishMode finish;
    bool started;
  };
  // The instances end with their command, or, for the command that never
  // runs, with this test program at the latest, so nothing outlives it.
  const Case cases[] = {
      {PS_TEST_INSTANCE_EXE, "/bin/true", service::IfCmdFinishes, true},
      {"/no/such/wrapper", "/bin/true", service::IfCmdFinishes, false},
      {PS_TEST_INSTANCE_EXE, "/no/such/command", service::IfParentAndCmdFinishes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wrapper) + " " + c.command);
    world.ps->setAppWrapper(c.wrapper);
    application::dm::ExecutableOptionsEx options;
    options.executable = c.command;
    const application::dm::AttachOptions attach(c.finish, application::dm::CompanyAccountIdentity("ACME"), {});
    std::vector<std::string> results;
    std::vector<hx::ErrorID> errors;
    world.rpc->rcv()->invoke(std::string(ResourceWorld::cIdentity) + "::runAsAttached", "E",
                             sl::Args(options, attach), [&](const std::string& text) { results.push_back(text); },
                             [&](hx::ErrorID code) { errors.push_back(code); });
    EXPECT_TRUE(results.empty() && errors.empty()) << "answered inside the call";
    ASSERT_TRUE(settled([&] { return results.size() + errors.size() > 0; }));
    if (!c.started) {
      EXPECT_TRUE(results.empty()) << "a UID for an instance that never started";
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0], hx::NoError);
      continue;
    }
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? 0 : errors[0]);
    ASSERT_EQ(results.size(), 1u);
    const boost::json::value uid = boost::json::parse(results[0]);
    ASSERT_TRUE(uid.is_array() && uid.as_array().size() == 1 && uid.as_array()[0].is_string()) << results[0];
    const std::string id(uid.as_array()[0].as_string());
    EXPECT_FALSE(id.empty()) << results[0];
    if (std::string(c.command) != "/no/such/command") continue;

    // The process is listed under the UID answered, with the command it
    // could not start (the test scans rather than waits for the change
    // counter's periodic check).
    ASSERT_TRUE(settled([&] {
      world.ps->scanRunningProcesses();
      return world.ps->has(id);
    }));
    const service::PsInfo record = world.ps->get(id).first;
    EXPECT_EQ(record.mPath, c.command);
    ASSERT_FALSE(record.mLocalUrl.getPassphrase().empty()) << "listed without the instance's token";

    const boost::shared_ptr<service::PsEndpoint> process =
        service::PsEndpoint::createAndConnect(&world.services, id, record.mLocalUrl);
    EXPECT_TRUE(settled([&] { return process->remoteStateIsInitialized(); }))
        << "connection state " << process->lastConnectionState();
    EXPECT_EQ(process->error(), hx::hx_CouldNotExecuteProcess);
    EXPECT_EQ(process->state(), QProcess::NotRunning);

    // Ended through the process server, the instance leaves the list.
    world.ps->terminate(record);
    EXPECT_TRUE(settled([&] {
      world.ps->scanRunningProcesses();
      return !world.ps->has(id);
    }));
    EXPECT_EQ(world.execute->kills, 1);
  }
}

}  // namespace
