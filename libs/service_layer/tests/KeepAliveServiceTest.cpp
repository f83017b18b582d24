// The keep-alive service on a layer timer whose ticks the test drives,
// read from the local service's call log: what enable and disable send at
// once and on later ticks, ticks while the link is down, and shutdown.
#include "TimerSupport.h"
#include "support/RpcServiceFixture.h"

#include <memory>

namespace {

using service::KeepAliveService;
using service::testing::RpcServiceFixture;

class KeepAliveServiceTest : public RpcServiceFixture {
protected:
  // The driven layer timer is made on the owner thread before any timer,
  // so every timer uses it and the owner thread is its timer thread: the
  // services remove their timers there without waiting for a tick.
  KeepAliveServiceTest()
  {
    onOwner([this] { timer = std::make_unique<hx::testsupport::DrivenLayerTimer>(); });
  }
  ~KeepAliveServiceTest() override
  {
    onOwner([this] { timer.reset(); });
  }
  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    makeRegistry();
    ASSERT_TRUE(connectRpc());
    keepAlive = serviceOf<KeepAliveService>();
  }
  void TearDown() override
  {
    onOwner([&] { keepAlive.reset(); });
    // The channel's close runs on timers too: the link goes down while the
    // test still ticks, so that no half-closed channel is left behind.
    onOwner([this] { network->setConnected(false); });
    sl::testing::waitFor([this] {
      tick(1);
      return on([this] { return !endpoint->isConnected(); });
    });
    tick(ticksOf(1000));
    RpcServiceFixture::TearDown();
  }

  static unsigned ticksOf(unsigned ms) { return hx::time::LayerTimer::getTicksFromPeriodMs(ms); }
  // Ticks on the owner thread, then lets it work off what they posted.
  void tick(unsigned n)
  {
    onOwner([&] { timer->ticks(n); });
    onOwner([] {});
  }
  // The keep-alive echoes the service received: waits for `expected` of
  // them, then a little for one more.
  std::size_t echoes(std::size_t expected)
  {
    const std::string match = R"("method":"server/loopback::echo","params":[])";
    if (expected > 0) logged(match, "in", expected, 5000);
    return logged(match, "in", expected + 1, 200).size();
  }

  std::unique_ptr<hx::testsupport::DrivenLayerTimer> timer;
  SmartPtr<KeepAliveService> keepAlive;
};

TEST_F(KeepAliveServiceTest, EnablingSendsAtOnceOnlyWithANewPeriodAndThenEveryPeriod)
{
  // Any `period` consecutive ticks hold exactly one tick of a timer of that
  // period, whatever its phase.
  const unsigned p5 = ticksOf(5000), p60 = ticksOf(60000);
  tick(2 * p5);
  EXPECT_EQ(echoes(0), 0u) << "disabled ticks send nothing";

  onOwner([&] { keepAlive->enable(5000); });
  tick(0);
  EXPECT_EQ(echoes(0), 0u) << "the running period: nothing at once";
  tick(p5);
  EXPECT_EQ(echoes(1), 1u);
  tick(p5);
  EXPECT_EQ(echoes(2), 2u);

  onOwner([&] { keepAlive->enable(60000); });
  EXPECT_EQ(echoes(3), 3u) << "a new period sends at once";
  tick(p60);
  EXPECT_EQ(echoes(4), 4u) << "one in 60 s, not twelve";

  onOwner([&] { keepAlive->enable(5000); });
  EXPECT_EQ(echoes(5), 5u);
  tick(p5);
  EXPECT_EQ(echoes(6), 6u);
  tick(p5);
  EXPECT_EQ(echoes(7), 7u);
}

TEST_F(KeepAliveServiceTest, DisableStopsTheEchoesAndGoesBackToTheDefaultPeriod)
{
  onOwner([&] { keepAlive->enable(60000); });
  ASSERT_EQ(echoes(1), 1u);
  onOwner([&] { keepAlive->disable(); });
  tick(3 * ticksOf(5000));
  EXPECT_EQ(echoes(1), 1u);
  // The period is the default again: enabling with it sends nothing at once.
  onOwner([&] { keepAlive->enable(KeepAliveService::cDefaultPeriodMs); });
  tick(0);
  EXPECT_EQ(echoes(1), 1u);
  tick(ticksOf(5000));
  EXPECT_EQ(echoes(2), 2u);
}

TEST_F(KeepAliveServiceTest, TicksWithTheLinkDownFailAndTheServiceGoesOn)
{
  onOwner([&] { keepAlive->enable(5000); });
  onOwner([&] { network->setConnected(false); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return !endpoint->isConnected(); }); }));
  tick(3 * ticksOf(5000));
  EXPECT_EQ(echoes(0), 0u);
  EXPECT_TRUE(on([&] { return keepAlive->enabled(); }));
  ASSERT_TRUE(connectRpc());
  tick(ticksOf(5000));
  EXPECT_EQ(echoes(1), 1u) << "ticking went on";
}

TEST_F(KeepAliveServiceTest, AfterShutdownNothingIsSentNotEvenAQueuedTick)
{
  // The new period queues a tick; shutdown comes before it runs.
  onOwner([&] {
    keepAlive->enable(60000);
    keepAlive->onShutdownBegin();
  });
  tick(2 * ticksOf(60000));
  EXPECT_EQ(echoes(0), 0u);
}

}  // namespace
