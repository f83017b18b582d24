// This machine's local computer in one process over the stand-in store:
// finding the record once connected, the users it keeps signed on, the
// stale entries it erases (by the platform's liveness rule), the password
// hash and remote-access policy it keeps in line, the device and
// session-end policies of the inquiry it follows (the countdown on a
// driven process clock), leaving the inquiry and the SFTP transfers it
// counts and logs.
#include "computer/support/LocalComputerWorld.h"
#include "os_abstraction/SystemAccount.h"
#include "remote_process/support/PsInstanceNames.h"
#include "support/DrivenClock.h"
#include "support/LogCapture.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace application::dm;
using namespace application::testing;

// A child that has ended but is not reaped: the process list still shows
// it, the kernel says it is gone. Reaped with the object.
class Zombie {
public:
  Zombie() : mPid(::fork())
  {
    if (mPid == 0) ::_exit(0);
    // Wait until it has ended without reaping it.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOWAIT);
  }
  ~Zombie() { ::waitpid(mPid, nullptr, 0); }
  long pid() const { return mPid; }

private:
  pid_t mPid;
};

// A process id that no process has: a child that has ended and was reaped.
long endedPid()
{
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class LocalComputerTest : public ::testing::Test {
protected:
  // Entries of other processes, as the other process writes them: one
  // signed-on user's description with the process id replaced, under a key
  // of its own per id.
  std::vector<std::string> writeForeignEntries(LocalComputerWorld& w, const SmartPtr<Computer>& theirs,
                                               const std::vector<long>& pids)
  {
    w.b.facade->distributedDO_Repo()->creator().registerType<LoggedOnUser>();
    const SmartPtr<LoggedOnUser> user = w.b.facade->createDistributed<LoggedOnUser>(ComputerIdentity("pc1"));
    theirs->signOn(user);
    w.main.drain();
    const std::set<std::string> keys = LocalComputerWorld::userKeys(*theirs);
    EXPECT_EQ(keys.size(), 1u);
    if (keys.empty()) return {};
    const std::string text = theirs->get(*keys.begin());
    theirs->signOff(user);
    w.main.drain();
    const std::string ownPid = "," + std::to_string(::getpid()) + ",";
    const auto at = text.find(ownPid);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return {};
    std::vector<std::string> written;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      const std::string key = "TemporaryUserDescription~00000000-0000-4000-8000-00000000000" + std::to_string(i);
      std::string replaced = text;
      replaced.replace(at, ownPid.size(), "," + std::to_string(pids[i]) + ",");
      theirs->setPersistantKey(key, replaced);
      written.push_back(key);
    }
    w.main.drain();
    return written;
  }
};

TEST_F(LocalComputerTest, StartedOfflineItWaitsForTheConnectionThenSignsOnAndErasesEntriesOfEndedProcesses)
{
  LocalComputerWorld w(false);
  const SmartPtr<Computer> theirs = w.recordOfTheOtherProcess();
  ASSERT_TRUE(theirs);
  const Zombie ended;
  const long hidden = endedPid();
  w.liveness.hidden.insert(hidden);
  const auto foreign = writeForeignEntries(w, theirs, {ended.pid(), hidden, static_cast<long>(::getpid())});
  ASSERT_EQ(foreign.size(), 3u);

  w.start();
  w.tick();
  EXPECT_FALSE(w.computer->computer());
  EXPECT_EQ(w.computer->displayName(), "");
  EXPECT_FALSE(w.computer->loggedOnUserPtr());
  EXPECT_FALSE(w.computer->consoleUserPtr());
  ASSERT_EQ(LocalComputerWorld::userKeys(*theirs).size(), 3u) << theirs->get(foreign[0]);

  w.a.rpc->setConnected(true);
  w.main.drain();
  const SmartPtr<Computer> record = w.computer->computer();
  ASSERT_TRUE(record);
  EXPECT_EQ(w.computer->displayName(), "pc1");
  ASSERT_TRUE(w.computer->loggedOnUserPtr());
  ASSERT_TRUE(w.computer->consoleUserPtr());
  const std::set<std::string> keys = LocalComputerWorld::userKeys(*record);
  EXPECT_EQ(keys.count(foreign[0]), 0u) << "the ended child's entry stays";
  EXPECT_EQ(keys.count(foreign[1]), 1u) << "the hidden process's entry is gone";
  EXPECT_EQ(keys.count(foreign[2]), 1u);
  EXPECT_EQ(keys.size(), 4u) << "the two own users are not signed on";
  EXPECT_TRUE(LocalComputerWorld::userKeys(*theirs) == keys);
  const auto identities = record->allUsersIdentities();
  for (const Identity& own : {Identity(w.computer->loggedOnUserPtr()->userIdentity()),
                             Identity(w.computer->consoleUserPtr()->userIdentity())})
    EXPECT_NE(std::find(identities.begin(), identities.end(), own), identities.end()) << own;
}

TEST_F(LocalComputerTest, AnEntryRemovedOnTheServerIsBackUnderTheSameUuidAtTheNextTick)
{
  LocalComputerWorld w;
  w.start();
  const SmartPtr<Computer> record = w.computer->computer();
  ASSERT_TRUE(record);
  const std::set<std::string> before = LocalComputerWorld::userKeys(*record);
  ASSERT_EQ(before.size(), 2u);
  const SmartPtr<Computer> theirs = [&] {
    Answer answer;
    w.b.facade->findOnServer(Identity("Computer~pc1"), LocalComputerWorld::cLock, answer.onObject(),
                             answer.onError());
    w.main.drain();
    return answer.as<Computer>();
  }();
  ASSERT_TRUE(theirs);
  for (const std::string& key : before) theirs->signOff(key);
  w.main.drain();
  ASSERT_TRUE(LocalComputerWorld::userKeys(*record).empty());
  w.tick();
  EXPECT_EQ(LocalComputerWorld::userKeys(*record), before);
  EXPECT_EQ(LocalComputerWorld::userKeys(*theirs), before);

  // Without a desktop the users are signed off.
  w.a.os->desktops = 0;
  w.tick();
  EXPECT_TRUE(LocalComputerWorld::userKeys(*record).empty());
  EXPECT_FALSE(w.computer->loggedOnUserPtr());
  EXPECT_FALSE(w.computer->consoleUserPtr());
}

TEST_F(LocalComputerTest, AFailedFindIsLoggedAndTheNextConnectionChangeTriesAgain)
{
  LocalComputerWorld w(false);
  w.start();
  w.a.kvs->failNext("kvs::subscribe_w_lockCode", hx::sl_ConnectionClosed);
  norvale::testing::LogCapture log;
  w.a.rpc->setConnected(true);
  w.main.drain();
  EXPECT_FALSE(w.computer->computer());
  // The factory's line and the local computer's own.
  const auto lines = log.linesWith("stop retryAproveComputerName due to: sl_ConnectionClosed");
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_EQ(line.level, hx::LogError);
  w.tick();
  EXPECT_FALSE(w.computer->loggedOnUserPtr());

  w.a.rpc->setConnected(false);
  w.a.rpc->setConnected(true);
  w.main.drain();
  ASSERT_TRUE(w.computer->computer());
  EXPECT_TRUE(w.computer->loggedOnUserPtr());
}

TEST_F(LocalComputerTest, ThePasswordHashIsRewrittenOnlyForAChangedPasswordAndThePolicyFollowsTheSetting)
{
  LocalComputerWorld w(true, tirem::remoteHost);
  w.a.config->setComputerAccessPassword("first");
  w.a.config->setAllowRemoteAccess(true);
  w.start();
  const SmartPtr<Computer> record = w.computer->computer();
  ASSERT_TRUE(record);
  // The hashes written, each once however many calls carried it.
  const auto hashWrites = [&] {
    std::set<std::string> hashes;
    for (const StoreCall& call : w.shared.calls()) {
      const auto found = call.fields.find(cAccessPassword);
      if (call.key == "Computer~pc1" && found != call.fields.end()) hashes.insert(found->second);
    }
    return hashes.size();
  };
  const auto calls = [&] {
    std::string text;
    for (const StoreCall& call : w.shared.calls())
      if (call.fields.count(cAccessPassword)) text += call.method + " " + call.client + " " + call.fields.at(cAccessPassword) + "\n";
    return text;
  };
  EXPECT_TRUE(record->isCorrectPassword("first"));
  EXPECT_EQ(hashWrites(), 1u) << calls();

  w.a.config->setAllowRemoteAccess(false);
  w.main.drain();
  EXPECT_EQ(record->get(cRemoteAccessPolicyKey), "1");
  EXPECT_EQ(hashWrites(), 1u) << "an unchanged password was hashed again";

  w.a.config->setComputerAccessPassword("second");
  w.main.drain();
  EXPECT_TRUE(record->isCorrectPassword("second"));
  EXPECT_FALSE(record->isCorrectPassword("first"));
  EXPECT_EQ(hashWrites(), 2u);
  w.a.config->setAllowRemoteAccess(true);
  w.main.drain();
  EXPECT_EQ(record->get(cRemoteAccessPolicyKey), "0");
}

// What the device policy and the commands see while the local user takes
// part in an inquiry's session, and when the session leaves it.
TEST_F(LocalComputerTest, OnlyThePresenterGetsTheDevicePolicyAndAtTheSessionsEndTheRestoreAndTheEndPolicy)
{
  struct Case {
    const char* name;
    int io, end;            // stored policies, -1: absent
    bool presents;
    std::vector<std::string> applied;  // at the start
    std::vector<std::string> ended;    // at the session's end
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"presenter, defaults", -1, -1, true, {"apply 17", "apply 17"}, {"restore"}, {}},
      {"presenter, black screen, lock", 4, 1, true, {"apply 4", "apply 4"}, {"restore"}, {"lock-session 31"}},
      {"presenter, log-off", 2 | 16, 2, true, {"apply 18", "apply 18"}, {"restore"}, {"terminate-session 31"}},
      {"presenter, unknown end policy", 1, 7, true, {"apply 1", "apply 1"}, {"restore"}, {}},
      {"participant, not presenting", 4, 1, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalComputerWorld w;
    w.start();
    const auto model = w.attend(c.io, c.end, c.presents ? std::string() : "LoggedOnUser~someone-else");
    EXPECT_EQ(w.devices->calls, c.applied);
    EXPECT_TRUE(w.sessionCommands().empty());
    w.devices->calls.clear();
    model->session.reset();
    model->announceModel();
    w.main.drain();
    EXPECT_EQ(w.devices->calls, c.ended);
    EXPECT_EQ(w.sessionCommands(), c.commands);
  }
}

// The presenter's session copy out of sync: the end policy once after
// 180000 ms of the process clock, moved in steps of a second.
TEST_F(LocalComputerTest, AnOutOfSyncSessionAppliesTheEndPolicyOnceAfterThreeMinutesOfTheProcessClock)
{
  struct Case {
    const char* name;
    int end;
    long inSyncAgainAtS;   // -1: never
    bool wallClockStep;    // hours forward once the countdown runs
    std::vector<std::string> at179, at180, at400;
  };
  const std::vector<std::string> none;
  const std::vector<std::string> lock{"lock-session 31"};
  const std::vector<std::string> logOff{"terminate-session 31"};
  const Case cases[] = {
      {"lock", 1, -1, false, none, lock, lock},
      {"log-off", 2, -1, false, none, logOff, logOff},
      {"back in sync at 179 s", 1, 179, false, none, none, none},
      {"a wall-clock step of hours", 1, -1, true, none, lock, lock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrivenClock clock;
    LocalComputerWorld w;
    w.start();
    const auto model = w.attend(1, c.end);
    const SmartPtr<FakeSession> session = checkedCast<FakeSession>(model->session);
    ASSERT_TRUE(session);
    session->setSyncState(0);
    model->announceSession();
    w.main.drain();
    if (c.wallClockStep) {
      DrivenClock::nowQs += 5LL * 3600 * 1000000;
      w.tick();
      EXPECT_EQ(w.sessionCommands(), none) << "the step ran the countdown out";
    }
    for (long s = 1; s <= 400; ++s) {
      DrivenClock::advanceMs(1000);
      if (s == c.inSyncAgainAtS) {
        session->setSyncState(DistributedDO_Base::cInSync);
        model->announceSession();
        w.main.drain();
      }
      w.tick();
      if (s == 179) {
        EXPECT_EQ(w.sessionCommands(), c.at179);
      }
      if (s == 180) {
        EXPECT_EQ(w.sessionCommands(), c.at180);
      }
    }
    EXPECT_EQ(w.sessionCommands(), c.at400);
  }
}

// After a presented session ended, a later session in which the user does
// not present, left out of sync, ends without the earlier end policy.
TEST_F(LocalComputerTest, ALaterSessionTheUserDoesNotPresentAppliesNoEndPolicy)
{
  DrivenClock clock;
  LocalComputerWorld w;
  w.start();
  const auto model = w.attend(4, 1);
  model->session.reset();
  model->announceModel();
  w.main.drain();
  ASSERT_EQ(w.sessionCommands(), (std::vector<std::string>{"lock-session 31"}));
  w.devices->calls.clear();

  const SmartPtr<FakeSession> later = w.session("LoggedOnUser~someone-else");
  later->setSyncState(0);
  model->session = later;
  model->announceSession();
  w.main.drain();
  for (int s = 0; s < 200; ++s) {
    DrivenClock::advanceMs(1000);
    w.tick();
  }
  EXPECT_EQ(w.sessionCommands(), (std::vector<std::string>{"lock-session 31"}));
  EXPECT_TRUE(w.devices->calls.empty());
}

TEST_F(LocalComputerTest, LeavingTheInquiryRestoresAndAppliesTheEndPolicyOnlyAfterAPresentedSession)
{
  for (const bool presented : {true, false}) {
    SCOPED_TRACE(presented ? "presented" : "not presented");
    LocalComputerWorld w;
    w.start();
    w.attend(4, 2, presented ? std::string() : "LoggedOnUser~someone-else");
    w.devices->calls.clear();
    w.leave();
    EXPECT_EQ(w.devices->calls, presented ? std::vector<std::string>{"restore"} : std::vector<std::string>{});
    EXPECT_EQ(w.sessionCommands(),
              presented ? std::vector<std::string>{"terminate-session 31"} : std::vector<std::string>{});
  }
}

TEST_F(LocalComputerTest, LeavingTheInquiryEndsTheProcessStartedForAPeerAndNoOther)
{
  LocalComputerWorld w;
  // The process server ends what was started for peers in the log-on
  // session it knows as 0.
  const LoggedInSession session(0);
  const service::testing::InstanceNames names;
  const SmartPtr<RootRightsExecute> execute(new RootRightsExecute);
  w.a.services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
  const SmartPtr<::service::PsServerService> ps = w.a.services.instance<::service::PsServerService>();
  ASSERT_TRUE(ps);
  ps->setAppWrapper(PS_TEST_INSTANCE_EXE);
  w.start();
  w.attend(1, 0);
  const auto settled = [&w](const std::function<bool()>& done) {
    return sl::testing::waitFor([&] {
      w.main.drain();
      return done();
    });
  };
  const std::string uid =
      ps->runAs("/bin/cat", "", "", ::service::SystemAccount(), hx::threading::CurrentSessionId,
                hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault, ::service::IfParentFinishes,
                "ACME", {});
  ASSERT_FALSE(uid.empty());
  ASSERT_TRUE(settled([&] {
    ps->scanRunningProcesses();
    return ps->has(uid);
  }));
  const long instance = static_cast<long>(ps->get(uid).first.mPid);
  ASSERT_GT(instance, 0);
  // A process of this user that no peer asked for.
  const pid_t other = ::fork();
  if (other == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  w.devices->calls.clear();

  w.leave();
  EXPECT_TRUE(settled([&] {
    ps->scanRunningProcesses();
    return !ps->has(uid) && !application::dm::platform::processLiveness().isRunning(instance);
  }));
  EXPECT_EQ(execute->kills, 1);
  EXPECT_EQ(::kill(other, 0), 0) << "a process nobody started for a peer was ended";
  EXPECT_EQ(w.devices->calls, std::vector<std::string>{"restore"});
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

// The SFTP server's signals: the log events and the count of transfers.
TEST_F(LocalComputerTest, FileTransfersAreLoggedAndCountedNeverBelowZero)
{
  LocalComputerWorld w;
  w.start();
  const std::string user = w.computer->loggedOnUserPtr()->displayName();
  struct Event {
    std::vector<std::string> params;
    int id;
  };
  std::vector<Event> events;
  struct Recorder : hx::delegate::CallBack {
    std::vector<Event>* into = nullptr;
    ~Recorder() override { disconnect_all(); }
    void on(const LogEvent& e) { into->push_back({e.params, static_cast<int>(e.id)}); }
  } recorder;
  recorder.into = &events;
  w.a.facade->instance<LogEventService>()->mLogEvent.connect(&recorder, &Recorder::on);

  struct Step {
    const char* what;
    std::function<void()> signal;
    int count;
    std::vector<std::string> event;  // id first; empty: none
  };
  auto& sftp = *w.sftp;
  const Step steps[] = {
      {"finished without a start", [&] { sftp.fileTransferFinishedSignal()("/a", hx::NoError); }, 0,
       {"2", "/a", user}},
      {"download", [&] { sftp.downloadSignal()("/b"); }, 1, {"0", "/b", user}},
      {"upload", [&] { sftp.uploadSignal()("/c"); }, 2, {"1", "/c", user}},
      {"finished", [&] { sftp.fileTransferFinishedSignal()("/b", hx::NoError); }, 1, {"2", "/b", user}},
      {"finished with an error", [&] { sftp.fileTransferFinishedSignal()("/c", hx::hx_FileDoesNotExists); }, 0,
       {"3", "/c", "hx_FileDoesNotExists", user}},
      {"again below zero", [&] { sftp.fileTransferFinishedSignal()("/c", hx::hx_FileDoesNotExists); }, 0,
       {"3", "/c", "hx_FileDoesNotExists", user}},
      {"two more", [&] { sftp.downloadSignal()("/d"); sftp.downloadSignal()("/e"); }, 2, {"0", "/e", user}},
      {"connection closed", [&] { sftp.fileTransferFinishedSignal()("/d", hx::sl_ConnectionClosed); }, 0, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    events.clear();
    step.signal();
    w.main.drain();
    EXPECT_EQ(w.computer->activeFileTransfers(), step.count);
    EXPECT_EQ(w.computer->hasActiveFileTransfers(), step.count != 0);
    if (step.event.empty()) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_FALSE(events.empty());
    std::vector<std::string> seen{std::to_string(events.back().id)};
    seen.insert(seen.end(), events.back().params.begin(), events.back().params.end());
    EXPECT_EQ(seen, step.event);
  }
  // A change of the connection resets the count.
  sftp.downloadSignal()("/f");
  w.main.drain();
  ASSERT_EQ(w.computer->activeFileTransfers(), 1);
  w.a.rpc->setConnected(false);
  w.main.drain();
  EXPECT_EQ(w.computer->activeFileTransfers(), 0);
}

}  // namespace
