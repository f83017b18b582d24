// The single-instance guard against a second real process holding and
// probing the lock files, with the session numbers injected through a fake
// session layer.
#include "ForeignAccountLock.h"
#include "LockHolder.h"
#include "TestFolders.h"
#include "process/ProcessRightToLifeObserver.h"
#include "support/TransportTesting.h"
#include "threading/unix/SessionLayer.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using norvale::PrivilegeOfProcess;
using service::ProcessRightToLifeObserver;
using service::RunningInstances;
using service::testing::ForeignAccountLock;
using service::testing::LockHolder;
using Guard = ProcessRightToLifeObserver;

constexpr std::uint32_t cSession = 100007;

class FixedSessionLayer : public hx::threading::posix::SessionLayer {
public:
  explicit FixedSessionLayer(std::uint32_t id) : mId(id) {}
  bool securitySession(SecuritySession& out) override
  {
    out.id = mId;
    out.userLoggedIn = true;
    return true;
  }
  bool windowServerRunning() override { return false; }

private:
  std::uint32_t mId;
};

class ProcessRightToLifeObserverTest : public ::testing::Test {
protected:
  void SetUp() override { hx::time::LayerTimer::GetDynamicSingletonPtr(16u); }
  void TearDown() override
  {
    ASSERT_TRUE(owner.run([this] { guards.clear(); }));
  }

  // A guard made on the owner thread in the injected session.
  Guard* makeGuard(const std::string& name, PrivilegeOfProcess privilege, std::uint32_t session = cSession)
  {
    Guard* made = nullptr;
    EXPECT_TRUE(owner.run([&] {
      FixedSessionLayer layer(session);
      auto* previous = hx::threading::posix::setSessionLayer(&layer);
      guards.push_back(std::make_unique<Guard>(hx::threading::CurrentSessionId, name, privilege));
      hx::threading::posix::setSessionLayer(previous);
      made = guards.back().get();
    }));
    return made;
  }
  hx::ErrorID enforce(Guard* guard)
  {
    hx::ErrorID result = hx::NoError;
    EXPECT_TRUE(owner.run([&] { result = guard->tryEnforceMyRightToLife([this] { ++lost; }); }));
    return result;
  }
  template <class F>
  auto on(F fn) -> decltype(fn())
  {
    decltype(fn()) value{};
    EXPECT_TRUE(owner.run([&] { value = fn(); }));
    return value;
  }
  // The folders every test's folder lies in.
  static std::string testFolders()
  {
    const std::string& own = norvale::testing::testFolder();
    return own.substr(0, own.find_last_of('/'));
  }
  static std::string path(const std::string& name, PrivilegeOfProcess privilege, std::uint32_t session = cSession)
  {
    return service::sessionMutexPath(session, name, privilege);
  }

  sl::testing::QueueThread owner{"guard owner"};
  std::vector<std::unique_ptr<Guard>> guards;
  std::atomic<int> lost{0};
};

TEST(ProcessRightToLifeNames, ShortBasesStayAndLongOnesBecomeTheirHash)
{
  EXPECT_EQ(service::currentSessionMutexName("abcdefghijkl", norvale::STARTED_AS_SERVICE),
            "abcdefghijkl_STARTED_AS_SERVICE");
  EXPECT_EQ(service::currentSessionMutexName("client", norvale::STARTED_BY_USER_AS_INTERACTIVE),
            "7371274830163958939");
  EXPECT_EQ(service::specificSessionMutexName(cSession, "client", norvale::STARTED_BY_USER_AS_INTERACTIVE),
            "Session\\100007\\7371274830163958939");
  EXPECT_EQ(service::specificSessionMutexName(0xFFFFFFFFu, "x", norvale::STARTED_AS_SERVICE),
            "Session\\4294967295\\x_STARTED_AS_SERVICE");
  // 32 bytes: the first length that is hashed.
  EXPECT_EQ(service::currentSessionMutexName("abcdefghijklm", norvale::STARTED_AS_SERVICE).find_first_not_of("0123456789"),
            std::string::npos);
  // Root's lock folder, which the tests (run as root) use, lies under the
  // program's root folder, not in the shared temporary folder.
  const char* root = std::getenv("NORVALE_ROOT");
  ASSERT_NE(root, nullptr);
  if (::geteuid() == 0)
    EXPECT_EQ(service::sessionMutexPath(cSession, "client", norvale::STARTED_BY_USER_AS_INTERACTIVE),
              std::string(root) + "/run/norvale/Session\\100007\\7371274830163958939");
}

TEST(ProcessRightToLifeRanks, TheMustQuitRuleFollowsTheRankTable)
{
  using P = PrivilegeOfProcess;
  const struct {
    RunningInstances running;
    int own;
    bool mustQuit;
  } cases[] = {
      {{}, 5, false},
      {{P::SHUTDOWN_ALL_INSTANCES}, 0, false},
      {{P::SHUTDOWN_ALL_INSTANCES}, 1, false},
      {{P::SHUTDOWN_ALL_INSTANCES}, 2, true},
      {{P::SHUTDOWN_ALL_INSTANCES}, 3, true},
      {{P::SHUTDOWN_ALL_INSTANCES}, 4, true},
      {{P::SHUTDOWN_ALL_INSTANCES}, 5, true},
      {{P::SHUTDOWN_ALL_INSTANCES}, 6, false},
      {{P::STARTED_BY_SERVICE_AS_INTERACTIVE}, 3, false},
      {{P::STARTED_BY_SERVICE_AS_INTERACTIVE}, 4, true},
      {{P::STARTED_BY_SERVICE_AS_NON_INTERACTIVE}, 5, true},
      {{P::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE}, 5, false},
      {{P::STARTED_AS_SERVICE}, 5, false},
      {{P::STARTED_BY_USER_AS_INTERACTIVE, P::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE}, 5, false},
      {{P::SHUTDOWN_ALL_INSTANCES, P::STARTED_BY_SERVICE_AS_INTERACTIVE}, 7, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Guard::evualateMustQuit(c.running, static_cast<P>(c.own)), c.mustQuit) << "own " << c.own;
}

TEST_F(ProcessRightToLifeObserverTest, TheSameTripleIsRefusedWhileAnotherProcessHoldsIt)
{
  Guard* guard = makeGuard("sametriple", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(on([&] { return guard->hasRightToLife(); }), hx::hx_ApplicationAlreadyRunning);
  {
    LockHolder other(path("sametriple", norvale::STARTED_BY_USER_AS_INTERACTIVE));
    ASSERT_TRUE(other.holds());
    EXPECT_EQ(enforce(guard), hx::hx_ApplicationAlreadyRunning);
    EXPECT_FALSE(on([&] { return guard->isMonitoring(); }));
    EXPECT_EQ(on([&] { return guard->hasRightToLife(); }), hx::hx_ApplicationAlreadyRunning);
  }
  // The file the other process left behind is taken over.
  Guard* next = makeGuard("sametriple", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(next), hx::NoError);
  EXPECT_TRUE(on([&] { return next->isMonitoring(); }));
  EXPECT_EQ(on([&] { return next->hasRightToLife(); }), hx::NoError);
  EXPECT_EQ(on([&] { return next->runningInstances(hx::threading::SessionId0); }), RunningInstances{})
      << "session 0 is another session";
  EXPECT_EQ(Guard::runningInstances(cSession, "sametriple"), RunningInstances{norvale::STARTED_BY_USER_AS_INTERACTIVE});

  // Another process probing the held lock finds it taken.
  LockHolder probe(path("sametriple", norvale::STARTED_BY_USER_AS_INTERACTIVE), LockHolder::Probe);
  EXPECT_EQ(probe.answer(), 'R');
  // A second enforce on the holding guard is refused by its own lock.
  EXPECT_EQ(enforce(next), hx::hx_ApplicationAlreadyRunning);
  EXPECT_TRUE(on([&] { return next->isMonitoring(); }));
}

TEST_F(ProcessRightToLifeObserverTest, AUserInstanceUnderAServiceInstanceIsRestrictedAndKeepsItsLock)
{
  LockHolder service(path("ranked", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE));
  ASSERT_TRUE(service.holds());
  Guard* user = makeGuard("ranked", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(user), hx::hx_AccountRestriction);
  EXPECT_FALSE(on([&] { return user->isMonitoring(); }));
  EXPECT_EQ(on([&] { return user->hasRightToLife(); }), hx::hx_AccountRestriction);
  EXPECT_TRUE(service::isUsedMutex(cSession, "ranked", norvale::STARTED_BY_USER_AS_INTERACTIVE));
  service.release();
  EXPECT_EQ(on([&] { return user->hasRightToLife(); }), hx::NoError);
  EXPECT_EQ(lost.load(), 0);
}

TEST_F(ProcessRightToLifeObserverTest, AWatchingUserInstanceLosesItsRightOnceWhenAServiceInstanceStarts)
{
  Guard* user = makeGuard("watched", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  ASSERT_EQ(enforce(user), hx::NoError);
  ASSERT_TRUE(on([&] { return user->isMonitoring(); }));
  LockHolder service(path("watched", norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE));
  ASSERT_TRUE(service.holds());
  ASSERT_TRUE(sl::testing::waitFor([&] { return lost.load() > 0; }));
  EXPECT_FALSE(on([&] { return user->isMonitoring(); }));
  // Further periods pass without a second call.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * Guard::cWatchPeriodMs));
  EXPECT_EQ(lost.load(), 1);
  EXPECT_EQ(on([&] { return user->hasRightToLife(); }), hx::hx_AccountRestriction);
}

TEST_F(ProcessRightToLifeObserverTest, ShutdownAllInstancesOutranksTwoToFiveButNotTheService)
{
  // The service-started and the user-started instances go into products of
  // their own, since the former outrank the latter.
  const struct {
    const char* product;
    std::vector<PrivilegeOfProcess> privileges;
  } groups[] = {
      {"shutdownA",
       {norvale::STARTED_AS_SERVICE, norvale::STARTED_BY_SERVICE_AS_INTERACTIVE,
        norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE}},
      {"shutdownB",
       {norvale::STARTED_AS_SERVICE, norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE,
        norvale::STARTED_BY_USER_AS_INTERACTIVE}},
  };
  for (const auto& group : groups) {
    lost = 0;
    std::vector<Guard*> watching;
    for (PrivilegeOfProcess privilege : group.privileges) {
      watching.push_back(makeGuard(group.product, privilege));
      ASSERT_EQ(enforce(watching.back()), hx::NoError) << group.product << " " << privilege;
    }
    Guard* all = makeGuard(group.product, norvale::SHUTDOWN_ALL_INSTANCES);
    ASSERT_EQ(enforce(all), hx::NoError);
    ASSERT_TRUE(sl::testing::waitFor([&] { return lost.load() >= 2; })) << group.product;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * Guard::cWatchPeriodMs));
    EXPECT_EQ(lost.load(), 2) << group.product;
    EXPECT_TRUE(on([&] { return watching[0]->isMonitoring(); })) << "the service instance keeps running";
    for (std::size_t i = 1; i < watching.size(); ++i)
      EXPECT_FALSE(on([&] { return watching[i]->isMonitoring(); })) << group.product << " " << i;
    EXPECT_TRUE(on([&] { return all->isMonitoring(); }));
  }
}

TEST_F(ProcessRightToLifeObserverTest, OtherProductsAndSessionsStayApart)
{
  LockHolder service(path("productA", norvale::SHUTDOWN_ALL_INSTANCES));
  ASSERT_TRUE(service.holds());
  Guard* otherProduct = makeGuard("productB", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(otherProduct), hx::NoError);
  Guard* otherSession = makeGuard("productA", norvale::STARTED_BY_USER_AS_INTERACTIVE, cSession + 1);
  EXPECT_EQ(enforce(otherSession), hx::NoError);
  Guard* same = makeGuard("productA", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(same), hx::hx_AccountRestriction);
  EXPECT_EQ(on([&] { return otherSession->sessionNumber(); }), cSession + 1);
}

TEST_F(ProcessRightToLifeObserverTest, RootsLockFileIsReadableByEveryoneUnderAnyUmaskAndWritableByNone)
{
  if (::geteuid() != 0) GTEST_SKIP() << "root's lock folder";
  const mode_t previous = ::umask(077);
  Guard* guard = makeGuard("modes", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
  const hx::ErrorID result = enforce(guard);
  ::umask(previous);
  ASSERT_EQ(result, hx::NoError);
  const std::string file = path("modes", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u) << "the users' instances probe it";
  ASSERT_EQ(::stat(file.substr(0, file.find_last_of('/')).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(info.st_uid, 0u);
}

// Another account got there first: in the shared temporary folder (1777, as
// "/tmp" is when TMPDIR is unset) it created the lock files of this
// instance's triple and of an outranking one, under the very names an
// instance used to use, and holds their locks.
TEST_F(ProcessRightToLifeObserverTest, AnotherAccountsLockFilesInASharedTemporaryFolderNeitherStopNorChange)
{
  const std::string tmp = std::getenv("TMPDIR");
  ASSERT_TRUE(service::testing::shareLikeTmp(tmp, testFolders()));
  const std::string own =
      tmp + "/" + service::specificSessionMutexName(cSession, "shared", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  const std::string outranking =
      tmp + "/" + service::specificSessionMutexName(cSession, "shared", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
  ForeignAccountLock ownTaken(own);
  ForeignAccountLock outrankingTaken(outranking);
  ASSERT_TRUE(ownTaken.holds());
  ASSERT_TRUE(outrankingTaken.holds());
  struct stat before {};
  ASSERT_EQ(::stat(own.c_str(), &before), 0);
  ASSERT_EQ(before.st_uid, service::testing::cForeignAccount);

  Guard* guard = makeGuard("shared", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(guard), hx::NoError);
  EXPECT_TRUE(on([&] { return guard->isMonitoring(); }));
  EXPECT_EQ(on([&] { return guard->hasRightToLife(); }), hx::NoError);
  EXPECT_EQ(Guard::runningInstances(cSession, "shared"), RunningInstances{norvale::STARTED_BY_USER_AS_INTERACTIVE});
  for (const std::string& file : {own, outranking}) {
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << file;
    EXPECT_EQ(after.st_uid, service::testing::cForeignAccount) << file;
  }
}

// Even inside the lock folder a file of another account is no instance of
// ours: it neither restricts nor refuses, and its mode stays.
TEST_F(ProcessRightToLifeObserverTest, ALockFileOfAnotherAccountInTheLockFolderIsNoRunningInstance)
{
  const std::string own = path("planted", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  const std::string outranking = path("planted", norvale::SHUTDOWN_ALL_INSTANCES);
  const std::string folder = own.substr(0, own.find_last_of('/'));
  const std::string kept = norvale::testing::testFolder() + "/kept";
  for (const std::string& file : {own, outranking}) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << file;
    ASSERT_EQ(::fchown(fd, service::testing::cForeignAccount, service::testing::cForeignAccount), 0);
    ::close(fd);
  }
  // The test reaches the planted file after it is replaced through a link of its own.
  ASSERT_EQ(::link(own.c_str(), kept.c_str()), 0);
  ASSERT_TRUE(service::testing::passableAbove(folder, testFolders())) << "the planter reaches its files";
  ForeignAccountLock ownTaken(own);
  ForeignAccountLock outrankingTaken(outranking);
  ASSERT_TRUE(ownTaken.holds());
  ASSERT_TRUE(outrankingTaken.holds());
  struct stat info {};

  EXPECT_FALSE(service::isUsedMutex(cSession, "planted", norvale::SHUTDOWN_ALL_INSTANCES));
  Guard* guard = makeGuard("planted", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(guard), hx::NoError);
  EXPECT_EQ(Guard::runningInstances(cSession, "planted"), RunningInstances{norvale::STARTED_BY_USER_AS_INTERACTIVE});
  ASSERT_EQ(::stat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid()) << "the planted file was replaced by one of this account";
  for (const std::string& file : {kept, outranking}) {
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
    EXPECT_EQ(info.st_uid, service::testing::cForeignAccount) << file;
  }
}

// Root's lock files are readable by every account, which can lock them too:
// another account sitting on them neither keeps root's instance from
// starting nor restricts it.
TEST_F(ProcessRightToLifeObserverTest, AnotherAccountSittingOnRootsReadableLockFilesNeitherStopsNorRestricts)
{
  if (::geteuid() != 0) GTEST_SKIP() << "root's lock folder";
  for (PrivilegeOfProcess privilege : {norvale::STARTED_BY_USER_AS_INTERACTIVE, norvale::SHUTDOWN_ALL_INSTANCES})
    ASSERT_EQ(enforce(makeGuard("sitting", privilege)), hx::NoError) << "leaves its file behind";
  ASSERT_TRUE(owner.run([this] { guards.clear(); }));
  const std::string own = path("sitting", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  const std::string outranking = path("sitting", norvale::SHUTDOWN_ALL_INSTANCES);
  ASSERT_TRUE(service::testing::passableAbove(own.substr(0, own.find_last_of('/')), testFolders()));
  ForeignAccountLock ownTaken(own, ForeignAccountLock::Reads);
  ForeignAccountLock outrankingTaken(outranking, ForeignAccountLock::Reads);
  ASSERT_TRUE(ownTaken.holds());
  ASSERT_TRUE(outrankingTaken.holds());

  EXPECT_FALSE(service::isUsedMutex(cSession, "sitting", norvale::SHUTDOWN_ALL_INSTANCES));
  Guard* guard = makeGuard("sitting", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(guard), hx::NoError);
  EXPECT_EQ(on([&] { return guard->hasRightToLife(); }), hx::NoError);
  EXPECT_EQ(Guard::runningInstances(cSession, "sitting"), RunningInstances{norvale::STARTED_BY_USER_AS_INTERACTIVE});
  // An instance of ours that outranks it still restricts it.
  LockHolder service(path("sitting", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE));
  ASSERT_TRUE(service.holds());
  EXPECT_EQ(on([&] { return guard->hasRightToLife(); }), hx::hx_AccountRestriction);
}

// A guard's own lock counts as a running instance while the guard holds it;
// once the guard is gone, the file it left behind is judged by its holders
// again, and another account sitting on it is no instance of ours.
TEST_F(ProcessRightToLifeObserverTest, AGoneGuardsLockIsNotTakenForThisProcesssOwn)
{
  if (::geteuid() != 0) GTEST_SKIP() << "root's lock folder";
  const std::string own = path("gone", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  Guard* guard = makeGuard("gone", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  ASSERT_EQ(enforce(guard), hx::NoError);
  EXPECT_TRUE(service::isUsedMutex(cSession, "gone", norvale::STARTED_BY_USER_AS_INTERACTIVE));
  EXPECT_EQ(Guard::runningInstances(cSession, "gone"), RunningInstances{norvale::STARTED_BY_USER_AS_INTERACTIVE});
  ASSERT_TRUE(owner.run([this] { guards.clear(); }));
  EXPECT_FALSE(service::isUsedMutex(cSession, "gone", norvale::STARTED_BY_USER_AS_INTERACTIVE));

  ASSERT_TRUE(service::testing::passableAbove(own.substr(0, own.find_last_of('/')), testFolders()));
  ForeignAccountLock sitting(own, ForeignAccountLock::Reads);
  ASSERT_TRUE(sitting.holds());
  EXPECT_FALSE(service::isUsedMutex(cSession, "gone", norvale::STARTED_BY_USER_AS_INTERACTIVE));
  EXPECT_EQ(Guard::runningInstances(cSession, "gone"), RunningInstances{});
  // A new guard takes the file over and counts again.
  Guard* next = makeGuard("gone", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  ASSERT_EQ(enforce(next), hx::NoError);
  EXPECT_TRUE(service::isUsedMutex(cSession, "gone", norvale::STARTED_BY_USER_AS_INTERACTIVE));
}

TEST_F(ProcessRightToLifeObserverTest, ALinkAtTheLockPathIsNotFollowed)
{
  const std::string target = std::string(std::getenv("TMPDIR")) + "/elsewhere";
  ASSERT_EQ(::symlink(target.c_str(), path("linked", norvale::STARTED_BY_USER_AS_INTERACTIVE).c_str()), 0);
  Guard* guard = makeGuard("linked", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(guard), hx::hx_ApplicationAlreadyRunning);
  struct stat info {};
  EXPECT_NE(::lstat(target.c_str(), &info), 0) << "nothing was created through the link";
}

TEST_F(ProcessRightToLifeObserverTest, ALockHeldForAnInstantDoesNotRefuseALoneStarterOneHeldOnDoes)
{
  const std::string file = path("instant", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  const int probe = ::open(file.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(probe, 0);
  ASSERT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
  // A watcher's probe: taken now, let go a moment later.
  std::thread letGo([probe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(Guard::cLockRetryMs));
    ::flock(probe, LOCK_UN);
  });
  Guard* starter = makeGuard("instant", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(starter), hx::NoError);
  letGo.join();
  ::close(probe);

  const std::string heldFile = path("heldon", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  const int held = ::open(heldFile.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  Guard* refused = makeGuard("heldon", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(enforce(refused), hx::hx_ApplicationAlreadyRunning);
  ::close(held);
}

TEST_F(ProcessRightToLifeObserverTest, StopMonitoringKeepsTheLockAndCallsNothing)
{
  Guard* user = makeGuard("stopped", norvale::STARTED_BY_USER_AS_INTERACTIVE);
  ASSERT_EQ(enforce(user), hx::NoError);
  ASSERT_TRUE(owner.run([&] { user->stopMonitoring(); }));
  LockHolder service(path("stopped", norvale::SHUTDOWN_ALL_INSTANCES));
  ASSERT_TRUE(service.holds());
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * Guard::cWatchPeriodMs));
  EXPECT_EQ(lost.load(), 0);
  EXPECT_TRUE(service::isUsedMutex(cSession, "stopped", norvale::STARTED_BY_USER_AS_INTERACTIVE));
  EXPECT_FALSE(service::isUsedMutex(static_cast<std::uint32_t>(-1), "stopped", norvale::SHUTDOWN_ALL_INSTANCES))
      << "a negative session finds nothing";
}

}  // namespace
