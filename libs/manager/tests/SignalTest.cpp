#include "delegate/Signal.h"
#include "delegate/SignalToEventBridge.h"
#include "support/LogCapture.h"
#include "support/ThreadSupport.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::delegate::CallBack;
using hx::delegate::signal;
using hx::threading::CountableEvent;
using hx::threading::ThreadInfo;
using namespace hx::testsupport;

// Records what it receives and where; thread-safe.
struct Receiver : CallBack {
  ~Receiver() override { disconnect_all(); }
  void take(const std::string& value)
  {
    std::lock_guard<std::mutex> lock(mLock);
    values.push_back(value);
    threads.push_back(pthread_self());
  }
  std::vector<std::string> seen()
  {
    std::lock_guard<std::mutex> lock(mLock);
    return values;
  }
  std::mutex mLock;
  std::vector<std::string> values;
  std::vector<pthread_t> threads;
};

TEST(Signal, CallsDirectlyOnTheReceiversThreadAndQueuesCopiesFromOtherThreads)
{
  RunningThread target;
  Receiver receiver;
  signal<void(const std::string&)> changed;
  ASSERT_TRUE(changed.connect(&receiver, &Receiver::take, target.thread.getHandle()));

  bool calledBeforeReturn = false;
  ASSERT_TRUE(runOn(target.thread, [&] {
    changed(std::string("here"));
    calledBeforeReturn = receiver.seen().size() == 1;
  }));
  EXPECT_TRUE(calledBeforeReturn);

  SmartPtr<CountableEvent> done(new CountableEvent(9));
  std::string text = "copied";
  changed(text, done);
  text = "changed afterwards";
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 9u);
  ASSERT_EQ(receiver.seen(), (std::vector<std::string>{"here", "copied"}));
  for (pthread_t on : receiver.threads) EXPECT_TRUE(pthread_equal(on, target.thread.getNativeId()));
}

TEST(Signal, ThreadTheFrameworkDidNotStartGetsItsCallsOnTheEmittingThread)
{
  SmartPtr<ThreadInfo> foreign;
  std::thread([&] { foreign = new ThreadInfo(); }).join();
  ASSERT_EQ(foreign->getThread(), nullptr);
  Receiver receiver;
  signal<void(const std::string&)> changed;
  changed.connect(&receiver, &Receiver::take, foreign);
  changed(std::string("now"));
  ASSERT_EQ(receiver.seen().size(), 1u);
  EXPECT_TRUE(pthread_equal(receiver.threads[0], pthread_self()));
}

std::vector<std::string>* gOrder = nullptr;
void freeFunction(int) { gOrder->push_back("free"); }

struct Ordered : CallBack {
  ~Ordered() override { disconnect_all(); }
  void a(int) { gOrder->push_back(name + ".a"); }
  void b(int) { gOrder->push_back(name + ".b"); }
  std::string name;
};

TEST(Signal, ReceiversInAddressOrderTheirMethodsInConnectionOrderFunctionsFirst)
{
  std::vector<std::string> order;
  gOrder = &order;
  Ordered receivers[2];
  receivers[0].name = "low";
  receivers[1].name = "high";
  signal<void(int)> s;
  s.connect(&receivers[1], &Ordered::a);
  s.connect(&receivers[0], &Ordered::b);
  s.connect(&receivers[0], &Ordered::a);
  s.connect(&freeFunction);
  s(1);
  EXPECT_EQ(order, (std::vector<std::string>{"free", "low.b", "low.a", "high.a"}));
  gOrder = nullptr;
}

struct SelfCutting : CallBack {
  ~SelfCutting() override { disconnect_all(); }
  void first() { ++firstCalls, disconnect_all(); }
  void second() { ++secondCalls; }
  int firstCalls = 0;
  int secondCalls = 0;
};

TEST(Signal, DisconnectAllInsideAnEmissionSkipsWhatIsLeftAndPrunesWhenItMetDeadOnes)
{
  struct Case {
    bool withSecond;
    unsigned slotsAfterEmission;
  } cases[] = {
      // The unvisited second connection is met dead: the set is pruned at once.
      {true, 0},
      // The only connection was visited before it died: it stays, dead, until
      // the next emission meets it.
      {false, 1},
  };
  for (const Case& c : cases) {
    SelfCutting receiver;
    signal<void()> s;
    s.connect(&receiver, &SelfCutting::first);
    if (c.withSecond) s.connect(&receiver, &SelfCutting::second);
    s();
    EXPECT_EQ(receiver.firstCalls, 1);
    EXPECT_EQ(receiver.secondCalls, 0);
    EXPECT_EQ(s.GetNumberSlots(), c.slotsAfterEmission) << c.withSecond;
    EXPECT_EQ(s.GetNumberConnectedSlots(), 0u);
    s();
    EXPECT_EQ(s.GetNumberSlots(), 0u);
    EXPECT_EQ(receiver.firstCalls, 1);
  }
}

struct Meddler : CallBack {
  ~Meddler() override { disconnect_all(); }
  void act()
  {
    ++calls;
    if (victim) victim->disconnect_all();
    if (pruneInside) {
      pruneInside->observer().disconnect_empties();
      slotsInside = pruneInside->GetNumberSlots();
    }
    if (late) lateSignal->connect(late, &Meddler::act);
  }
  int calls = 0;
  CallBack* victim = nullptr;
  signal<void()>* pruneInside = nullptr;
  unsigned slotsInside = 0;
  Meddler* late = nullptr;
  signal<void()>* lateSignal = nullptr;
};

TEST(Signal, ChangesFromInsideAnEmissionTakeEffectWithoutRemovingTheWalkedRecords)
{
  Meddler pair[2];
  Meddler& first = pair[0];
  Meddler& second = pair[1];
  Meddler late;
  signal<void()> s;
  s.connect(&first, &Meddler::act);
  s.connect(&second, &Meddler::act);
  first.victim = &second;
  first.pruneInside = &s;
  first.late = &late;
  first.lateSignal = &s;
  s();
  EXPECT_EQ(second.calls, 0);
  // Pruning is refused while this thread walks the set.
  EXPECT_EQ(first.slotsInside, 2u);
  // The walk met the dead record after leaving the pruning to its end; the
  // connection made inside is there.
  EXPECT_EQ(s.GetNumberSlots(), 2u);
  EXPECT_EQ(s.GetNumberConnectedSlots(), 2u);
  first.victim = nullptr;
  first.late = nullptr;
  const int lateBefore = late.calls;
  s();
  EXPECT_EQ(late.calls, lateBefore + 1);
  EXPECT_EQ(first.calls, 2);
}

struct CountedReceiver : CallBack, hx::smart_ptr::Obj {
  explicit CountedReceiver(hx::threading::ThreadObj* owner, std::atomic<int>* calls, std::atomic<bool>* deleted)
      : Obj(owner), mCalls(calls), mDeleted(deleted)
  {
  }
  ~CountedReceiver() override
  {
    disconnect_all();
    *mDeleted = true;
  }
  void hit(int) { ++*mCalls; }
  std::atomic<int>* mCalls;
  std::atomic<bool>* mDeleted;
};

TEST(Signal, QueuedCallForAReceiverThatDisconnectedMeanwhileIsDroppedAndReleasesIt)
{
  RunningThread target;
  std::atomic<int> calls{0};
  std::atomic<bool> deleted{false};
  signal<void(int)> s;
  Gate blocked, release;
  target.thread.post(makeCall([&] {
    blocked.open();
    release.wait();
  }));
  ASSERT_TRUE(blocked.wait());
  {
    SmartPtr<CountedReceiver> receiver(new CountedReceiver(&target.thread, &calls, &deleted));
    s.connect(receiver.get(), &CountedReceiver::hit, target.thread.getHandle());
    s(1);
    receiver->disconnect_all();
  }
  // The queued call alone keeps the receiver.
  EXPECT_FALSE(deleted);
  release.open();
  ASSERT_TRUE(runOn(target.thread, [] {}));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(deleted);
}

TEST(Signal, SameLiveMethodConnectsOnceAndADeadOneIsReplacedByANewRecord)
{
  SelfCutting receiver;
  signal<void()> s;
  EXPECT_TRUE(s.connect(&receiver, &SelfCutting::second));
  EXPECT_FALSE(s.connect(&receiver, &SelfCutting::second));
  EXPECT_TRUE(s.connect(&receiver, &SelfCutting::first));
  s.disconnect(&receiver);
  EXPECT_EQ(s.GetNumberSlots(), 2u);
  EXPECT_EQ(s.GetNumberConnectedSlots(), 0u);
  EXPECT_TRUE(s.connect(&receiver, &SelfCutting::second));
  EXPECT_EQ(s.GetNumberSlots(), 3u);
  s.observer().disconnect_empties();
  EXPECT_EQ(s.GetNumberSlots(), 1u);
  s();
  EXPECT_EQ(receiver.secondCalls, 1);
  EXPECT_EQ(receiver.firstCalls, 0);
}

// A receiver that forgets disconnect_all in its destructor.
struct Forgetful : CallBack {
  explicit Forgetful(std::atomic<int>* calls) : mCalls(calls) {}
  void hit(int) { ++*mCalls; }
  std::atomic<int>* mCalls;
};

TEST(Signal, ReceiverThatForgotToDisconnectIsLoggedOnceAndNeverCalledAfterItsEnd)
{
  norvale::testing::LogCapture log;
  RunningThread target;
  std::atomic<int> calls{0};
  signal<void(int)> queued;
  signal<void(int)> direct;
  auto* receiver = new Forgetful(&calls);
  queued.connect(receiver, &Forgetful::hit, target.thread.getHandle());
  direct.connect(receiver, &Forgetful::hit);
  Gate blocked, release;
  target.thread.post(makeCall([&] {
    blocked.open();
    release.wait();
  }));
  ASSERT_TRUE(blocked.wait());
  target.thread.post(makeCall([receiver] { delete receiver; }));
  queued(1);  // queued behind the deletion
  release.open();
  ASSERT_TRUE(runOn(target.thread, [] {}));
  direct(2);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(log.linesWith("YOU have to call disconnect_all on derived classes' destructor").size(), 1u);
  EXPECT_EQ(direct.GetNumberConnectedSlots(), 0u);

  {
    Receiver polite;
    signal<void(const std::string&)> other;
    other.connect(&polite, &Receiver::take);
  }
  // A receiver that did disconnect writes nothing.
  EXPECT_EQ(log.linesWith("YOU have to call").size(), 1u);
}

TEST(Signal, CompletionEventEndsTheWaitOnceEveryQueuedReceiverRan)
{
  RunningThread one("one"), two("two");
  Receiver a, b, here;
  signal<void(const std::string&)> s;
  s.connect(&a, &Receiver::take, one.thread.getHandle());
  s.connect(&b, &Receiver::take, two.thread.getHandle());
  s.connect(&here, &Receiver::take);
  Gate release;
  one.thread.post(makeCall([&] { release.wait(); }));
  SmartPtr<CountableEvent> done(new CountableEvent(3));
  s(std::string("x"), done);
  EXPECT_EQ(here.seen().size(), 1u);
  // The receiver on the blocked thread has not run: the event still waits.
  EXPECT_TRUE(a.seen().empty());
  EXPECT_GE(done->getTicks(), 1);
  release.open();
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 3u);
  EXPECT_EQ(a.seen().size(), 1u);
  EXPECT_EQ(b.seen().size(), 1u);
}

struct Triple : CallBack {
  ~Triple() override { disconnect_all(); }
  void take(hx::ErrorID e, std::string text, int n)
  {
    got = e;
    gotText = text;
    gotNumber = n;
    ++calls;
  }
  hx::ErrorID got = hx::NoError;
  std::string gotText;
  int gotNumber = 0;
  int calls = 0;
};

TEST(Signal, ABindFillsTheLastParametersAndSkipsEmptyCallables)
{
  Triple receiver;
  signal<void(hx::ErrorID, std::string, int)> s;
  s.connect(&receiver, &Triple::take);
  hx::delegate::ABind2<signal<void(hx::ErrorID, std::string, int)>, std::string, int> adapter(s, "bound", 7);
  adapter(hx::sl_TimeOut);
  EXPECT_EQ(receiver.got, hx::sl_TimeOut);
  EXPECT_EQ(receiver.gotText, "bound");
  EXPECT_EQ(receiver.gotNumber, 7);

  boost::function<void(hx::ErrorID)> asFunction = adapter;
  asFunction(hx::NoError);
  EXPECT_EQ(receiver.calls, 2);

  signal<void(hx::ErrorID, std::string, int)> unconnected;
  hx::delegate::ABind2<signal<void(hx::ErrorID, std::string, int)>, std::string, int>(unconnected, "x", 1)(
      hx::NoError);
  hx::delegate::ABind1<boost::function<void(int)>, int> empty{boost::function<void(int)>(), 1};
  empty();
  EXPECT_EQ(receiver.calls, 2);
}

TEST(Signal, CopiesShareConnectionsAndTheLastCopyEmptiesTheSet)
{
  Receiver receiver;
  auto* first = new signal<void(const std::string&)>;
  first->connect(&receiver, &Receiver::take);
  {
    signal<void(const std::string&)> second(*first);
    delete first;
    second(std::string("through the copy"));
    EXPECT_EQ(receiver.seen().size(), 1u);
    EXPECT_EQ(receiver.hasConnectedSlots(), 1u);
  }
  EXPECT_EQ(receiver.hasConnectedSlots(), 0u);
}

TEST(Signal, BindMakesAOneConnectionSignalThatConvertsToAFunction)
{
  Receiver receiver;
  auto one = hx::delegate::bind(&receiver, &Receiver::take);
  EXPECT_EQ(one.GetNumberConnectedSlots(), 1u);
  boost::function<void(const std::string&)> callback = one;
  callback(std::string("called"));
  receiver.disconnect_all();
  callback(std::string("not any more"));
  EXPECT_EQ(receiver.seen(), std::vector<std::string>{"called"});
}

TEST(Signal, BridgePassesEmissionsOnWhileItLives)
{
  signal<void(int)> s;
  int sum = 0;
  {
    SmartPtr<hx::delegate::SignalToEventBridge1<signal<void(int)>, boost::function<void(int)>>> bridge(
        new hx::delegate::SignalToEventBridge1<signal<void(int)>, boost::function<void(int)>>(
            s, [&](int v) { sum += v; }));
    s(2);
    s(3);
  }
  s(100);
  EXPECT_EQ(sum, 5);
  signal<void()> plain;
  SmartPtr<hx::delegate::SignalToEventBridge0<signal<void()>, boost::function<void()>>> empty(
      new hx::delegate::SignalToEventBridge0<signal<void()>, boost::function<void()>>(plain, {}));
  EXPECT_THROW(plain(), boost::bad_function_call);
}

struct Guarded : CallBack {
  ~Guarded() override { disconnect_all(); }
  void hit(int)
  {
    if (gone.load()) ++callsAfterDisconnect;
    ++calls;
  }
  std::atomic<bool> gone{false};
  std::atomic<int> callsAfterDisconnect{0};
  std::atomic<int> calls{0};
};

TEST(Signal, AfterDisconnectAllReturnsNoEmissionOnAnotherThreadCallsIn)
{
  for (int round = 0; round < 20; ++round) {
    signal<void(int)> s;
    Guarded receiver;
    Guarded bystander;
    s.connect(&receiver, &Guarded::hit);
    s.connect(&bystander, &Guarded::hit);
    std::atomic<bool> stop{false};
    std::vector<std::thread> emitters;
    for (int i = 0; i < 3; ++i)
      emitters.emplace_back([&] {
        while (!stop) s(1);
      });
    while (receiver.calls < 10) std::this_thread::yield();
    receiver.disconnect_all();
    receiver.gone = true;
    const int before = bystander.calls;
    while (bystander.calls < before + 10) std::this_thread::yield();
    stop = true;
    for (auto& t : emitters) t.join();
    EXPECT_EQ(receiver.callsAfterDisconnect, 0);
  }
}

TEST(Signal, EmissionsFromManyThreadsWhileReceiversComeAndGoDeliverEveryQueuedCallOnce)
{
  RunningThread target;
  std::atomic<int> calls{0};
  std::atomic<bool> deleted{false};
  SmartPtr<CountedReceiver> steady(new CountedReceiver(&target.thread, &calls, &deleted));
  signal<void(int)> s;
  s.connect(steady.get(), &CountedReceiver::hit, target.thread.getHandle());
  SmartPtr<CountableEvent> done(new CountableEvent(1));
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop) {
      Receiver passing;
      signal<void(int)> other(s);
      passing.disconnect_all();
    }
  });
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> emitters;
  for (int i = 0; i < kThreads; ++i)
    emitters.emplace_back([&] {
      for (int n = 0; n < kEach; ++n) s(n, done);
    });
  for (auto& t : emitters) t.join();
  stop = true;
  churn.join();
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 1u);
  EXPECT_EQ(calls, kThreads * kEach);
  steady->disconnect_all();
}

}  // namespace
