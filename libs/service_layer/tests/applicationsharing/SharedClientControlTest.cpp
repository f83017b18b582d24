#include "applicationsharing/SharedClientControl.h"

#include "delegate/SmartPtr.h"
#include "log/FullLog.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>

namespace {

using service::ClientDescriptorEx;
using service::SharedClientControl;
using SpeedGroup = SharedClientControl::SpeedGroup;

hx::StatBitArray channels(std::initializer_list<unsigned> bits, int width = 64)
{
  hx::StatBitArray set(hx::Point(width, 1));
  for (unsigned bit : bits) set.Set(bit, 0);
  return set;
}

// What the relay does when its capacity grows.
void grow(SharedClientControl& control, int capacity)
{
  const hx::Point size(capacity, 1);
  control.mAllClients.Resize(size);
  control.mReadyClients.Resize(size);
  for (SpeedGroup& group : control.mSpeedGroups) group.members.Resize(size);
  control.mDescriptors.resize(static_cast<std::size_t>(capacity));
  control.mPendingDescriptors.resize(static_cast<std::size_t>(capacity));
}

TEST(SharedClientControl, CompressorIdsOfTheAudiences)
{
  const struct {
    int group;
    bool synchronous;
    int id;
  } cases[] = {
      {0, true, 1}, {1, true, 2}, {3, true, 4}, {4, true, 6}, {4, false, 6},
      {0, false, 5}, {3, false, 5}, {5, true, 5}, {-1, true, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SharedClientControl::GetCompressorId(c.group, c.synchronous), c.id)
        << "group " << c.group << (c.synchronous ? " sync" : " async");
  }
}

TEST(SharedClientControl, AddingNoChannelsChangesNothing)
{
  SharedClientControl control;
  grow(control, 32);
  control.mPendingDescriptors[3] = std::make_unique<ClientDescriptorEx>(3);
  control.AddClients(channels({}, 32));
  EXPECT_EQ(control.mClientsAdded, 0u);
  EXPECT_EQ(control.mAllClients.sumSetPositions(), 0u);
  EXPECT_EQ(control.mSpeedGroups[0].members.sumSetPositions(), 0u);
  EXPECT_NE(control.mPendingDescriptors[3], nullptr);
  EXPECT_EQ(control.mDescriptors[3], nullptr);
}

TEST(SharedClientControl, AddedChannelsTakeTheirPendingDescriptorIntoGroupZero)
{
  SharedClientControl control;
  grow(control, 64);
  control.mPendingDescriptors[40] = std::make_unique<ClientDescriptorEx>(40);
  control.mPendingDescriptors[2] = std::make_unique<ClientDescriptorEx>(2);
  const ClientDescriptorEx* pending = control.mPendingDescriptors[40].get();

  control.AddClients(channels({40, 2}));
  EXPECT_EQ(control.mDescriptors[40].get(), pending);
  EXPECT_EQ(control.descriptor(40), pending);
  EXPECT_EQ(control.mPendingDescriptors[40], nullptr);
  EXPECT_EQ(control.mPendingDescriptors[2], nullptr);
  EXPECT_EQ(control.descriptor(40)->channel, 40);
  EXPECT_EQ(control.descriptor(40)->speedGroup, 0);
  EXPECT_TRUE(control.mAllClients.test(40, 0));
  EXPECT_TRUE(control.mSpeedGroups[0].members.test(40, 0));
  EXPECT_TRUE(control.mSpeedGroups[0].members.test(2, 0));
  for (int g = 1; g < SharedClientControl::cSpeedGroups; ++g) {
    EXPECT_EQ(control.mSpeedGroups[static_cast<std::size_t>(g)].members.sumSetPositions(), 0u);
  }
  EXPECT_EQ(control.mClientsAdded, 2u);
  EXPECT_EQ(control.descriptor(-1), nullptr);
  EXPECT_EQ(control.descriptor(64), nullptr);
}

TEST(SharedClientControl, RemovingAChannelClearsItFromEveryGroupAndTheReadySet)
{
  SharedClientControl control;
  grow(control, 32);
  control.mPendingDescriptors[5] = std::make_unique<ClientDescriptorEx>(5);
  control.mPendingDescriptors[6] = std::make_unique<ClientDescriptorEx>(6);
  control.AddClients(channels({5, 6}, 32));
  control.mSpeedGroups[0].members.Reset(5, 0);
  control.mSpeedGroups[2].members.Set(5, 0);
  control.mReadyClients.Set(5, 0);
  control.mReadyClients.Set(6, 0);
  control.mPendingDescriptors[7] = std::make_unique<ClientDescriptorEx>(7);

  EXPECT_EQ(control.removeClients(channels({5, 7}, 32)), 2u);
  EXPECT_EQ(control.mDescriptors[5], nullptr);
  EXPECT_NE(control.mDescriptors[6], nullptr);
  EXPECT_NE(control.mPendingDescriptors[7], nullptr);
  EXPECT_FALSE(control.mSpeedGroups[2].members.test(5, 0));
  EXPECT_FALSE(control.mReadyClients.test(5, 0));
  EXPECT_FALSE(control.mAllClients.test(5, 0));
  EXPECT_TRUE(control.mReadyClients.test(6, 0));
  EXPECT_TRUE(control.mAllClients.test(6, 0));
  EXPECT_EQ(control.mAllClients.sumSetPositions(), 1u);
  EXPECT_EQ(control.mClientsRemoved, 2u);
  EXPECT_TRUE(control.checkConsistency());

  EXPECT_EQ(control.removeClients(channels({6}, 32)), 1u);
  EXPECT_EQ(control.mSpeedGroups[0].members.sumSetPositions(), 0u);
  EXPECT_EQ(control.mClientsRemoved, 3u);
}

TEST(SharedClientControl, ReadySubscribersMustBeSubscribers)
{
  SharedClientControl fresh;
  EXPECT_TRUE(fresh.checkConsistency());

  SharedClientControl control;
  grow(control, 32);
  control.AddClients(channels({1}, 32));
  control.mReadyClients.Set(1, 0);
  EXPECT_TRUE(control.checkConsistency());
  control.mReadyClients.Set(9, 0);
  EXPECT_FALSE(control.checkConsistency());
}

TEST(SharedClientControl, TextFormHasFourIndentedLines)
{
  SharedClientControl control;
  grow(control, 32);
  control.AddClients(channels({1, 2, 3}, 32));
  control.removeClients(channels({2}, 32));
  control.mBytesReceived = 1234;
  control.mBytesSentUnchanged = 77;
  control.mBytesSentTranscoded = 88;
  control.mSpeedGroups[0].bytesSent = 99;
  control.mSpeedGroupSwitches = 4;
  control.mReceivedSingleRows = 5;
  control.mReceivedMultipleRows = 6;

  hx::FullLog::incTab(1);
  std::ostringstream text;
  text << control;
  hx::FullLog::incTab(-1);
  EXPECT_EQ(text.str(),
            "    received Bytes: 1234\n"
            "    send Bytes: ??\n"
            "    Clients, added: 3, removed: 1, current: 2, switched speed-group: 4\n"
            "    received single rows: 5, received multiple rows: 6\n");
}

TEST(SharedClientControl, CreationAndDestructionAreCounted)
{
  const std::uint32_t created = SharedClientControl::gCreated;
  const std::uint32_t destroyed = SharedClientControl::gDestroyed;
  {
    SmartPtr<SharedClientControl> control(new SharedClientControl);
    EXPECT_EQ(SharedClientControl::gCreated, created + 1);
    EXPECT_EQ(SharedClientControl::gDestroyed, destroyed);
    // Whatever is left at the end is deleted with the control; the
    // sanitizer build reports anything that is not.
    grow(*control, 32);
    control->mPendingDescriptors[1] = std::make_unique<ClientDescriptorEx>(1);
    control->mPendingDescriptors[2] = std::make_unique<ClientDescriptorEx>(2);
    control->AddClients(channels({1}, 32));
    SmartPtr<SharedClientControl> shared = control;
  }
  EXPECT_EQ(SharedClientControl::gCreated, created + 1);
  EXPECT_EQ(SharedClientControl::gDestroyed, destroyed + 1);
}

TEST(SharedClientControl, GroupsStartWithTheirLastSendNow)
{
  const std::uint64_t before = hx::time::time_qs();
  SharedClientControl control;
  const std::uint64_t after = hx::time::time_qs();
  for (const SpeedGroup& group : control.mSpeedGroups) {
    EXPECT_GE(group.lastSendQs, before);
    EXPECT_LE(group.lastSendQs, after);
    EXPECT_EQ(group.sendCount, 0u);
    EXPECT_EQ(group.decayedIntervalSum, 0);
    EXPECT_EQ(group.decayedByteSum, 0);
  }
}

// The statistics as the formula gives them where nothing overflows.
TEST(SpeedGroupSend, FollowsTheDecayFormula)
{
  SpeedGroup group;
  group.lastSendQs = 1000;
  std::int64_t interval = 0;
  std::int64_t bytes = 0;
  std::uint64_t now = 1000;
  const struct {
    std::uint64_t gap;
    std::int32_t bytes;
  } sends[] = {{64000, 1500}, {64000, 3000}, {1000, 10}, {0, 0}, {500000, 65000}};
  for (const auto& send : sends) {
    now += send.gap;
    group.recordSend(now, send.bytes);
    interval = static_cast<std::int64_t>(send.gap) + interval * 125 / 128;
    bytes = send.bytes + bytes * 125 / 128;
    EXPECT_EQ(group.decayedIntervalSum, interval);
    EXPECT_EQ(group.decayedByteSum, bytes);
    EXPECT_EQ(group.lastSendQs, now);
  }
  EXPECT_EQ(group.sendCount, 5u);
}

TEST(SpeedGroupSend, LongPausesAreHeldAtTheLargestSum)
{
  constexpr std::uint64_t cSeconds = 1000000;
  SpeedGroup group;
  group.lastSendQs = 0;

  // 17 s: the gap fits, but 17 s × 125 does not fit 32 bits.
  group.recordSend(17 * cSeconds, 100);
  EXPECT_EQ(group.decayedIntervalSum, 17000000);
  group.recordSend(34 * cSeconds, 100);
  EXPECT_EQ(group.decayedIntervalSum, 17000000 + std::int64_t{17000000} * 125 / 128);

  // 40 minutes: the gap alone is beyond the 32-bit range.
  group.recordSend(34 * cSeconds + 2400 * cSeconds, 100);
  EXPECT_EQ(group.decayedIntervalSum, std::numeric_limits<std::int32_t>::max());
  group.recordSend(34 * cSeconds + 4800 * cSeconds, 100);
  EXPECT_EQ(group.decayedIntervalSum, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(group.sendCount, 4u);

  SpeedGroup large;
  large.recordSend(0, std::numeric_limits<std::int32_t>::max());
  large.recordSend(0, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(large.decayedByteSum, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
