// The leave-session event: direct calls on the emitting thread, queued calls
// to a receiver's own thread, and disconnection that also stops queued calls.
#include "private/LeaveSessionEvent.h"

#include "support/ThreadSupport.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using hx::LeaveSessionEvent;
using hx::testsupport::RunningThread;
using hx::testsupport::runOn;

TEST(LeaveSessionEvent, CallsReceiversInConnectionOrderUntilDisconnected)
{
  LeaveSessionEvent event;
  std::string calls;
  const auto a = event.connect([&] { calls += "a"; });
  event.connect([&] { calls += "b"; });
  EXPECT_EQ(event.connect(boost::function<void()>()), 0u);
  event();
  EXPECT_EQ(calls, "ab");

  event.disconnect(a);
  event.disconnect(a);
  event.disconnect(0);
  event();
  EXPECT_EQ(calls, "abb");
  EXPECT_EQ(event.GetNumberConnectedSlots(), 1u);
}

TEST(LeaveSessionEvent, AReceiverDisconnectedByAnEarlierOneIsNotCalled)
{
  LeaveSessionEvent event;
  int later = 0;
  LeaveSessionEvent::Handle second = 0;
  event.connect([&] { event.disconnect(second); });
  second = event.connect([&] { ++later; });
  event();
  EXPECT_EQ(later, 0);
}

TEST(LeaveSessionEvent, AReceiverOnAnotherFrameworkThreadIsCalledThere)
{
  RunningThread worker;
  LeaveSessionEvent event;
  std::atomic<bool> onWorker{false};
  const pthread_t workerId = worker.thread.getNativeId();
  event.connect([&] { onWorker = pthread_equal(pthread_self(), workerId) != 0; }, worker.thread.getHandle());
  event();
  // A call queued after the emission runs after the receiver's call.
  ASSERT_TRUE(runOn(worker.thread, [] {}));
  EXPECT_TRUE(onWorker);
}

TEST(LeaveSessionEvent, AQueuedCallOfADisconnectedReceiverDoesNothing)
{
  RunningThread worker;
  hx::testsupport::Gate gate;
  ASSERT_TRUE(worker.thread.post(hx::testsupport::makeCall([&] { gate.wait(); })).second);
  LeaveSessionEvent event;
  std::atomic<int> calls{0};
  const auto handle = event.connect([&] { ++calls; }, worker.thread.getHandle());
  event();  // queued behind the blocked call
  event.disconnect(handle);
  gate.open();
  ASSERT_TRUE(runOn(worker.thread, [] {}));
  EXPECT_EQ(calls, 0);
}

TEST(LeaveSessionEvent, AThreadTheFoundationDidNotStartIsCalledDirectly)
{
  LeaveSessionEvent event;
  bool here = false;
  const SmartPtr<hx::threading::ThreadInfo> foreign(new hx::threading::ThreadInfo(pthread_self(), -1, nullptr));
  event.connect([&] { here = true; }, foreign);
  event();
  EXPECT_TRUE(here);
}

}  // namespace
