// The support-time meter on a server clock the test sets and a layer timer
// the test ticks: whole seconds per tick, rounding, a server time that
// steps back, its published form, and a copy that follows the owner's
// publication through the shared stand-in store (with the store's call
// log) and through the local service program.
#include "domainmodel/session/Taxameter.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "presentation/JsonMessage.h"
#include "service/ServiceRepository.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationWorld.h"
#include "support/DistributedClient.h"
#include "support/FakeOsService.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"
#include "support/TimerSupport.h"
#include "support/TwoHomes.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>

namespace {

using application::dm::Taxameter;
using namespace application::testing;

constexpr long k20140307T090507Ms = 1394183107000L;

class TaxameterTicks : public ::testing::Test {
protected:
  TaxameterTicks()
  {
    services.registerType("RpcService", SmartPtr<service::Service>(rpc.get()));
    at(0);
    meter->setIdentity("Taxameter~1");
    meter->setServiceRepository(&services);
    meter->onCreationDone();
    meter->onChangesNotify(&changes, &ChangeCounter::changed);
    main.drain();
    changes.deliveries = 0;
  }
  ~TaxameterTicks() override
  {
    changes.disconnect_all();
    meter->onShutdownBegin();
    meter.reset();
    main.drain();
  }
  // The server clock this many milliseconds after a fixed instant.
  void at(long ms) { rpc->serverTime = hx::time::DateTime::FromPosixValueMs(k20140307T090507Ms + ms); }
  // Ticks the layer timer until the meter's timer posted its call, and
  // runs it with the server clock at `ms`. False when no call came.
  bool tickAt(long ms)
  {
    at(ms);
    for (int i = 0; i < 200; ++i) {
      timer.ticks(1);
      if (main.pending() != 0) {
        main.drain();
        return true;
      }
    }
    return false;
  }
  void startAt(long ms)
  {
    at(ms);
    meter->start();
    main.drain();
  }
  void stopAt(long ms)
  {
    at(ms);
    meter->stop();
    main.drain();
  }

  hx::testsupport::DrivenLayerTimer timer;  // first: the timers' singleton
  MainThreadQueue main;
  service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("home-a")};
  ChangeCounter changes;
  SmartPtr<Taxameter> meter{new Taxameter()};
};

TEST_F(TaxameterTicks, OnlyWholeTicksCount)
{
  EXPECT_EQ(meter->getType(), "Taxameter");
  EXPECT_EQ(meter->getVersion(), "1.1");
  EXPECT_EQ(meter->getBehaviour(), application::dm::DistributedObject);
  startAt(0);
  EXPECT_TRUE(meter->isRunning());
  EXPECT_TRUE(meter->isState(Taxameter::RUNNING));
  stopAt(400);
  EXPECT_EQ(meter->elapsedSeconds(), 0) << "0.4 s";
  EXPECT_FALSE(tickAt(1400)) << "a stopped meter's timer posts nothing";

  meter->reset();
  startAt(10000);
  ASSERT_TRUE(tickAt(11000));
  ASSERT_TRUE(tickAt(12000));
  stopAt(12600);
  EXPECT_EQ(meter->elapsedSeconds(), 2) << "2.6 s with ticks at 1.0 and 2.0 s";
  EXPECT_EQ(meter->state(), Taxameter::STOPPED);
}

TEST_F(TaxameterTicks, ALateTickAddsTwoAndAShortOneNothing)
{
  startAt(0);
  ASSERT_TRUE(tickAt(1600));
  EXPECT_EQ(meter->counted(), 2.0);
  ASSERT_TRUE(tickAt(2000));
  EXPECT_EQ(meter->counted(), 2.0) << "400 ms add nothing and are lost";
  ASSERT_TRUE(tickAt(3000));
  EXPECT_EQ(meter->counted(), 3.0);
  ASSERT_TRUE(tickAt(3499));
  ASSERT_TRUE(tickAt(4999));
  EXPECT_EQ(meter->counted(), 5.0) << "499 ms add nothing, 1500 ms add 2";
}

TEST_F(TaxameterTicks, AServerTimeThatStepsBackAddsNothingAndTheNextTickCountsFromIt)
{
  startAt(10000);
  ASSERT_TRUE(tickAt(11000));
  ASSERT_TRUE(tickAt(5000));
  EXPECT_EQ(meter->counted(), 1.0);
  ASSERT_TRUE(tickAt(6000));
  EXPECT_EQ(meter->counted(), 2.0);
}

TEST_F(TaxameterTicks, StartWhileRunningKeepsItsBaseAndTheGapAfterStopIsNeverCounted)
{
  startAt(0);
  startAt(900);
  ASSERT_TRUE(tickAt(1600));
  EXPECT_EQ(meter->counted(), 2.0) << "counted from 0, not from 900";
  stopAt(1700);
  startAt(60000);
  ASSERT_TRUE(tickAt(61000));
  EXPECT_EQ(meter->counted(), 3.0);
}

TEST_F(TaxameterTicks, TheShownSecondsRoundHalfUpWithTheAdditionalSeconds)
{
  meter->setElapsedSeconds(41.5);
  EXPECT_EQ(meter->elapsedSeconds(), 42);
  meter->setElapsedSeconds(41.49);
  EXPECT_EQ(meter->elapsedSeconds(), 41);
  meter->set(0.02);
  EXPECT_EQ(meter->elapsedSeconds(), 42);
  meter->addElapsedSeconds(10);
  EXPECT_EQ(meter->elapsedSeconds(), 52);
}

TEST_F(TaxameterTicks, OnlyRealChangesAreAnnounced)
{
  meter->setElapsedSeconds(5);
  main.drain();
  EXPECT_EQ(changes.deliveries, 1);
  meter->setElapsedSeconds(5);
  meter->setState(Taxameter::STOPPED);
  meter->set(3.0);
  meter->stop();
  main.drain();
  EXPECT_EQ(changes.deliveries, 1) << "equal values, and the additional seconds";
  startAt(0);
  EXPECT_EQ(changes.deliveries, 2);
  ASSERT_TRUE(tickAt(400));
  EXPECT_EQ(changes.deliveries, 2) << "a tick that adds nothing";
}

TEST_F(TaxameterTicks, ResetStopsAndZeroesBoth)
{
  meter->set(7.0);
  startAt(0);
  ASSERT_TRUE(tickAt(3000));
  meter->reset();
  main.drain();
  EXPECT_FALSE(meter->isRunning());
  EXPECT_EQ(meter->elapsedSeconds(), 0);
  EXPECT_EQ(meter->additionalSeconds(), 0.0);
  EXPECT_FALSE(tickAt(5000));
}

TEST_F(TaxameterTicks, AnOlderFormKeepsTheAdditionalSeconds)
{
  const auto read = [this](const std::string& text, const char* version) {
    return meter->fromJsonString(text, version);
  };
  meter->set(4.0);
  ASSERT_TRUE(read("[[12.0,1,30.0]]", "1.0"));
  EXPECT_EQ(meter->counted(), 12.0);
  EXPECT_EQ(meter->state(), Taxameter::RUNNING);
  EXPECT_EQ(meter->additionalSeconds(), 4.0);
  ASSERT_TRUE(read("[[13.0,0,30.0]]", "1.1"));
  EXPECT_EQ(meter->additionalSeconds(), 30.0);
  EXPECT_EQ(meter->state(), Taxameter::STOPPED);
  ASSERT_TRUE(read("[[13.0,0,31.0]]", "0.0.0.0"));
  EXPECT_EQ(meter->additionalSeconds(), 31.0);
  ASSERT_TRUE(read("[[13.0,7,31.0]]", "1.1"));
  EXPECT_EQ(meter->state(), Taxameter::STOPPED) << "no state of ours reads as stopped";
  // A form that breaks off changes nothing.
  EXPECT_FALSE(read("[[99.0,\"x\",1.0]]", "1.1"));
  EXPECT_FALSE(read("[[99.0]]", "1.1"));
  EXPECT_FALSE(read("{}", "1.1"));
  EXPECT_EQ(meter->counted(), 13.0);
  EXPECT_EQ(meter->additionalSeconds(), 31.0);

  meter->setElapsedSeconds(2.5);
  sl::JsonMessage written;
  meter->serialize(written);
  SmartPtr<Taxameter> other(new Taxameter());
  sl::JsonMessage again;
  again.reset(written.asCompactString());
  other->deserialize(again, tirem::VersionInfo("1.1"));
  EXPECT_EQ(other->counted(), 2.5);
  EXPECT_EQ(other->additionalSeconds(), 31.0);
  EXPECT_EQ(other->state(), Taxameter::STOPPED);
}

TEST_F(TaxameterTicks, NumbersPastAMetersRangeReadAsItsNearestCount)
{
  const struct {
    const char* form;
    std::int64_t seconds;
  } rows[] = {
      {"[[1e308,0,0.0]]", std::numeric_limits<std::int64_t>::max()},
      {"[[0.0,0,1e308]]", std::numeric_limits<std::int64_t>::max()},
      {"[[-1e308,0,0.0]]", std::numeric_limits<std::int64_t>::min()},
      {"[[41.5,0,0.0]]", 42},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(meter->fromJsonString(row.form, "1.1")) << row.form;
    EXPECT_EQ(meter->elapsedSeconds(), row.seconds) << row.form;
  }
}

TEST_F(TaxameterTicks, ShutdownStopsTheMeter)
{
  startAt(0);
  meter->onShutdownBegin();
  EXPECT_FALSE(meter->isRunning());
  main.drain();
  EXPECT_FALSE(tickAt(2000)) << "the timer stopped";
}

// The owner's meter and a copy in another process over the shared
// stand-in store.
class TaxameterPublication : public ::testing::Test {
protected:
  TaxameterPublication()
  {
    owner.repository->creator().registerType<Taxameter>();
    other.repository->creator().registerType<Taxameter>();
    meter = owner.repository->create<Taxameter>();
    main.drain();
  }
  ~TaxameterPublication() override
  {
    meter.reset();
    copy.reset();
    main.drain();
  }
  std::size_t sent()
  {
    main.drain();
    const std::size_t count = shared.callsOf("home-a").size();
    shared.calls().clear();
    return count;
  }

  hx::testsupport::DrivenLayerTimer timer;
  MainThreadQueue main;
  SharedStore shared;
  DistributedClient owner{shared, "home-a"};
  DistributedClient other{shared, "home-b"};
  SmartPtr<Taxameter> meter, copy;
};

TEST_F(TaxameterPublication, AnEqualValueOrStatePublishesNothing)
{
  ASSERT_TRUE(meter);
  EXPECT_EQ(meter->getIdentity(), "Taxameter~1");
  (void)sent();
  meter->setElapsedSeconds(3);
  EXPECT_EQ(sent(), 1u);
  meter->setElapsedSeconds(3);
  meter->setState(Taxameter::STOPPED);
  meter->stop();
  EXPECT_EQ(sent(), 0u);
  meter->start();
  EXPECT_EQ(sent(), 1u);
}

TEST_F(TaxameterPublication, TheCopyFollowsAndAResetReachesItAsStoppedAndZero)
{
  owner.rpc->serverTime = hx::time::DateTime::FromPosixValueMs(k20140307T090507Ms);
  meter->setElapsedSeconds(7);
  meter->start();
  main.drain();
  Answer found;
  other.repository->find("home-a/Taxameter~1", found.onObject(), found.onError());
  main.drain();
  copy = found.as<Taxameter>();
  ASSERT_TRUE(copy) << found.error;
  EXPECT_TRUE(copy->isForeign());
  EXPECT_EQ(copy->state(), Taxameter::RUNNING);
  EXPECT_EQ(copy->elapsedSeconds(), 7);
  owner.rpc->serverTime = hx::time::DateTime::FromPosixValueMs(k20140307T090507Ms + 2000);
  for (int i = 0; i < 200 && meter->counted() == 7.0; ++i) {
    timer.ticks(1);
    main.drain();
  }
  EXPECT_EQ(copy->elapsedSeconds(), 9);
  meter->reset();
  main.drain();
  EXPECT_EQ(copy->state(), Taxameter::STOPPED);
  EXPECT_EQ(copy->elapsedSeconds(), 0);
}

// The same through the local service program.
class TaxameterEndToEnd : public TwoHomes<::service::testing::FakeOs> {
protected:
  void registerTypes(::service::ServiceRepository&, application::service::DomainObjectCreator& creator) override
  {
    creator.registerType<Taxameter>();
  }
  void releaseObjects() override
  {
    meter.reset();
    copy.reset();
  }
  SmartPtr<Taxameter> meter, copy;
};

TEST_F(TaxameterEndToEnd, TheVisitorsCopyFollowsTheOwnersPublication)
{
  onOwner([this] {
    meter = ownerHome.repository->create<Taxameter>();
    meter->setElapsedSeconds(5);
    meter->start();
  });
  ASSERT_TRUE(stored(ownerHome, SmartPtr<application::dm::DistributedDO_Base>(meter.get())));
  Answer answer;
  const std::string address = on([this] { return meter->getAddr(); });
  onOwner([&] { visitor.repository->find(address, answer.onObject(), answer.onError()); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
  copy = on([&] { return answer.as<Taxameter>(); });
  ASSERT_TRUE(copy) << on([&] { return answer.error; });
  EXPECT_TRUE(on([this] { return copy->isRunning() && copy->elapsedSeconds() >= 5; }));
  onOwner([this] { meter->reset(); });
  EXPECT_TRUE(sl::testing::waitFor(
      [&] { return on([this] { return !copy->isRunning() && copy->elapsedSeconds() == 0; }); }));
}

}  // namespace
