// The VNC server service with the stand-in helper started through the
// real watchrun and a scripted port redirection: its start failures, the
// forwarding it asks for, the helper's end, and its shutdown. The port
// search takes 6000 to 6499, so these cases run in a network namespace of
// their own (service_layer.netns.VncServerService).
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"

#include "LogCapture.h"
#include "SshdFixture.h"
#include "log/LogLevels.h"
#include "remoteAccess/support/VncHelperTree.h"
#include "remoteAccess/vnc/unix/VncProcess.h"
#include "support/RedirectedServiceFixture.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::VncServerServiceImpl;
using service::testing::VncHelperTree;
using sl::testing::RawSocket;
using sl::testing::waitFor;
using namespace std::chrono_literals;

// A URL as the test compares it: "" for the empty one.
std::string urlText(const sl::Url& url) { return url.equals(sl::Url()) ? std::string() : url.toString(); }

// What the service shows, read on its thread.
struct Snapshot {
  bool listening = false;
  bool running = false;
  bool alive = false;
  hx::ErrorID lastError = hx::NoError;
  std::string localUrl;
  std::string localPassphrase;
  std::string serverUrl;
  std::string serverPassphrase;
  int changes = 0;
  std::size_t requests = 0;
};

class VncServerServiceTest
    : public service::testing::RedirectedServiceFixture<VncServerServiceImpl, service::VncServerService> {
public:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "searches the ports 6000-6499: runs in the ctest entry service_layer.netns.VncServerService";
    VncServerServiceImpl::setTimings(3000, 2000, 50);
    hx::threading::ManagedProcessBase::setKillGracePeriod(300);
  }
  void TearDown() override
  {
    RedirectedServiceFixture::TearDown();
    VncServerServiceImpl::setTimings(VncServerServiceImpl::cListenDeadlineMs, VncServerServiceImpl::cStopWaitMs,
                                     VncServerServiceImpl::cLivenessPollMs);
    hx::threading::ManagedProcessBase::setKillGracePeriod(0);
  }

  void start(bool working = false) { startService(working); }
  Snapshot snapshot()
  {
    Snapshot s;
    EXPECT_TRUE(owner.run([&] {
      s.listening = service->isListening();
      s.running = service->isRunning();
      s.alive = service->isAlive();
      s.lastError = service->lastError();
      s.localUrl = urlText(service->localUrl());
      s.localPassphrase = service->localUrl().getPassphrase();
      s.serverUrl = urlText(service->serverUrl());
      s.serverPassphrase = service->serverUrl().getPassphrase();
      s.changes = changes.count;
      s.requests = redirection->requests.size();
    }));
    return s;
  }
  bool waitUntil(const std::function<bool(const Snapshot&)>& done, std::chrono::milliseconds limit = 10s)
  {
    return waitFor([&] { return done(snapshot()); }, limit);
  }
  bool waitListening() { return waitUntil([](const Snapshot& s) { return s.listening; }); }
  void succeed(std::size_t i, unsigned port = 40000) { RedirectedServiceFixture::succeed(i, "192.0.2.10", port); }
};

struct VncStartFailure {
  const char* name;
  bool withHelper;
  const char* mode;
  unsigned deadlineMs;
  // Before the service starts, and while it waits (with the tree).
  std::function<void(VncHelperTree&, std::vector<RawSocket>&)> before;
  std::function<void(VncHelperTree&, std::vector<RawSocket>&)> during;
  hx::ErrorID error;
  const char* logLine;
  bool helperStarts;
};
// Rows print as their names.
void PrintTo(const VncStartFailure& row, std::ostream* os) { *os << row.name; }

class VncServerStartFailures : public VncServerServiceTest, public ::testing::WithParamInterface<VncStartFailure> {};

const VncStartFailure kFailureCases[] = {
    {"MissingExecutable", false, "listen", 3000, nullptr, nullptr, hx::hx_ProcessDoesNotExists, " does not exist",
     false},
    {"EveryPortTaken", true, "listen", 3000,
     [](VncHelperTree&, std::vector<RawSocket>& held) {
       for (int port = VncServerServiceImpl::cFirstPort; port < VncServerServiceImpl::cEndPort; ++port)
         held.push_back(RawSocket::listenOn(static_cast<unsigned short>(port)));
     },
     nullptr, hx::sl_AddrInUse, "No free port to listen to", false},
    {"StartError", true, "listen", 3000,
     [](VncHelperTree&, std::vector<RawSocket>&) {
       // No supervisor where it is looked for.
       hx::threading::ManagedProcessBase::setWatchrunFolder(norvale::testing::testFolder() + "/app/");
     },
     nullptr, hx::hx_CouldNotExecuteProcess, "Could not execute process", false},
    {"HelperExitsAtOnce", true, "exit", 20000, nullptr, nullptr, hx::hx_ProcessDoesNotExists,
     "ended before it listened", true},
    // Long enough for a loaded machine to start the helper, which records
    // its pid first.
    {"HelperNeverListens", true, "never", 2500, nullptr, nullptr, hx::sl_TimeOut, "did not listen", true},
    // A long deadline, so that a loaded machine's slow helper start is never
    // taken for an end seen only at the deadline.
    {"AForeignListenerTakesThePort", true, "late", 20000, nullptr,
     [](VncHelperTree& tree, std::vector<RawSocket>& held) {
       ASSERT_TRUE(tree.waitForRecord("arg", 4));
       const int port = std::stoi(tree.recorded("arg").at(3));
       held.push_back(RawSocket::listenOn(static_cast<unsigned short>(port)));
       ASSERT_TRUE(held.back().valid());
       tree.openGate();
     },
     hx::hx_ProcessDoesNotExists, "ended before it listened", true},
};

INSTANTIATE_TEST_SUITE_P(Table, VncServerStartFailures, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<VncStartFailure>& info) { return info.param.name; });

TEST_P(VncServerStartFailures, LogKeepTheErrorNotifyOnceAndLeaveNothing)
{
  const VncStartFailure& row = GetParam();
  VncHelperTree tree(row.withHelper, row.mode);
  VncServerServiceImpl::setTimings(row.deadlineMs, 2000, 50);
  std::vector<RawSocket> held;
  if (row.before) row.before(tree, held);
  norvale::testing::LogCapture log;
  const auto began = std::chrono::steady_clock::now();
  start(true);
  if (row.during) row.during(tree, held);
  ASSERT_TRUE(waitUntil([](const Snapshot& s) { return s.lastError != hx::NoError; }));
  const auto took = std::chrono::steady_clock::now() - began;
  std::this_thread::sleep_for(100ms);
  const Snapshot s = snapshot();
  EXPECT_EQ(s.lastError, row.error);
  EXPECT_EQ(s.changes, 1);
  EXPECT_FALSE(s.listening);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.localUrl, "");
  EXPECT_EQ(s.serverUrl, "");
  EXPECT_EQ(s.requests, 0u) << "a forwarding was asked for a helper that never listened";
  bool logged = false;
  for (const auto& line : log.linesWith(row.logLine)) logged = logged || line.level == hx::LogError;
  EXPECT_TRUE(logged) << row.logLine;
  if (row.error == hx::hx_ProcessDoesNotExists && row.helperStarts) {
    EXPECT_LT(took, std::chrono::milliseconds(row.deadlineMs / 2)) << "the end was only seen at the deadline";
  }
  if (row.helperStarts) {
    ASSERT_TRUE(tree.waitForRecord("pid"));
    EXPECT_TRUE(service::testing::waitForProcessEnd(tree.recordedPid("pid"))) << "the helper stayed behind";
  } else {
    EXPECT_TRUE(tree.recorded("pid").empty()) << "a helper was started";
  }
  if (std::string(row.name) == "MissingExecutable") {
    EXPECT_FALSE(log.linesWith("Process " + tree.helperPath + " does not exist").empty());
  }
}

struct RedirectionCase {
  const char* name;
  // The redirection's state at the start, and its changes before the
  // helper listens (which then listens late).
  bool workingFirst;
  std::vector<bool> before;
  std::function<void(VncServerServiceTest&)> steps;
  std::size_t requests;
  bool running;
  hx::ErrorID lastError;
  // Notifications after the one for listening.
  int changes;
};
// Rows print as their names.
void PrintTo(const RedirectionCase& row, std::ostream* os) { *os << row.name; }


class VncServerRedirection : public VncServerServiceTest, public ::testing::WithParamInterface<RedirectionCase> {};

const RedirectionCase kRedirectionCases[] = {
    {"WorkingAtListeningAsksAtOnce", true, {}, [](VncServerServiceTest&) {}, 1, false, hx::NoError, 0},
    {"ChangesBeforeListeningAskNothing", false, {true, false}, [](VncServerServiceTest&) {}, 0, false, hx::NoError,
     0},
    // Had the change been remembered, listening would find "working before"
    // and ask nothing.
    {"AChangeBeforeListeningIsNotRemembered", false, {true}, [](VncServerServiceTest&) {}, 1, false, hx::NoError, 0},
    {"WorkingAfterListeningAsks", false, {},
     [](VncServerServiceTest& t) { t.setWorking(true); }, 1, false, hx::NoError, 0},
    {"SuccessRunsWithTheServersUrl", true, {},
     [](VncServerServiceTest& t) { t.succeed(0); }, 1, true, hx::NoError, 1},
    {"ARepeatedSuccessIsSilent", true, {},
     [](VncServerServiceTest& t) {
       auto& r = t;
       r.succeed(0);
       r.succeed(0);
     },
     1, true, hx::NoError, 1},
    {"StoppingClearsTheUrlAndWorkingAgainAsksAgain", true, {},
     [](VncServerServiceTest& t) {
       auto& r = t;
       r.succeed(0);
       r.setWorking(false);
       r.setWorking(true);
     },
     2, false, hx::NoError, 2},
    {"AfterAFailureNoRequestUntilWorkingAgain", true, {},
     [](VncServerServiceTest& t) {
       auto& r = t;
       r.fail(0, hx::sl_WrongState);
       r.setWorking(true);
     },
     1, false, hx::sl_WrongState, 1},
    {"AfterAFailureStopAndWorkAskAgain", true, {},
     [](VncServerServiceTest& t) {
       auto& r = t;
       r.fail(0, hx::sl_WrongState);
       r.setWorking(false);
       r.setWorking(true);
       r.succeed(1, 40001);
     },
     2, true, hx::NoError, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, VncServerRedirection, ::testing::ValuesIn(kRedirectionCases),
                         [](const ::testing::TestParamInfo<RedirectionCase>& info) { return info.param.name; });

TEST_P(VncServerRedirection, FollowsThePortRedirection)
{
  const RedirectionCase& row = GetParam();
  const char* mode = row.before.empty() ? "listen" : "late";
  VncHelperTree tree(true, mode);
  start(row.workingFirst);
  for (const bool working : row.before) setWorking(working);
  if (!row.before.empty()) {
    const Snapshot early = snapshot();
    EXPECT_FALSE(early.listening) << "the helper listened before the changes were made";
    EXPECT_EQ(early.requests, 0u) << "asked before the helper listened";
    tree.openGate();
  }
  ASSERT_TRUE(waitListening());
  const Snapshot listening = snapshot();
  EXPECT_EQ(listening.changes, 1) << "listening is one change";
  row.steps(*this);
  const Snapshot s = snapshot();
  EXPECT_EQ(s.requests, row.requests);
  EXPECT_EQ(s.running, row.running);
  EXPECT_EQ(s.lastError, row.lastError);
  EXPECT_EQ(s.changes - listening.changes, row.changes);
  EXPECT_TRUE(s.listening) << "a forwarding's fate leaves the helper listening";
  EXPECT_TRUE(std::regex_match(s.localUrl, std::regex("vnc://127\\.0\\.0\\.1:6[0-4][0-9][0-9]/?"))) << s.localUrl;
  ASSERT_TRUE(tree.waitForRecord("in"));
  const std::string password = tree.recorded("in").front();
  EXPECT_EQ(s.localPassphrase, password);
  if (row.running) {
    EXPECT_TRUE(std::regex_match(s.serverUrl, std::regex("vnc://192\\.0\\.2\\.10:4000[01]/?"))) << s.serverUrl;
    EXPECT_EQ(s.serverPassphrase, password);
  } else {
    EXPECT_EQ(s.serverUrl, "");
  }
  std::size_t requests = 0;
  on([&] {
    requests = redirection->requests.size();
    for (const auto& request : redirection->requests) {
      EXPECT_EQ(request.local.toString(), s.localUrl);
      EXPECT_EQ(request.local.getPassphrase(), password);
    }
  });
  EXPECT_EQ(requests, row.requests);
}

TEST_F(VncServerServiceTest, TheHelperGetsTheArgumentsAndThePasswordOnlyOnItsInput)
{
  VncHelperTree tree(true, "listen");
  norvale::testing::LogCapture log;
  start(true);
  ASSERT_TRUE(waitListening());
  const Snapshot s = snapshot();
  const std::string port = s.localUrl.substr(std::string("vnc://127.0.0.1:").size(), 4);
  EXPECT_EQ(port, "6000") << "the first free port of the range";
  EXPECT_EQ(tree.recorded("arg"), (std::vector<std::string>{"-listen", "127.0.0.1", "-rfbport", port, "-interactive"}));
  const std::string password = tree.recorded("in").at(0);
  EXPECT_TRUE(std::regex_match(password, std::regex("[0-8a-y]{8}"))) << password;
  for (const int pid : {tree.recordedPid("pid"), tree.recordedPid("ppid")})
    for (const std::string& word : service::testing::commandLineOf(pid))
      EXPECT_EQ(word.find(password), std::string::npos) << word;
  shutdown();
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
}

TEST_F(VncServerServiceTest, ShutdownStopsTheHelperAndReturnsOnceItEnded)
{
  VncHelperTree tree(true, "listen");
  start(true);
  ASSERT_TRUE(waitListening());
  const int helper = tree.recordedPid("pid");
  const int before = snapshot().changes;
  shutdown();
  EXPECT_EQ(tree.recorded("in").back(), "stop");
  EXPECT_FALSE(service::testing::processRuns(helper)) << "shutdown returned before the helper ended";
  const Snapshot s = snapshot();
  EXPECT_FALSE(s.alive);
  EXPECT_FALSE(s.listening);
  EXPECT_EQ(s.localUrl, "");
  EXPECT_EQ(s.changes, before) << "shutdown notifies nobody";
}

TEST_F(VncServerServiceTest, AStubbornHelperIsEndedWithinTheBounds)
{
  VncHelperTree tree(true, "stubborn");
  VncServerServiceImpl::setTimings(3000, 300, 50);
  norvale::testing::LogCapture log;
  start(false);
  ASSERT_TRUE(waitListening());
  const int helper = tree.recordedPid("pid");
  const auto began = std::chrono::steady_clock::now();
  shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_EQ(tree.recorded("in").back(), "stop");
  EXPECT_FALSE(log.linesWith("did not end within 300 ms after stop").empty());
  EXPECT_TRUE(service::testing::waitForProcessEnd(helper, 5s)) << "the stubborn helper stayed";
}

TEST_F(VncServerServiceTest, ShutdownDuringTheListenWaitStopsTheHelperAndTheWaitReachesNobody)
{
  VncHelperTree tree(true, "never");
  VncServerServiceImpl::setTimings(5000, 2000, 50);
  start(false);
  ASSERT_TRUE(tree.waitForRecord("in"));
  const int helper = tree.recordedPid("pid");
  shutdown();
  EXPECT_EQ(tree.recorded("in").back(), "stop");
  EXPECT_FALSE(service::testing::processRuns(helper));
  // The wait goes on probing every 10 ms; a probe that still reached the
  // service would find no helper and end the start with an error.
  std::this_thread::sleep_for(300ms);
  const Snapshot s = snapshot();
  EXPECT_EQ(s.lastError, hx::NoError);
  EXPECT_EQ(s.changes, 0);
}

TEST_F(VncServerServiceTest, AHelperKilledAfterListeningFailsTheServiceOnce)
{
  VncHelperTree tree(true, "listen");
  start(true);
  ASSERT_TRUE(waitListening());
  succeed(0);
  const int before = snapshot().changes;
  const int helper = tree.recordedPid("pid");
  ASSERT_GT(helper, 0);
  ASSERT_EQ(::kill(helper, SIGKILL), 0);
  ASSERT_TRUE(waitUntil([](const Snapshot& s) { return s.lastError != hx::NoError; }));
  std::this_thread::sleep_for(200ms);
  const Snapshot s = snapshot();
  EXPECT_EQ(s.lastError, hx::hx_ProcessDoesNotExists);
  EXPECT_EQ(s.changes, before + 1);
  EXPECT_FALSE(s.listening);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.localUrl, "");
  EXPECT_EQ(s.serverUrl, "");
  // No restart.
  EXPECT_EQ(tree.recorded("pid").size(), 1u);
}

}  // namespace
