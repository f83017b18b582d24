#include "transport/detection/ConnectionSettingsManager.h"

#include "lifetime/Serialization.h"
#include "support/TransportTesting.h"
#include "threading/Thread.h"
#include "transport/WorkerThread.h"
#include "transport/detection/DetectionInterface.h"
#include "transport/detection/DetectionJob.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Manager = sl::ConnectionSettingsManager;
using sl::testing::QueueThread;
using sl::testing::waitFor;

// What the fake detection was asked, one entry per detect.
struct Attempt {
  std::string url;
  sl::CONNECTION_MODI mode;
  sl::ProxyProperty proxy;
  std::string thread;
};

// The script shared by every fake detection of a test: answers per attempt
// (by a function of the attempt number and the route), an optional hold of
// the first attempt until cancelled or opened, and the record.
struct Script {
  std::mutex lock;
  std::condition_variable changed;
  std::function<sl::Route(int, const sl::Route&)> answer;
  bool holdFirst = false;
  bool held = false;
  bool released = false;
  int cancels = 0;
  int checks = 0;
  std::vector<Attempt> attempts;
  std::vector<std::string> events;

  void release()
  {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
  bool waitHeld()
  {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, sl::testing::cLimit, [this] { return held; });
  }
  std::size_t attemptCount()
  {
    std::lock_guard<std::mutex> hold(lock);
    return attempts.size();
  }
};

Script* gScript = nullptr;

class FakeDetection : public sl::DetectionInterface {
public:
  sl::Route detect(const sl::Route& route) override
  {
    std::unique_lock<std::mutex> hold(gScript->lock);
    const int n = static_cast<int>(gScript->attempts.size());
    const hx::threading::Thread* thread = hx::threading::Thread::currentThread();
    gScript->attempts.push_back({route.mUrl.toString(), route.mMode, route.mProxy, thread ? thread->getName() : ""});
    gScript->events.push_back("detect " + route.mUrl.toString());
    if (n == 0 && gScript->holdFirst) {
      gScript->held = true;
      gScript->changed.notify_all();
      gScript->changed.wait_for(hold, sl::testing::cLimit, [this] { return gScript->released || mCancelled; });
      if (mCancelled) {
        sl::Route cancelled = route;
        cancelled.mLastError = hx::hx_UserCanceldAction;
        return cancelled;
      }
    }
    return gScript->answer(n, route);
  }
  void cancel() override
  {
    std::lock_guard<std::mutex> hold(gScript->lock);
    ++gScript->cancels;
    mCancelled = true;
    gScript->changed.notify_all();
  }
  void checkRoute(sl::Route& route) override
  {
    std::lock_guard<std::mutex> hold(gScript->lock);
    ++gScript->checks;
    route.mUrl.setServer("192.0.2.7");
  }

private:
  bool mCancelled = false;
};

sl::DetectionInterface::Pointer createFake() { return sl::DetectionInterface::Pointer(new FakeDetection()); }

sl::ProxyProperty proxyAt(const std::string& host, const std::string& port, const std::string& login = "",
                          sl::PROXY_PROPERTIES behaviour = sl::HAS_PROXY)
{
  sl::ProxyProperty proxy;
  proxy.mAddress.mData.mProxyAddress = host;
  proxy.mAddress.mData.mProxyPort = port;
  proxy.mLogin.mData.mLogin = login;
  if (!login.empty()) proxy.mLogin.mData.mPassword = login + "-secret";
  proxy.mBehaviour = behaviour;
  return proxy;
}

// The route a working detection gives: the request's URL and proxy, one mode.
sl::Route success(const sl::Route& request, sl::CONNECTION_MODI mode)
{
  sl::Route route = request;
  route.mMode = mode;
  route.mLastError = hx::NoError;
  return route;
}

sl::Route failure(const sl::Route& request, hx::ErrorID error)
{
  sl::Route route = request;
  route.mLastError = error;
  return route;
}

struct Result {
  sl::Routes2Server routes;
  hx::ErrorID error = hx::NoError;
  std::string thread;
};

class ConnectionSettingsManagerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    sl::InitializeSerialization();
    gScript = &script;
    sl::DetectionInterface::pushCreateDetectionMethod(&createFake);
    manager = std::make_unique<Manager>();
  }
  void TearDown() override
  {
    manager.reset();
    // The creator thread still drops what its last calls held (routes,
    // proxy properties), which uses its serialization context: it ends
    // before that context is released.
    creator.thread().FinishThread();
    sl::DetectionInterface::popCreateDetectionMethod();
    gScript = nullptr;
    sl::ReleaseSerialization();
  }

  // A job made on the creator thread; its result is recorded in order.
  SmartPtr<Manager::DetectionJobInterface> start(const std::string& url, Manager::DETECTION_STRATEGY strategy,
                                                 const sl::ProxyProperty* proxy = nullptr,
                                                 sl::CONNECTION_MODI modes = sl::ALL_CONNECTION_MODI)
  {
    SmartPtr<Manager::DetectionJobInterface> job;
    EXPECT_TRUE(creator.run([&] {
      job = manager->identifyConnectionSettings(
          [this, url](const sl::Routes2Server& routes, hx::ErrorID& error) {
            std::lock_guard<std::mutex> hold(resultLock);
            results.push_back({routes, error, hx::threading::Thread::currentThread()->getName()});
            std::lock_guard<std::mutex> record(script.lock);
            script.events.push_back("result " + url);
          },
          url, strategy, proxy, modes);
    }));
    return job;
  }
  bool waitResults(std::size_t n, std::chrono::milliseconds limit = sl::testing::cLimit)
  {
    return waitFor(
        [&] {
          std::lock_guard<std::mutex> hold(resultLock);
          return results.size() >= n;
        },
        limit);
  }
  Result result(std::size_t i)
  {
    std::lock_guard<std::mutex> hold(resultLock);
    return results.at(i);
  }

  Script script;
  QueueThread creator{"job creator"};
  std::unique_ptr<Manager> manager;
  std::mutex resultLock;
  std::vector<Result> results;
};

TEST_F(ConnectionSettingsManagerTest, JobsRunOneAtATimeInOrderAndReportOnTheCreatorThread)
{
  script.holdFirst = true;
  script.answer = [](int, const sl::Route& r) { return success(r, sl::DIRECT_SSL); };
  start("https://first.example:443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(script.waitHeld());
  start("https://second.example:443", Manager::STRATEGY_NO_PROXY);
  // The second job waits behind the first.
  EXPECT_FALSE(waitFor([&] { return script.attemptCount() > 1; }, std::chrono::milliseconds(200)));
  script.release();
  ASSERT_TRUE(waitResults(2));

  // Copied out, so that the script's lock is never held while the result
  // lock is taken: the result callback takes them the other way round.
  std::vector<std::string> events;
  std::string firstAttemptThread;
  {
    std::lock_guard<std::mutex> hold(script.lock);
    events = script.events;
    ASSERT_FALSE(script.attempts.empty());
    firstAttemptThread = script.attempts[0].thread;
  }
  const std::vector<std::string> expected = {"detect https://first.example:443/", "result https://first.example:443",
                                             "detect https://second.example:443/",
                                             "result https://second.example:443"};
  // The first result is posted before the second job starts; the creator
  // may run it before or after that start.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], expected[0]);
  EXPECT_EQ(events[3], expected[3]);
  EXPECT_EQ(firstAttemptThread, "ConnectionSettings_WorkerThread");
  EXPECT_EQ(result(0).thread, "job creator");
  EXPECT_EQ(result(0).error, hx::NoError);
  ASSERT_EQ(result(0).routes.size(), 1u);
  EXPECT_EQ(result(0).routes[0].mMode, sl::DIRECT_SSL);
  EXPECT_EQ(result(1).routes.at(0).mUrl.getServer(), "second.example");
}

TEST_F(ConnectionSettingsManagerTest, ProxyAddressesComeFromTheSourcesInTheirOrder)
{
  // A first job through proxy C leaves C as the cached proxy.
  const sl::ProxyProperty cached = proxyAt("cached", "3128");
  script.answer = [&](int n, const sl::Route& r) {
    return n == 0 ? success(r, sl::PROXY_SSL) : failure(r, hx::sl_UnknownNetworkProperties);
  };
  start("https://server.example:443", Manager::STRATEGY_JOB_PROXY, &cached);
  ASSERT_TRUE(waitResults(1));
  ASSERT_EQ(manager->getCachedProxy().mAddress.mData.mProxyAddress, "cached");

  manager->setAppWideProxy(proxyAt("appwide", "8080"));
  manager->setSecondaryProxy(proxyAt("secondary", "8081"));
  const sl::ProxyProperty jobProxy = proxyAt("job", "8082");
  // Another scheme, so that the cached route does not answer.
  start("urp://server.example:443", Manager::STRATEGY_ALL, &jobProxy);
  ASSERT_TRUE(waitResults(2));

  std::vector<std::string> tried;
  for (std::size_t i = 1; i < script.attempts.size(); ++i)
    tried.push_back(script.attempts[i].proxy.mAddress.mData.mProxyAddress);
  // The no-proxy source knows nothing, so it is never taken.
  EXPECT_EQ(tried, (std::vector<std::string>{"cached", "job", "appwide", "secondary"}));
  EXPECT_EQ(result(1).error, hx::sl_UnknownNetworkProperties);
  EXPECT_TRUE(result(1).routes.empty());
}

TEST_F(ConnectionSettingsManagerTest, AcceptanceRulesOfAddressSources)
{
  struct Case {
    const char* name;
    sl::ProxyProperty appWide;
    sl::ProxyProperty secondary;
    std::vector<std::string> tried;  // address, or "direct" for NO_PROXY
  };
  const std::vector<Case> cases = {
      {"same address with HAS_PROXY is skipped", proxyAt("job", "8082"), proxyAt("other", "1"), {"job", "other"}},
      {"NO_PROXY is taken even with the same address", proxyAt("job", "8082"),
       proxyAt("job", "8082", "", sl::NO_PROXY), {"job", "direct"}},
      {"UNKNOWN_PROPERTIES is skipped", proxyAt("fresh", "1", "", sl::UNKNOWN_PROPERTIES), proxyAt("other", "1"),
       {"job", "other"}},
  };
  script.answer = [](int, const sl::Route& r) { return failure(r, hx::sl_UnknownNetworkProperties); };
  const sl::ProxyProperty jobProxy = proxyAt("job", "8082");
  std::size_t seen = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    manager->setAppWideProxy(cases[i].appWide);
    manager->setSecondaryProxy(cases[i].secondary);
    start("https://server.example:443",
          static_cast<Manager::DETECTION_STRATEGY>(Manager::STRATEGY_JOB_PROXY | Manager::STRATEGY_APP_WIDE_PROXY |
                                                   Manager::STRATEGY_SECONDARY_PROXY),
          &jobProxy);
    ASSERT_TRUE(waitResults(i + 1));
    std::vector<std::string> tried;
    std::lock_guard<std::mutex> hold(script.lock);
    for (; seen < script.attempts.size(); ++seen) {
      const sl::ProxyProperty& p = script.attempts[seen].proxy;
      tried.push_back(p.mBehaviour == sl::NO_PROXY ? "direct" : p.mAddress.mData.mProxyAddress);
    }
    EXPECT_EQ(tried, cases[i].tried);
  }
}

TEST_F(ConnectionSettingsManagerTest, RefusedLoginTakesTheNextSourceAndKeepsTheProxyOnFailure)
{
  // Job and app-wide proxy are the same proxy with other logins.
  const sl::ProxyProperty jobProxy = proxyAt("proxy", "3128", "first");
  manager->setAppWideProxy(proxyAt("proxy", "3128", "second"));
  const auto strategy =
      static_cast<Manager::DETECTION_STRATEGY>(Manager::STRATEGY_JOB_PROXY | Manager::STRATEGY_APP_WIDE_PROXY);

  script.answer = [](int, const sl::Route& r) {
    return r.mProxy.mLogin.mData.mLogin == "second" ? success(r, sl::PROXY_SSL)
                                                    : failure(r, hx::sl_WrongProxyCredentials);
  };
  start("https://server.example:443", strategy, &jobProxy);
  ASSERT_TRUE(waitResults(1));
  ASSERT_EQ(script.attemptCount(), 2u);
  EXPECT_EQ(script.attempts[0].proxy.mLogin.mData.mLogin, "first");
  EXPECT_EQ(script.attempts[1].proxy.mLogin.mData.mLogin, "second");
  EXPECT_EQ(result(0).error, hx::NoError);
  EXPECT_EQ(manager->getCachedProxy().mLogin.mData.mLogin, "second");

  // No source has a login left to offer: the proxy whose login failed stays
  // the cached one.
  script.answer = [](int, const sl::Route& r) { return failure(r, hx::sl_WrongProxyCredentials); };
  manager->clearCachedProxy();
  start("urp://server.example:443", strategy, &jobProxy);
  ASSERT_TRUE(waitResults(2));
  EXPECT_EQ(script.attemptCount(), 4u);
  EXPECT_EQ(result(1).error, hx::sl_WrongProxyCredentials);
  EXPECT_EQ(manager->getCachedProxy().mAddress.mData.mProxyAddress, "proxy");
  EXPECT_EQ(manager->getCachedProxy().mLogin.mData.mLogin, "second");
}

TEST_F(ConnectionSettingsManagerTest, CachedRouteAnswersLaterJobsOfTheSameScheme)
{
  script.answer = [](int, const sl::Route& r) { return success(r, sl::DIRECT_SSL); };
  start("https://server.example:443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(waitResults(1));
  // A direct success keeps no proxy.
  EXPECT_EQ(manager->getCachedProxy().mBehaviour, sl::UNKNOWN_PROPERTIES);
  Manager::RouteMap routes;
  ASSERT_EQ(manager->getSchemeSpecificRoutes(&routes)->count(sl::URL_SCHEME_HTTPS), 1u);

  start("https://other.example:8443", Manager::STRATEGY_CACHED_PROXY);
  ASSERT_TRUE(waitResults(2));
  EXPECT_EQ(script.attemptCount(), 1u);
  EXPECT_EQ(script.checks, 1);
  ASSERT_EQ(result(1).routes.size(), 1u);
  const Result second = result(1);
  const sl::Route& answered = second.routes[0];
  EXPECT_EQ(result(1).error, hx::NoError);
  // The job's URL (with the host put in by checkRoute), the cached mode.
  EXPECT_EQ(answered.mUrl.toString(), "https://192.0.2.7:8443/");
  EXPECT_EQ(answered.mMode, sl::DIRECT_SSL);

  // Without the cache bit the detection runs.
  start("https://other.example:8443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(waitResults(3));
  EXPECT_EQ(script.attemptCount(), 2u);
}

TEST_F(ConnectionSettingsManagerTest, FailureOtherThanLoginClearsTheCachedProxyOfTheJob)
{
  const sl::ProxyProperty proxy = proxyAt("proxy", "3128");
  script.answer = [](int n, const sl::Route& r) {
    return n == 0 ? success(r, sl::PROXY_SSL) : failure(r, hx::sl_TimeOut);
  };
  start("https://server.example:443", Manager::STRATEGY_JOB_PROXY, &proxy);
  ASSERT_TRUE(waitResults(1));
  ASSERT_EQ(manager->getCachedProxy().mBehaviour, sl::HAS_PROXY);
  start("urp://server.example:443", Manager::STRATEGY_JOB_PROXY, &proxy);
  ASSERT_TRUE(waitResults(2));
  EXPECT_EQ(result(1).error, hx::sl_TimeOut);
  EXPECT_EQ(manager->getCachedProxy().mBehaviour, sl::UNKNOWN_PROPERTIES);
  EXPECT_TRUE(manager->getCachedProxy().mAddress.mData.mProxyAddress.empty());
}

TEST_F(ConnectionSettingsManagerTest, StopCancelsTheCurrentJobAndMarksAQueuedOne)
{
  script.holdFirst = true;
  script.answer = [](int, const sl::Route& r) { return success(r, sl::DIRECT_SSL); };
  auto running = start("https://first.example:443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(script.waitHeld());
  auto queued = start("https://second.example:443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(waitFor([&] { return !manager->isCurrentJob(queued) && manager->isCurrentJob(running); }));

  manager->stopIdentification(queued);
  {
    std::lock_guard<std::mutex> hold(script.lock);
    EXPECT_EQ(script.cancels, 0);
  }
  manager->stopIdentification(running);
  ASSERT_TRUE(waitResults(2));
  EXPECT_EQ(result(0).error, hx::hx_UserCanceldAction);
  EXPECT_EQ(result(1).error, hx::hx_UserCanceldAction);
  EXPECT_EQ(script.cancels, 1);
  // The queued job came to its turn but was not probed.
  EXPECT_EQ(script.attemptCount(), 1u);
  EXPECT_EQ(running->getLastError(), hx::hx_UserCanceldAction);
}

TEST_F(ConnectionSettingsManagerTest, ClearingRoutesFromAnotherThreadWaitsForTheWorker)
{
  script.answer = [](int, const sl::Route& r) { return success(r, sl::DIRECT_SSL); };
  start("https://server.example:443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(waitResults(1));

  script.holdFirst = true;
  script.attempts.clear();
  start("urp://server.example:443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(script.waitHeld());
  manager->clearCachedRoutes();
  Manager::RouteMap routes;
  EXPECT_EQ(manager->getSchemeSpecificRoutes(&routes)->size(), 1u);
  script.release();
  ASSERT_TRUE(waitResults(2));
  // The urp route was stored, then the posted clearing ran.
  EXPECT_TRUE(waitFor([&] { return manager->getSchemeSpecificRoutes(&routes)->empty(); }));
}

TEST_F(ConnectionSettingsManagerTest, DestroyingTheManagerDropsQueuedJobsAndEndsTheRunningOne)
{
  script.holdFirst = true;
  script.answer = [](int, const sl::Route& r) { return success(r, sl::DIRECT_SSL); };
  start("https://first.example:443", Manager::STRATEGY_NO_PROXY);
  ASSERT_TRUE(script.waitHeld());
  start("https://second.example:443", Manager::STRATEGY_NO_PROXY);
  manager.reset();
  EXPECT_EQ(script.cancels, 1);
  ASSERT_TRUE(waitResults(1));
  EXPECT_FALSE(waitResults(2, std::chrono::milliseconds(200)));
  EXPECT_EQ(script.attemptCount(), 1u);
}

TEST(ConnectionSettingsManagerModes, AbstractModesByScheme)
{
  const std::vector<std::pair<std::string, sl::CONNECTION_MODI>> cases = {
      {"http://a:80", sl::MODI_FOR_HTTP},
      {"https://a:443", sl::MODI_FOR_HTTPS},
      {"urp://a:443", sl::MODI_FOR_URP},
      {"ftp://a:21", sl::UNDEFINED_MODE},
  };
  for (const auto& [url, modes] : cases) EXPECT_EQ(Manager::getAbstractModi(url), modes) << url;
  EXPECT_EQ(Manager::getDefaultStrategy(static_cast<Manager::DETECTION_STRATEGY>(17)), Manager::STRATEGY_NO_PROXY);
  EXPECT_EQ(Manager::getDefaultStrategy(Manager::STRATEGY_ALL), Manager::STRATEGY_CACHED_PROXY);
  EXPECT_EQ(Manager::getDefaultStrategy(Manager::STRATEGY_NONE), Manager::STRATEGY_NONE);
}

}  // namespace
