#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using hx::threading::CountableEvent;
using namespace hx::testsupport;

TEST(CountableEvent, IsSignalledOnlyAfterEveryCallCarryingItRanOrWasRefused)
{
  RunningThread live;
  hx::threading::ThreadObj ended("ended", false, true);
  ended.Start();
  ended.FinishThread();

  SmartPtr<CountableEvent> event(new CountableEvent(21));
  Gate release;
  live.thread.post(makeCall([&] { release.wait(); }));
  int ran = 0;
  EXPECT_TRUE(live.thread.post(makeCall([&] { ++ran; }, event)).second);
  EXPECT_TRUE(live.thread.post(makeCall([&] { ++ran; }, event)).second);
  EXPECT_FALSE(ended.post(makeCall([&] { ++ran; }, event)).second);
  EXPECT_EQ(event->getTicks(), 2);
  EXPECT_EQ(hx::threading::WaitForObject(event, 10), 2u);
  release.open();
  EXPECT_EQ(hx::threading::WaitForObject(event, cLimitMs), 21u);
  EXPECT_EQ(ran, 2);
}

TEST(CountableEvent, ResetAndCountingBelowZero)
{
  SmartPtr<CountableEvent> event(new CountableEvent(8));
  EXPECT_EQ(hx::threading::WaitForObject(event, cLimitMs), 8u) << "nothing pending: at once";
  event->IncrementTicks();
  event->IncrementTicks();
  event->reset();
  EXPECT_EQ(event->getTicks(), 0);
  EXPECT_EQ(hx::threading::WaitForObject(event, cLimitMs), 8u);
  EXPECT_FALSE(event->tryDecrementTicks());
  EXPECT_EQ(event->getTicks(), 0);
  event->IncrementTicks();
  EXPECT_TRUE(event->tryDecrementTicks());
  EXPECT_FALSE(event->tryDecrementTicks());
}

TEST(CountableEvent, PrintsAddressAndCount)
{
  CountableEvent event(1);
  event.IncrementTicks();
  std::ostringstream expected;
  expected << "CountableEvent { this=0x" << static_cast<const void*>(&event) << " cnt=1}";
  std::ostringstream text;
  text << event;
  EXPECT_EQ(text.str(), expected.str());
  EXPECT_EQ(text.str().rfind("CountableEvent { this=0x0x", 0), 0u);
}

}  // namespace
