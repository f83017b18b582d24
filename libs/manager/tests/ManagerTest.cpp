// The start and release of the foundation change process-wide state (the
// layer timer, the pool, the log, the start count), so every case runs in a
// freshly started process of its own and reports its findings on standard
// error.
#include "manager/Manager.h"

#include "io/ModuleVersion.h"
#include "io/unix/ModuleSource.h"
#include "log/FullLog.h"
#include "log/LogContainer.h"
#include "private/TiremCoreApplication.h"
#include "support/LogCapture.h"
#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadPool.h"
#include "time/LayerTimer.h"
#include "unix/BasicService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using hx::testsupport::Gate;
using hx::testsupport::makeCall;
using hx::testsupport::RunningThread;
using hx::threading::ThreadPool;
using hx::time::LayerTimer;
using norvale::testing::LogCapture;
using Clock = std::chrono::steady_clock;

// Checks inside the child: a failed one is written to standard error (the
// death test shows it) and makes the child end with 1.
class ChildChecks {
public:
  void expect(bool ok, const std::string& what)
  {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    mFailed = true;
  }
  [[noreturn]] void finish()
  {
    std::fflush(nullptr);
    std::_Exit(mFailed ? 1 : 0);
  }

private:
  bool mFailed = false;
};

#define RUN_IN_FRESH_PROCESS(body) \
  GTEST_FLAG_SET(death_test_style, "threadsafe"); \
  EXPECT_EXIT( \
      { \
        ::alarm(30); /* a hanging child ends */ \
        ChildChecks checks; \
        body(checks); \
        checks.finish(); \
      }, \
      ::testing::ExitedWithCode(0), "")

bool servicesRun() { return LayerTimer::GetSingletonPtr() != nullptr && ThreadPool::GetSingletonPtr() != nullptr; }
bool servicesGone() { return LayerTimer::GetSingletonPtr() == nullptr && ThreadPool::GetSingletonPtr() == nullptr; }

// Records the phases it receives, the thread and whether the services
// existed at that moment.
struct LifetimeReceiver : hx::delegate::CallBack {
  ~LifetimeReceiver() override { disconnect_all(); }
  void onLifetime(LAYER_LIFETIME phase)
  {
    std::lock_guard<std::mutex> lock(mLock);
    phases.push_back(phase);
    threads.push_back(pthread_self());
    servicesAlive.push_back(servicesRun());
  }
  std::mutex mLock;
  std::vector<int> phases;
  std::vector<pthread_t> threads;
  std::vector<bool> servicesAlive;
};

std::vector<LogCapture::Line> bannerLines(const LogCapture& log) { return log.linesWith("## Software: ##"); }

TEST(ManagerDeathTest, RepeatedStartOnlyCountsAndNeedsItsOwnRelease)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    LogCapture log;
    checks.expect(!hx::IsManagerInitialized(), "not initialised before the start");
    checks.expect(hx::InitializeManager() == hx::NoError, "first start");
    checks.expect(hx::IsManagerInitialized(), "initialised after the start");
    checks.expect(servicesRun(), "timer and pool made by the start");
    checks.expect(LayerTimer::IsDynamicSingleton() && ThreadPool::IsDynamicSingleton(), "held as dynamic");
    checks.expect(LayerTimer::GetSingletonPtr()->resolutionQs() == 16000, "timer of 16 ms");
    LayerTimer* timer = LayerTimer::GetSingletonPtr();
    ThreadPool* pool = ThreadPool::GetSingletonPtr();

    checks.expect(hx::InitializeManager() == hx::NoError, "second start");
    checks.expect(bannerLines(log).size() == 1, "one banner for two starts");
    checks.expect(LayerTimer::GetSingletonPtr() == timer && ThreadPool::GetSingletonPtr() == pool,
                  "second start keeps the services");

    checks.expect(hx::ReleaseManager() == hx::hx_LibIsNotInitialized, "first release refused");
    checks.expect(hx::IsManagerInitialized() && servicesRun(), "first release leaves everything running");
    checks.expect(hx::ReleaseManager() == hx::NoError, "second release");
    checks.expect(!hx::IsManagerInitialized(), "not initialised after the release");
    checks.expect(servicesGone(), "timer and pool gone after the release");
    checks.expect(!LayerTimer::IsDynamicSingleton() && !ThreadPool::IsDynamicSingleton(), "holders cleared");
    checks.expect(hx::ReleaseManager() == hx::hx_LibIsNotInitialized, "release after the release refused");

    // A full release allows a new start, with new services and a new banner.
    checks.expect(hx::InitializeManager() == hx::NoError && servicesRun(), "restart");
    checks.expect(bannerLines(log).size() == 2, "a restart writes the banner again");
    checks.expect(hx::ReleaseManager() == hx::NoError && servicesGone(), "release of the restart");
  });
}

TEST(ManagerDeathTest, ReleaseWithoutStartEmitsNothing)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    LifetimeReceiver direct;
    hx::getManagerLifetimeEvent()->connect(&direct, &LifetimeReceiver::onLifetime);
    checks.expect(hx::ReleaseManager() == hx::hx_LibIsNotInitialized, "refused");
    checks.expect(direct.phases.empty(), "no lifetime emission");
    checks.expect(!hx::IsManagerInitialized(), "the count stays at 0");
    // The refused release did not drive the count below 0: one start still
    // initialises, and one release still releases.
    hx::InitializeManager();
    checks.expect(servicesRun(), "a start after the refusal works");
    checks.expect(hx::ReleaseManager() == hx::NoError, "its release works");
    checks.expect(direct.phases == std::vector<int>({0, 1}), "direct receiver gets 0 then 1");
  });
}

TEST(ManagerDeathTest, BannerIsWrittenOnceInItsFormAfterTheTimingPoint)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    LogCapture log;
    hx::InitializeManager();
    const auto banners = bannerLines(log);
    checks.expect(banners.size() == 1, "one banner line");
    if (banners.size() == 1) {
      const std::string& text = banners[0].text;
      const std::string rule(85, '=');
      checks.expect(banners[0].level == hx::LogProfile, "banner at LogProfile");
      checks.expect(text.rfind("\nlibs/manager/src/manager/Manager.cpp(", 0) == 0, "begins with a break and the position: " + text);
      std::ostringstream expected;
      expected << " : \n\n\n" << rule << "\n           norvale Software AG, 2005-2024\n"
               << "           build: " << hx::io::getModuleVersion(hx::platform::moduleSource().executablePath())
               << " (release)\n## Software: ##\n    " << hx::basic_service::getOSDisplayString() << "\n    Mac Browser\n"
               << "## Hardware: ## \n\n## User: ##\n    running NOT as service\n    running elevated\n    \n";
      const auto at = text.find(" : \n");
      checks.expect(at != std::string::npos && text.substr(at) == expected.str(), "banner text: " + text);
    }
    const auto closing = log.linesWith(std::string(85, '=') + "\n\n\n");
    checks.expect(closing.size() == 1 && closing[0].text == std::string(85, '=') + "\n\n\n", "closing line");
    hx::ReleaseManager();
  });
}

// The log's set-up hangs itself into the first line made while the
// foundation counts as initialised; the start makes that line itself.
std::atomic<int> gSetUps{0};
bool setUpLog()
{
  if (!hx::IsManagerInitialized()) return false;
  ++gSetUps;
  return hx::FullLog::init(0, hx::LogVerbose, "");
}

TEST(ManagerDeathTest, StartSetsTheLogUpAndReleaseClosesIt)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    LogCapture log;
    hx::log_detail::SetupHooks hooks;
    hooks.lazyStart = &setUpLog;
    hx::log_detail::setSetupHooks(hooks);
    hx::InitializeManager();
    checks.expect(gSetUps == 1, "log set up once during the start");
    checks.expect(hx::FullLog::isInitialized(), "log runs after the start");
    // The first exception line of the process carries the count 0.
    const std::string labelOnly = std::string(hx::LogContainer::label(hx::LogException)) + ":0: \n";
    std::vector<std::string> exceptionLines;
    for (const auto& line : log.lines())
      if (line.level == hx::LogException) exceptionLines.push_back(line.text);
    checks.expect(exceptionLines == std::vector<std::string>({labelOnly}),
                  "the held line is handed over as a line without text: " +
                      (exceptionLines.empty() ? std::string("none") : exceptionLines[0]));
    hx::log_detail::setSetupHooks({});
    hx::ReleaseManager();
    checks.expect(!hx::FullLog::isInitialized(), "log closed by the release");
  });
}

// The same start writing into a real log file: the held line must end
// there, so the next line of the file starts on its own line.
std::string gLogFile;
bool setUpFileLog()
{
  if (!hx::IsManagerInitialized()) return false;
  return hx::FullLog::init(hx::LogToFile, hx::LogVerbose, gLogFile);
}

TEST(ManagerDeathTest, HeldStartLineEndsBeforeTheNextLineOfTheFile)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    const char* tmp = std::getenv("TMPDIR");
    gLogFile = std::string(tmp != nullptr ? tmp : "/tmp") + "/start-" + std::to_string(::getpid()) + ".log";
    hx::log_detail::SetupHooks hooks;
    hooks.lazyStart = &setUpFileLog;
    hx::log_detail::setSetupHooks(hooks);
    hx::InitializeManager();
    HX_LOG(hx::LogInfo) << "first line after the start";
    hx::log_detail::setSetupHooks({});
    hx::ReleaseManager();

    std::FILE* file = std::fopen(gLogFile.c_str(), "r");
    checks.expect(file != nullptr, "log file written");
    if (file == nullptr) return;
    std::vector<std::string> lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) lines.emplace_back(buffer);
    std::fclose(file);
    std::remove(gLogFile.c_str());

    const std::string label = std::string(hx::LogContainer::label(hx::LogException)) + ":0: ";
    bool heldLineWhole = false;
    bool nextLineOwn = false;
    for (const auto& line : lines) {
      if (line == label + "\n") heldLineWhole = true;
      if (line.find("first line after the start") != std::string::npos) nextLineOwn = line.rfind(label, 0) != 0;
    }
    checks.expect(heldLineWhole, "the held line stands alone in the file");
    checks.expect(nextLineOwn, "the next line does not continue the held one");
  });
}

TEST(ManagerDeathTest, StartKeepsServicesThatExistAlready)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    auto* pool = new ThreadPool(2);
    hx::InitializeManager();
    checks.expect(ThreadPool::GetSingletonPtr() == pool && !ThreadPool::IsDynamicSingleton(), "pool kept");
    checks.expect(LayerTimer::GetSingletonPtr() != nullptr, "timer made");
    hx::ReleaseManager();
    checks.expect(servicesGone(), "both released");
  });
}

TEST(ManagerDeathTest, ReceiversGetZeroThenOneOnTheirOwnThreads)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    RunningThread worker("lifetime receiver");
    LifetimeReceiver receiver;
    hx::InitializeManager();
    hx::getManagerLifetimeEvent()->connect(&receiver, &LifetimeReceiver::onLifetime, worker.thread.getHandle());
    checks.expect(hx::ReleaseManager() == hx::NoError, "release");
    std::lock_guard<std::mutex> lock(receiver.mLock);
    checks.expect(receiver.phases == std::vector<int>({0, 1}), "0 then 1, both before the release returned");
    checks.expect(receiver.servicesAlive == std::vector<bool>({true, false}), "services exist at 0, gone at 1");
    for (pthread_t thread : receiver.threads)
      checks.expect(pthread_equal(thread, worker.thread.getNativeId()) != 0, "delivered on the receiver's thread");
  });
}

TEST(ManagerDeathTest, BlockedReceiverEndsEachPhaseAtTheLimit)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    constexpr unsigned cLimit = 300;
    hx::setManagerReleaseWaitMs(cLimit);
    // The receiver outlives its thread, which delivers the held-up calls when
    // it ends.
    LifetimeReceiver receiver;
    RunningThread blocked("blocked receiver");
    hx::InitializeManager();
    hx::getManagerLifetimeEvent()->connect(&receiver, &LifetimeReceiver::onLifetime, blocked.thread.getHandle());
    Gate gate;
    checks.expect(hx::testsupport::holdUntilOpened(blocked.thread, gate), "receiver's thread held up");
    const auto start = Clock::now();
    checks.expect(hx::ReleaseManager() == hx::NoError, "release goes on regardless");
    const auto took = Clock::now() - start;
    checks.expect(took >= std::chrono::milliseconds(2 * cLimit), "waits the limit in both phases");
    checks.expect(took < std::chrono::milliseconds(2 * cLimit + 2000), "and not much longer");
    checks.expect(servicesGone(), "services gone");
    {
      std::lock_guard<std::mutex> lock(receiver.mLock);
      checks.expect(receiver.phases.empty(), "nothing delivered while held up");
    }
    gate.open();
  });
}

TEST(ManagerDeathTest, WaitKeepsTheMainThreadsQueueRunning)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    hx::TiremCoreApplication app("ManagerTest");
    RunningThread worker("lifetime receiver");
    hx::InitializeManager();
    // On 0 the worker asks the main thread for a call and waits for it: the
    // release's wait must run the main thread's queue meanwhile.
    static std::atomic<bool> mainCallRan{false};
    static hx::TiremCoreApplication* application = &app;
    struct AsksMainThread : hx::delegate::CallBack {
      ~AsksMainThread() override { disconnect_all(); }
      void onLifetime(LAYER_LIFETIME phase)
      {
        if (phase != LAYER_RELEASE_BEGINS) return;
        Gate ran;
        hx::threading::post2thread(application->getHandle(), makeCall([&ran] {
                                     mainCallRan = true;
                                     ran.open();
                                   }));
        ran.wait(3000);
      }
    } receiver;
    hx::getManagerLifetimeEvent()->connect(&receiver, &AsksMainThread::onLifetime, worker.thread.getHandle());
    const auto start = Clock::now();
    hx::ReleaseManager();
    checks.expect(mainCallRan, "main thread's call ran during the wait");
    checks.expect(Clock::now() - start < std::chrono::milliseconds(2500), "without waiting out the worker");
  });
}

}  // namespace

namespace {

TEST(ManagerDeathTest, StartInstallsTheLogSetUpAndReleaseRemovesIt)
{
  RUN_IN_FRESH_PROCESS([](ChildChecks& checks) {
    checks.expect(!hx::log_detail::hasLazyStart(), "no set-up before the start");
    hx::InitializeManager();
    checks.expect(hx::log_detail::hasLazyStart(), "the start installs the set-up");
    hx::ReleaseManager();
    checks.expect(!hx::log_detail::hasLazyStart(), "the release removes it");
  });
}

}  // namespace
