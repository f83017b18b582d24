#include "log/FullLog.h"
#include "support/RpcServerTesting.h"
#include "transport/Channels/FlowControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using sl::FlowControl;

struct FlowControlTest : ::testing::Test {
  // Acknowledgements within one test are stamped from the driven clock.
  sl::testing::DrivenWallClock clock;
  hx::time::DateTime now() const { return hx::time::DateTime::Current(); }
};

TEST_F(FlowControlTest, PackageIdsSkip0xFFFF)
{
  FlowControl flow(false);
  EXPECT_EQ(flow.createPackageId(), 0);
  EXPECT_EQ(flow.createPackageId(), 1);
  for (int i = 2; i < 0xFFFE; ++i) flow.createPackageId();
  EXPECT_EQ(flow.createPackageId(), 0xFFFE);
  EXPECT_EQ(flow.createPackageId(), 0);
}

TEST_F(FlowControlTest, PendingBytesFollowRecordsAndAcknowledgements)
{
  FlowControl flow(false);
  flow.recordOutgoingPackage(3, 1, 100);
  flow.recordOutgoingPackage(3, 2, 50);
  flow.recordOutgoingPackage(7, 3, 40);      // control package
  flow.recordOutgoingPackage(2, 0xFFFF, 40);  // version 0
  EXPECT_EQ(flow.pendingBytes(3), 150u);
  EXPECT_EQ(flow.pendingBytes(7), 0u);
  EXPECT_EQ(flow.pendingBytes(2), 0u);
  EXPECT_EQ(flow.pendingPackages(), 2u);

  clock.advanceMs(20);
  flow.recordIncomingReceipt(1, now());
  EXPECT_EQ(flow.pendingBytes(3), 50u);
  flow.recordIncomingReceipt(3, now());  // the greeting's id: never recorded
  flow.recordIncomingReceipt(2, now());
  EXPECT_EQ(flow.pendingBytes(3), 0u);
  EXPECT_EQ(flow.pendingPackages(), 0u);
  EXPECT_EQ(flow.acknowledgedPackages(), 2u);
}

TEST_F(FlowControlTest, RepeatedAcknowledgementChangesNoCounter)
{
  FlowControl flow(false);
  flow.recordOutgoingPackage(1, 10, 300);
  flow.recordOutgoingPackage(1, 11, 200);
  clock.advanceMs(10);
  flow.recordIncomingReceipt(10, now());
  const auto bytes = flow.pendingBytes(1);
  const auto packages = flow.pendingPackages();
  const auto acknowledged = flow.acknowledgedPackages();
  flow.recordIncomingReceipt(10, now());
  flow.recordIncomingReceipt(10, now());
  EXPECT_EQ(flow.pendingBytes(1), bytes);
  EXPECT_EQ(bytes, 200u);
  EXPECT_EQ(flow.pendingPackages(), packages);
  EXPECT_EQ(flow.acknowledgedPackages(), acknowledged);
}

TEST_F(FlowControlTest, FirstRoundTripUnder1sSynchronisesClocks)
{
  FlowControl flow(false);
  flow.recordOutgoingPackage(0, 0, 10);
  clock.advanceMs(300);
  // The peer's clock runs 5 s ahead of ours.
  const hx::time::DateTime peer(now().seconds() + 5, now().milliseconds());
  flow.recordIncomingReceipt(0, peer);
  ASSERT_FALSE(flow.records().empty());
  EXPECT_EQ(flow.records().front().timeToServerMs, 0);
  EXPECT_EQ(flow.records().front().cycleTimeMs, 300u);
  EXPECT_TRUE(flow.clockSynced());
  EXPECT_EQ(flow.minCycleTimeMs(), 300u);
  // Local = peer + offset; the peer answered halfway, at send + 150 ms local,
  // and stamped send + 300 ms + 5 s.
  EXPECT_EQ(flow.clockOffsetMs(), 150 - 5300);
}

TEST_F(FlowControlTest, SlowRoundTripsNeverSynchronise)
{
  FlowControl flow(false);
  for (std::uint16_t id = 0; id < 3; ++id) {
    flow.recordOutgoingPackage(0, id, 1000);
    clock.advanceMs(1200);
    flow.recordIncomingReceipt(id, now());
  }
  EXPECT_FALSE(flow.clockSynced());
  EXPECT_EQ(flow.currentBandwidth(), 16384u);
  EXPECT_EQ(flow.bandwidth(), 16384u);
}

TEST_F(FlowControlTest, LargeSumsGiveASaneRate)
{
  FlowControl flow(false);
  // Synchronise on a fast first round trip.
  flow.recordOutgoingPackage(0, 0, 10);
  clock.advanceMs(10);
  flow.recordIncomingReceipt(0, now());
  ASSERT_TRUE(flow.clockSynced());
  // 5 MB in flight, the last one acknowledged 1 s after it was sent.
  std::uint16_t id = 1;
  for (; id <= 100; ++id) flow.recordOutgoingPackage(0, id, 50'000);
  clock.advanceMs(1000);
  flow.recordIncomingReceipt(100, now());
  // sum × 1000 / timeToServer: around 5 MB/s, not a wrapped small number.
  EXPECT_GT(flow.currentBandwidth(), 4'000'000u);
  EXPECT_LT(flow.currentBandwidth(), 20'000'000u);
}

TEST_F(FlowControlTest, ProfileLineListsRecordsOldestFirst)
{
  FlowControl flow(false);
  EXPECT_EQ(flow.profileLine(4), "pending packages of prio 4: ");
  flow.recordOutgoingPackage(4, 5, 60);
  flow.recordOutgoingPackage(2, 6, 70);
  flow.recordOutgoingPackage(4, 7, 80);
  EXPECT_EQ(flow.profileLine(4), "pending packages of prio 4: {5,60}, {7,80}, ");
}

TEST(FlowControlName, NameHasNoColons)
{
  EXPECT_EQ(FlowControl::flowLogName(hx::time::DateTime(1394003049, 123)), "flow_log_2014-03-05T07_04_09Z.txt");
}

struct FlowLogTest : FlowControlTest {
  void SetUp() override
  {
    mSaved = hx::FullLog::gLogDirectory;
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp ? tmp : "/tmp") + "/flowlog";
    ::mkdir(folder.c_str(), 0700);
    hx::FullLog::gLogDirectory = folder;
  }
  void TearDown() override { hx::FullLog::gLogDirectory = mSaved; }
  static std::string contentOf(const std::string& path)
  {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string folder;
  std::string mSaved;
};

TEST_F(FlowLogTest, HeaderThenOneRowPerAnswer)
{
  std::string path;
  {
    FlowControl flow(true);
    path = flow.flowLogPath();
    ASSERT_EQ(path.rfind(folder + "/flow_log_", 0), 0u) << path;
    flow.recordOutgoingPackage(1, 0, 100);
    flow.recordOutgoingPackage(1, 1, 100);
    clock.advanceMs(10);
    flow.recordIncomingReceipt(0, now());
    flow.recordIncomingReceipt(1, now());
    flow.recordIncomingReceipt(1, now());  // repeated: no row
  }
  const std::string text = contentOf(path);
  const std::string header(FlowControl::cFlowLogHeader);
  ASSERT_EQ(header.size(), 277u);
  ASSERT_EQ(text.substr(0, 278), header + "\n");
  std::istringstream rows(text.substr(278));
  std::string row;
  int count = 0;
  while (std::getline(rows, row)) {
    ++count;
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 8) << row;
    EXPECT_EQ(row.rfind("100,", 0), 0u) << row;
  }
  EXPECT_EQ(count, 2);
}

TEST_F(FlowLogTest, PlantedLinkIsNotFollowedAndNamesStayApart)
{
  const std::string name = folder + "/" + FlowControl::flowLogName(now());
  const std::string victim = folder + "/victim";
  { std::ofstream(victim) << "keep"; }
  ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
  FlowControl first(true);
  FlowControl second(true);
  EXPECT_NE(first.flowLogPath(), name);
  EXPECT_FALSE(first.flowLogPath().empty());
  EXPECT_FALSE(second.flowLogPath().empty());
  EXPECT_NE(first.flowLogPath(), second.flowLogPath());
  EXPECT_EQ(contentOf(victim), "keep");
}

}  // namespace
