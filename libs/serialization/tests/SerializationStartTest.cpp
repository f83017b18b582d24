#include "lifetime/Serialization.h"

#include "ChildProcess.h"
#include "lifetime/SerializationLifetime.h"
#include "support/MicroSocks.h"
#include "support/ServiceProcess.h"
#include "support/TransportTesting.h"
#include "threading/Thread.h"
#include "transport/CACertStore.h"
#include "transport/HTTPRequest.h"
#include "transport/WorkerThread.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

// Every case changes process state that is never put back (the start
// count, the creator stacks, the cancel flag of the HTTP requests), so each
// runs in a child process of its own; a failed check inside ends the child
// with the line number.
#define CHECK_IN_CHILD(condition) \
  do {                            \
    if (!(condition)) {           \
      std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
      std::_Exit(1);              \
    }                             \
  } while (0)

namespace {

// Runs `body` in a forked child; passes when it ends with code 0.
#define IN_FRESH_PROCESS(body)                                                             \
  do {                                                                                     \
    const norvale::testing::ChildOutcome outcome = norvale::testing::runInChild([&] body); \
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.errors; \
  } while (0)

struct Phases {
  std::mutex lock;
  std::vector<int> seen;
  std::vector<bool> caFileThere;
  std::string caFile;
};
Phases* gPhases = nullptr;

void recordPhase(LAYER_LIFETIME phase)
{
  std::lock_guard<std::mutex> hold(gPhases->lock);
  gPhases->seen.push_back(phase);
  gPhases->caFileThere.push_back(std::filesystem::exists(gPhases->caFile));
}

TEST(SerializationStart, NestedStartsNeedAsManyReleases)
{
  IN_FRESH_PROCESS({
    CHECK_IN_CHILD(sl::globalConnectionSettingsManager() == nullptr);
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::hx_LibIsNotInitialized);
    CHECK_IN_CHILD(!sl::IsSerializationInitialized());
    CHECK_IN_CHILD(sl::InitializeSerialization() == hx::NoError);
    sl::ConnectionSettingsManager* manager = sl::globalConnectionSettingsManager();
    CHECK_IN_CHILD(manager != nullptr);
    CHECK_IN_CHILD(sl::InitializeSerialization() == hx::NoError);
    CHECK_IN_CHILD(sl::globalConnectionSettingsManager() == manager);
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::hx_LibIsNotInitialized);
    CHECK_IN_CHILD(sl::IsSerializationInitialized());
    CHECK_IN_CHILD(sl::globalConnectionSettingsManager() == manager);
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::NoError);
    CHECK_IN_CHILD(!sl::IsSerializationInitialized());
    CHECK_IN_CHILD(sl::globalConnectionSettingsManager() == nullptr);
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::hx_LibIsNotInitialized);
  });
}

TEST(SerializationStart, ReleaseEndsTheWorkerThreadAndStartRunsAgain)
{
  IN_FRESH_PROCESS({
    CHECK_IN_CHILD(sl::ConnectionSettingsWorkerThread::getSingleton() == nullptr);
    sl::InitializeSerialization();
    hx::threading::ThreadObj* worker = sl::ConnectionSettingsWorkerThread::getSingleton();
    CHECK_IN_CHILD(worker != nullptr);
    CHECK_IN_CHILD(worker->getName() == "ConnectionSettings_WorkerThread");
    const long id = worker->getInternalId();
    CHECK_IN_CHILD(hx::threading::Thread::getThreadByInternalId(id) != nullptr);
    sl::ReleaseSerialization();
    CHECK_IN_CHILD(hx::threading::Thread::getThreadByInternalId(id) == nullptr);
    CHECK_IN_CHILD(sl::ConnectionSettingsWorkerThread::getSingleton() == nullptr);
    // A later start builds everything again.
    sl::InitializeSerialization();
    CHECK_IN_CHILD(sl::globalConnectionSettingsManager() != nullptr);
    hx::threading::ThreadObj* again = sl::ConnectionSettingsWorkerThread::getSingleton();
    CHECK_IN_CHILD(again != nullptr && again->getInternalId() != id);
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::NoError);
  });
}

TEST(SerializationStart, ReceiversSeeBothPhasesInOrderAndTheCaFileGoesFirst)
{
  IN_FRESH_PROCESS({
    Phases phases;
    gPhases = &phases;
    sl::InitializeSerialization();
    std::string caFile;
    CHECK_IN_CHILD(sl::CACertStore::getCAFileName(caFile));
    CHECK_IN_CHILD(std::filesystem::exists(caFile));
    phases.caFile = caFile;
    // On a thread of its own: the release waits for the queued calls.
    sl::testing::QueueThread receiver("lifetime receiver");
    sl::getSerializationLifetimeEvent()->connect(&recordPhase, receiver.thread().getHandle());
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::NoError);
    {
      std::lock_guard<std::mutex> hold(phases.lock);
      CHECK_IN_CHILD((phases.seen == std::vector<int>{LAYER_RELEASE_BEGINS, LAYER_RELEASE_DONE}));
      // The store was connected first, so the file is gone by the time the
      // receiver hears of phase 0.
      CHECK_IN_CHILD((phases.caFileThere == std::vector<bool>{false, false}));
    }
    CHECK_IN_CHILD(!std::filesystem::exists(caFile));
    sl::getSerializationLifetimeEvent()->disconnect_all();
  });
}

TEST(SerializationStart, ReleaseGivesUpOnAReceiverThatNeverRuns)
{
  IN_FRESH_PROCESS({
    sl::InitializeSerialization();
    sl::setSerializationReleaseWaitMs(200);
    // A thread whose queue is held by a call that waits for the release.
    sl::testing::QueueThread stuck("stuck receiver");
    std::promise<void> released;
    std::shared_future<void> releasedFuture = released.get_future().share();
    stuck.thread().post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<std::function<void()>>(
        [releasedFuture] { releasedFuture.wait(); })));
    sl::getSerializationLifetimeEvent()->connect(&recordPhase, stuck.thread().getHandle());
    Phases phases;
    gPhases = &phases;
    const auto start = std::chrono::steady_clock::now();
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::NoError);
    CHECK_IN_CHILD(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(200));
    released.set_value();
    CHECK_IN_CHILD(sl::testing::waitFor([&] {
      std::lock_guard<std::mutex> hold(phases.lock);
      return phases.seen.size() == 2;
    }));
    sl::getSerializationLifetimeEvent()->disconnect_all();
  });
}

TEST(SerializationStart, ReleaseCancelsRunningHttpRequestsAndWaitsForThem)
{
  IN_FRESH_PROCESS({
    nsvc::test::ServiceProcess service(NORVALE_SERVICE_EXE);
    sl::testing::MicroSocks socks;
    CHECK_IN_CHILD(service.started() && socks.ready());
    CHECK_IN_CHILD(service.command(R"({"cmd":"web.set","path":"/slow","status":200,"body":"late","delayMs":20000})") ==
                   R"({"ok":true})");
    sl::InitializeSerialization();
    // The request takes the SOCKS5 port from the process-wide manager.
    sl::globalConnectionSettingsManager()->setDynamicForwardAddress(sl::Url("127.0.0.1", socks.port()));
    std::atomic<int> result{-1};
    std::atomic<bool> started{false};
    std::thread transfer([&] {
      sl::HTTPRequest request("slow", sl::CurlInterface::CURL_HTTP_REQUEST,
                              "http://127.0.0.1:" + std::to_string(service.port("web")) + "/slow", "", nullptr, 0,
                              nullptr, nullptr, nullptr, nullptr);
      CHECK_IN_CHILD(request.isSocks5_ProxyConfigured());
      started = true;
      result = static_cast<int>(request.doRequest());
    });
    CHECK_IN_CHILD(sl::testing::waitFor([&] { return started.load(); }));
    CHECK_IN_CHILD(sl::testing::waitFor([&] {
      return service.command(R"({"cmd":"web.fetches","path":"/slow"})").find('1') != std::string::npos;
    }));
    CHECK_IN_CHILD(sl::ReleaseSerialization() == hx::NoError);
    // The release returned only once the request was gone.
    CHECK_IN_CHILD(sl::HTTPRequest::getLivingRequestCount() == 0);
    transfer.join();
    CHECK_IN_CHILD(result.load() == static_cast<int>(hx::sl_DisconnectByUser));
  });
}

}  // namespace
