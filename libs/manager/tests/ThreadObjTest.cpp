#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::threading::CountableEvent;
using hx::threading::ThreadObj;
using namespace hx::testsupport;

using Clock = std::chrono::steady_clock;

long elapsedMs(Clock::time_point since)
{
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(ThreadObj, CallsFromSeveralThreadsRunOneAtATimeInTheOrderTheirPostsTookTheLock)
{
  RunningThread target;
  constexpr int kPosters = 4;
  constexpr int kCalls = 300;
  std::vector<std::uint64_t> seen;  // written on the target thread only
  std::vector<std::vector<std::uint64_t>> positions(kPosters);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kCalls; ++i) {
        auto result = target.thread.post(makeCall([&] { seen.push_back(target.thread.getExecutedCommands() - 1); }));
        ASSERT_TRUE(result.second);
        positions[p].push_back(result.first);
      }
    });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(runOn(target.thread, [] {}));

  ASSERT_EQ(seen.size(), static_cast<size_t>(kPosters * kCalls));
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i) << "calls ran out of posting order";
  for (const auto& own : positions)
    for (size_t i = 1; i < own.size(); ++i) EXPECT_GT(own[i], own[i - 1]);
  EXPECT_EQ(target.thread.getExecutedCommands(), static_cast<std::uint64_t>(kPosters * kCalls + 1));
}

TEST(ThreadObj, ConsecutivePostsGetConsecutivePositionsAndSelfPostsRunLast)
{
  RunningThread target;
  std::vector<int> order;
  Gate release;
  target.thread.post(makeCall([&] { release.wait(); }));
  auto first = target.thread.post(makeCall([&] {
    order.push_back(1);
    target.thread.post(makeCall([&] { order.push_back(4); }));
  }));
  auto second = target.thread.post(makeCall([&] { order.push_back(2); }));
  auto third = target.thread.post(makeCall([&] { order.push_back(3); }));
  EXPECT_EQ(second.first, first.first + 1);
  EXPECT_EQ(third.first, second.first + 1);
  release.open();
  ASSERT_TRUE(runOn(target.thread, [] {}));
  ASSERT_TRUE(runOn(target.thread, [] {}));  // after the call posted from inside
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ThreadObj, RefusedPostsGiveTheCompletionEventItsCountBack)
{
  SmartPtr<CountableEvent> event(new CountableEvent(9));
  ThreadObj notStarted("not started", false, true);
  bool ran = false;
  EXPECT_FALSE(notStarted.post(makeCall([&] { ran = true; }, event)).second);
  EXPECT_EQ(event->getTicks(), 0);

  ThreadObj ended("ended", false, true);
  ended.Start();
  ASSERT_EQ(ended.FinishThread(), hx::NoError);
  EXPECT_FALSE(ended.post(makeCall([&] { ran = true; }, event)).second);
  EXPECT_FALSE(hx::threading::post2thread(ended.getHandle(), makeCall([&] { ran = true; }, event)));
  EXPECT_FALSE(ended.getHandle()->isAlive());
  EXPECT_EQ(event->getTicks(), 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(notStarted.post(Call()).second);
}

TEST(ThreadObj, PostHookRunsOnThePostingThreadAfterEveryAcceptedPost)
{
  ThreadObj thread("hooked", false, true);
  std::vector<pthread_t> hooked;  // posting thread only
  thread.installPostEvent([&] { hooked.push_back(pthread_self()); });
  thread.post(makeCall([] {}));  // refused: not started
  thread.Start();
  thread.post(makeCall([] {}));
  thread.post(makeCall([] {}));
  ASSERT_EQ(thread.FinishThread(), hx::NoError);
  thread.post(makeCall([] {}));  // refused: ended
  ASSERT_EQ(hooked.size(), 2u);
  EXPECT_TRUE(pthread_equal(hooked[0], pthread_self()));
}

// A body that returns without a last drain of its own.
class ShortBody : public ThreadObj {
public:
  ShortBody() : ThreadObj("short body", false, true) {}
  hx::ErrorID OnBeginThread() override
  {
    running.open();
    leave.wait();
    return hx::NoError;
  }
  Gate running;
  Gate leave;
};

TEST(ThreadObj, CallAcceptedBeforeTheBodyEndsStillRunsAndLaterPostsAreRefused)
{
  ShortBody thread;
  thread.Start();
  ASSERT_TRUE(thread.running.wait());
  SmartPtr<CountableEvent> event(new CountableEvent(9));
  std::atomic<bool> ran{false};
  ASSERT_TRUE(thread.post(makeCall([&] { ran = true; }, event)).second);
  thread.leave.open();
  ASSERT_EQ(thread.FinishThread(), hx::NoError);
  EXPECT_TRUE(ran);
  EXPECT_EQ(event->getTicks(), 0);
  EXPECT_FALSE(thread.post(makeCall([] {}, event)).second);
  EXPECT_EQ(event->getTicks(), 0);
}

TEST(ThreadObj, PostsRacingTheEndEitherRunOrAreRefused)
{
  for (int round = 0; round < 20; ++round) {
    SmartPtr<CountableEvent> event(new CountableEvent(9));
    std::atomic<int> ran{0};
    int accepted = 0;
    ThreadObj thread("racing", false, true);
    thread.Start();
    // Posts until refused (the thread has ended), at most a bounded number so
    // that the thread's queue runs empty at last.
    std::thread poster([&] {
      for (int i = 0; i < 5000; ++i) {
        if (!thread.post(makeCall([&] { ++ran; }, event)).second) break;
        ++accepted;
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(thread.FinishThread(), hx::NoError);
    poster.join();
    ASSERT_EQ(ran.load(), accepted) << "round " << round;
    ASSERT_EQ(event->getTicks(), 0) << "round " << round;
  }
}

TEST(ThreadObj, FinishThreadRunsEveryQueuedCallFirst)
{
  ThreadObj thread("finishing", false, true);
  thread.Start();
  Gate release;
  int ran = 0;
  thread.post(makeCall([&] { release.wait(); }));
  for (int i = 0; i < 10; ++i) thread.post(makeCall([&] { ++ran; }));
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.open();
  });
  EXPECT_EQ(thread.FinishThread(), hx::NoError);
  opener.join();
  EXPECT_EQ(ran, 10);
  EXPECT_EQ(thread.FinishWithoutJoin(), hx::sl_GeneralException);
}

TEST(ThreadObj, WaitsReturnTheirResultCodes)
{
  RunningThread target;
  struct Case {
    const char* what;
    unsigned expected;
    unsigned (*wait)(ThreadObj&, SmartPtr<CountableEvent>&);
  };
  const Case cases[] = {
      {"event already signalled", 31, [](ThreadObj& t, SmartPtr<CountableEvent>& e) { return t.WaitForObject(e, 1000); }},
      {"time limit", 2, [](ThreadObj& t, SmartPtr<CountableEvent>& e) {
         e->IncrementTicks();
         return t.WaitForObject(e, 10);
       }},
      {"queued call not run", 3, [](ThreadObj& t, SmartPtr<CountableEvent>&) {
         t.post(makeCall([] {}));
         return t.Wait(1000);
       }},
      {"empty queue, no time", 2, [](ThreadObj&, SmartPtr<CountableEvent>&) { return hx::threading::SleepEx(0); }},
  };
  for (const Case& c : cases) {
    unsigned result = 0;
    long took = 0;
    ASSERT_TRUE(runOn(target.thread, [&] {
      SmartPtr<CountableEvent> event(new CountableEvent(31));
      const auto start = Clock::now();
      result = c.wait(target.thread, event);
      took = elapsedMs(start);
    }));
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_LT(took, 500) << c.what;
  }
}

TEST(ThreadObj, WaitingThreadKeepsRunningItsQueue)
{
  RunningThread target;
  SmartPtr<CountableEvent> event(new CountableEvent(44));
  unsigned result = 0;
  ASSERT_TRUE(runOn(target.thread, [&] {
    event->IncrementTicks();
    // Another thread asks this one to count the event down; the wait runs it.
    std::thread other([&] { target.thread.post(makeCall([&] { event->DecrementTicks(); })); });
    result = target.thread.WaitForObjectEx(event, cLimitMs);
    other.join();
  }));
  EXPECT_EQ(result, 44u);

  unsigned sleepResult = 0;
  bool ranDuringSleep = false;
  ASSERT_TRUE(runOn(target.thread, [&] {
    target.thread.post(makeCall([&] { ranDuringSleep = true; }));
    sleepResult = hx::threading::SleepEx(30);
  }));
  EXPECT_TRUE(ranDuringSleep);
  EXPECT_EQ(sleepResult, 2u);
}

TEST(ThreadObj, FinishRequestDoesNotShortenATimedWait)
{
  ThreadObj thread("sleeper", false, true);
  thread.Start();
  unsigned result = 0;
  long took = 0;
  Gate sleeping;
  thread.post(makeCall([&] {
    sleeping.open();
    const auto start = Clock::now();
    result = hx::threading::SleepEx(150);
    took = elapsedMs(start);
  }));
  ASSERT_TRUE(sleeping.wait());
  EXPECT_EQ(thread.FinishThread(), hx::NoError);
  EXPECT_EQ(result, 4u);
  EXPECT_GE(took, 140);
}

TEST(ThreadObj, EndlessSleepEndsWhenAskedToFinish)
{
  ThreadObj thread("endless", false, true);
  thread.Start();
  unsigned result = 0;
  Gate sleeping;
  thread.post(makeCall([&] {
    sleeping.open();
    result = thread.Sleep(hx::threading::cInfinite);
  }));
  ASSERT_TRUE(sleeping.wait());
  EXPECT_EQ(thread.FinishThread(), hx::NoError);
  EXPECT_EQ(result, 4u);
}

TEST(ThreadObj, ThreadWithoutQueueWaitsThroughATemporaryThreadObject)
{
  SmartPtr<CountableEvent> event(new CountableEvent(12));
  event->IncrementTicks();
  EXPECT_EQ(hx::threading::WaitForObject(event, 20), 2u);
  std::thread counter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event->DecrementTicks();
  });
  EXPECT_EQ(hx::threading::WaitForObjectEx(event, cLimitMs), 12u);
  counter.join();
  EXPECT_EQ(hx::threading::SleepEx(1), 2u);
  EXPECT_EQ(ThreadObj::currentThreadObj(), nullptr);
}

TEST(ThreadObj, ConstructorWithAFunctionRunsItAndKeepsServing)
{
  std::atomic<pthread_t> ranOn{};
  ThreadObj thread("with function", boost::function<void()>([&] { ranOn = pthread_self(); }), true);
  ASSERT_TRUE(runOn(thread, [] {}));
  EXPECT_TRUE(pthread_equal(ranOn.load(), thread.getNativeId()));
  EXPECT_EQ(thread.FinishThread(), hx::NoError);
}

struct Held : hx::smart_ptr::Obj {
  explicit Held(std::atomic<pthread_t>* where) : deletedOn(where) {}
  ~Held() override { deletedOn->store(pthread_self()); }
  std::atomic<pthread_t>* deletedOn;
};

TEST(ThreadObj, KeepAliveHoldsAnObjectUntilEarlierCallsRan)
{
  RunningThread target;
  std::atomic<pthread_t> deletedOn{};
  Gate release;
  target.thread.post(makeCall([&] { release.wait(); }));
  {
    SmartPtr<Held> held(new Held(&deletedOn));
    target.thread.KeepAlive(held.get());
  }
  EXPECT_TRUE(pthread_equal(deletedOn.load(), pthread_t{}));
  release.open();
  ASSERT_TRUE(runOn(target.thread, [] {}));
  EXPECT_TRUE(pthread_equal(deletedOn.load(), target.thread.getNativeId()));
}

TEST(ThreadObj, PostWithoutContextReachesTheCallingThread)
{
  RunningThread target;
  std::atomic<pthread_t> ranOn{};
  ASSERT_TRUE(runOn(target.thread, [&] {
    EXPECT_TRUE(hx::threading::post(makeCall([&] { ranOn = pthread_self(); })));
    EXPECT_TRUE(hx::threading::post2current(makeCall([] {})).second);
    EXPECT_TRUE(pthread_equal(ranOn.load(), pthread_t{})) << "ran inside the post";
  }));
  ASSERT_TRUE(runOn(target.thread, [] {}));
  EXPECT_TRUE(pthread_equal(ranOn.load(), target.thread.getNativeId()));
  EXPECT_FALSE(hx::threading::post(makeCall([] {}))) << "this thread has no queue";
  EXPECT_FALSE(hx::threading::post2current(makeCall([] {})).second);
}

}  // namespace

namespace {

// Calls posted while the thread is busy are taken together; a wait inside one
// of them must still run the calls taken with it before those it posts.
TEST(ThreadObj, AWaitInsideACallRunsTheCallsPostedBeforeThoseItPosts)
{
  RunningThread target;
  Gate release;
  ASSERT_TRUE(holdUntilOpened(target.thread, release));
  std::vector<std::string> order;
  SmartPtr<CountableEvent> event(new CountableEvent(55));
  event->IncrementTicks();
  unsigned waited = 0;
  Gate finished;
  target.thread.post(makeCall([&] {
    order.push_back("waiter");
    target.thread.post(makeCall([&] {
      order.push_back("posted inside");
      finished.open();
    }));
    waited = target.thread.WaitForObjectEx(event, cLimitMs);
    order.push_back("waiter done");
  }));
  target.thread.post(makeCall([&] {
    order.push_back("earlier");
    event->DecrementTicks();
  }));
  release.open();
  ASSERT_TRUE(finished.wait());
  EXPECT_EQ(waited, 55u);
  EXPECT_EQ(order, (std::vector<std::string>{"waiter", "earlier", "waiter done", "posted inside"}));
}

// The queries and popNextFunc see the calls taken for a run like any queued
// call, and positions stay what getExecutedCommands() shows when they start.
TEST(ThreadObj, CallsTakenTogetherStillCountAsQueuedAndArePoppedInOrder)
{
  RunningThread target;
  Gate release;
  ASSERT_TRUE(holdUntilOpened(target.thread, release));
  std::vector<int> order;
  std::int64_t sizeSeen = -1;
  bool emptySeen = true;
  bool poppedSecond = false;
  std::uint64_t position = 0;
  std::uint64_t startedAt = 0;
  Gate finished;
  const Call second = makeCall([&] { order.push_back(2); });
  target.thread.post(makeCall([&] {
    order.push_back(1);
    sizeSeen = target.thread.GetFuncQueueSize();
    emptySeen = target.thread.hasEmptyQueue();
    poppedSecond = target.thread.popNextFunc().get() == second.get();
    position = target.thread
                   .post(makeCall([&] {
                     startedAt = target.thread.getExecutedCommands() - 1;
                     order.push_back(4);
                     finished.open();
                   }))
                   .first;
  }));
  target.thread.post(second);
  target.thread.post(makeCall([&] { order.push_back(3); }));
  release.open();
  ASSERT_TRUE(finished.wait());
  EXPECT_EQ(sizeSeen, 2);
  EXPECT_FALSE(emptySeen);
  EXPECT_TRUE(poppedSecond);
  EXPECT_EQ(startedAt, position);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
}

}  // namespace

namespace {

// A thread that drains its own queue call by call while another thread
// posts: every position handed out must be the count at which its call
// starts, or a cut-off taken from a position (the network thread's stop)
// leaves the call behind it unrun.
TEST(ThreadObj, PositionsHandedOutWhileTheOwnerTakesCallsOneByOneStayExact)
{
  ThreadObj owner("owner", false, true);
  owner.AssignCurrentForeignThread();
  constexpr int kCalls = 20000;
  std::vector<std::uint64_t> startedAt(kCalls, ~std::uint64_t(0));
  std::vector<std::uint64_t> positions(kCalls, 0);
  std::atomic<int> posted{0};
  std::thread poster([&] {
    for (int i = 0; i < kCalls; ++i) {
      auto result = owner.post(makeCall([&, i] { startedAt[i] = owner.getExecutedCommands() - 1; }));
      positions[i] = result.first;
      posted.store(i + 1, std::memory_order_release);
    }
  });
  int ran = 0;
  while (ran < kCalls) {
    if (owner.execNextFunc()) ++ran;
  }
  poster.join();
  EXPECT_FALSE(owner.execNextFunc());
  owner.EndForAssignedThread();
  int wrong = 0;
  for (int i = 0; i < kCalls; ++i) wrong += positions[i] != startedAt[i] ? 1 : 0;
  EXPECT_EQ(wrong, 0) << "of " << kCalls << " positions";
}

}  // namespace
