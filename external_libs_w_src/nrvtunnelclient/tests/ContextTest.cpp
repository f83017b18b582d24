#include "Context.h"

#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

using tunneltest::LogCapture;

struct Target : tx::CallableBase {
  explicit Target(tx::Context& c, int tag) : tx::CallableBase(c), tag(tag) {}
  int tag;
};

TEST(TunnelContext, GuardedCallIsDroppedForADestroyedTargetAtTheSameAddress)
{
  tx::Context ctx;
  alignas(Target) unsigned char storage[sizeof(Target)];
  Target* first = new (storage) Target(ctx, 1);
  std::vector<int> calls;
  auto call = tx::checkCall(*first, [first, &calls](int arg) { calls.push_back(first->tag * 100 + arg); });
  call(1);
  ctx.post([call]() { call(2); });
  first->~Target();

  Target* second = new (storage) Target(ctx, 2);
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  auto fresh = tx::checkCall(*second, [second, &calls](int arg) { calls.push_back(second->tag * 100 + arg); });
  ctx.post([fresh]() { fresh(3); });
  ctx.run();
  EXPECT_EQ(calls, (std::vector<int>{101, 203}));
  EXPECT_NE(first->id, 0);
  second->~Target();
}

TEST(TunnelContext, GuardedCallMayDestroyItsOwnTarget)
{
  tx::Context ctx;
  Target* target = new Target(ctx, 1);
  EXPECT_EQ(target->lockCount, 0);
  bool ran = false;
  auto call = tx::checkCall(*target, [target, &ran]() {
    EXPECT_EQ(target->lockCount, 1);
    delete target;
    ran = true;
  });
  call();
  EXPECT_TRUE(ran);
  call();  // the id is gone: nothing happens
}

TEST(TunnelContext, PostRunsLaterInOrder)
{
  tx::Context ctx;
  std::vector<int> order;
  ctx.post([&order]() { order.push_back(1); });
  ctx.post([&order]() { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  ctx.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(TunnelContext, RunWithALimit)
{
  tx::Context ctx;
  tx::TimerPtr busy = ctx.postTimed([]() {}, 60000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ctx.run(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  ctx.postTimed([&ctx]() { ctx.stop(); }, 5);
  EXPECT_FALSE(ctx.run(5000));

  // A stop from another thread.
  std::thread stopper([&ctx]() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ctx.stop();
  });
  EXPECT_FALSE(ctx.run(5000));
  stopper.join();
  busy->cancel();
}

TEST(TunnelContext, StaleLimitOfAnEarlierRunDoesNotStopTheNextOne)
{
  tx::Context ctx;
  tx::TimerPtr busy = ctx.postTimed([]() {}, 60000);
  // A slow handler lets both the stop timer and the run's limit expire; the
  // stop runs first, leaving the limit's completion queued.
  ctx.post([]() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
  ctx.postTimed([&ctx]() { ctx.stop(); }, 1);
  EXPECT_FALSE(ctx.run(20));
  bool later = false;
  ctx.postTimed([&later]() { later = true; }, 60);
  EXPECT_TRUE(ctx.run(200));
  EXPECT_TRUE(later);
  busy->cancel();
}

TEST(TunnelContext, PostTimed)
{
  tx::Context ctx;
  int cancelled = 0;
  int dropped = 0;
  tx::TimerPtr keep = ctx.postTimed([&cancelled]() { ++cancelled; }, 10);
  ctx.postTimed([&dropped]() { ++dropped; }, 10);  // pointer dropped at once
  keep->cancel();
  ctx.run();
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(dropped, 1);
}

TEST(TunnelContext, ExceptionsOfHandlersAreLoggedAndTheLoopGoesOn)
{
  LogCapture log;
  tx::Context ctx;
  bool after = false;
  ctx.post([]() { throw std::runtime_error("boom"); });
  ctx.post([]() { throw 42; });
  ctx.postTimed(boost::function<void()>(), 1);  // empty call: bad_function_call
  ctx.postTimed([&after]() { after = true; }, 5);
  ctx.run();
  EXPECT_TRUE(after);
  EXPECT_EQ(log.matching("[ Error]").size(), 3u);
  EXPECT_TRUE(log.contains("] Exception in event loop: boom"));
  EXPECT_TRUE(log.contains("] Unknown exception in event loop"));
}

class FakeHttp : public tx::HttpContextBase {
public:
  FakeHttp(tx::Context& ctx, int unregisterAfter) : ctx_(ctx), unregisterAfter_(unregisterAfter) {}
  void checkForHandledTransfers() override
  {
    if (++ticks == unregisterAfter_)
      ctx_.unregisterHttpContext(this);
  }
  int ticks = 0;

private:
  tx::Context& ctx_;
  int unregisterAfter_;
};

TEST(TunnelContext, UpdateTimerTicksWhileHttpContextsAreRegistered)
{
  tx::Context ctx;
  FakeHttp http(ctx, 3);
  ctx.registerHttpContext(&http);
  ctx.registerHttpContext(&http);  // one entry only
  const auto start = std::chrono::steady_clock::now();
  // Returns by itself: after the unregistration the timer falls idle.
  ctx.run();
  EXPECT_EQ(http.ticks, 3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * tx::Context::updatePeriodMs));

  FakeHttp again(ctx, 2);
  ctx.registerHttpContext(&again);
  ctx.run();
  EXPECT_EQ(again.ticks, 2);
  EXPECT_EQ(http.ticks, 3);
}

TEST(TunnelContext, UnregisteredContextIsNotCalledInTheSameTick)
{
  tx::Context ctx;
  struct Pair : tx::HttpContextBase {
    tx::Context* ctx = nullptr;
    Pair* other = nullptr;
    int ticks = 0;
    void checkForHandledTransfers() override
    {
      ++ticks;
      ctx->unregisterHttpContext(this);
      if (other)
        ctx->unregisterHttpContext(other);
    }
  } a, b;
  a.ctx = b.ctx = &ctx;
  a.other = &b;
  b.other = &a;
  ctx.registerHttpContext(&a);
  ctx.registerHttpContext(&b);
  ctx.run();
  EXPECT_EQ(a.ticks + b.ticks, 1);
}

}  // namespace
