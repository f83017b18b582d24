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
#include <utility>
#include <vector>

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

// Scenarios on a clock in step with the peer's: the peer stamps its answers
// with local times, so peer times are known and the boundary, the run of
// records summed and what the clean-up keeps follow from the rules by hand.
struct FlowScenarioTest : FlowLogTest {
  void SetUp() override
  {
    FlowLogTest::SetUp();
    startMs = wallMsOf(now());
  }
  static std::int64_t wallMsOf(const hx::time::DateTime& t) { return t.seconds() * 1000 + t.milliseconds(); }
  void advanceTo(std::int64_t ms) { clock.advanceMs(startMs + ms - wallMsOf(now())); }
  hx::time::DateTime stampAt(std::int64_t ms) const
  {
    const std::int64_t at = startMs + ms;
    return hx::time::DateTime(at / 1000, static_cast<std::uint32_t>(at % 1000));
  }
  // Sent at 0 and answered at 10, stamped 5: a 10 ms round trip with the
  // peer halfway synchronises the clocks at an offset of 0.
  void synchronise(FlowControl& flow, std::uint16_t id)
  {
    advanceTo(0);
    flow.recordOutgoingPackage(0, id, 10);
    advanceTo(10);
    flow.recordIncomingReceipt(id, stampAt(5));
    ASSERT_TRUE(flow.clockSynced());
    ASSERT_EQ(flow.clockOffsetMs(), 0);
  }
  // (n, sum) of every flow-log row.
  std::vector<std::pair<unsigned, unsigned>> runsOf(const std::string& path) const
  {
    std::istringstream rows(contentOf(path).substr(sizeof FlowControl::cFlowLogHeader));
    std::vector<std::pair<unsigned, unsigned>> runs;
    std::string row;
    while (std::getline(rows, row)) {
      std::vector<unsigned> columns;
      std::istringstream cells(row);
      std::string cell;
      while (std::getline(cells, cell, ',')) columns.push_back(static_cast<unsigned>(std::stoul(cell)));
      if (columns.size() == 9) runs.emplace_back(columns[5], columns[2]);
    }
    return runs;
  }
  static std::vector<std::uint16_t> idsOf(const FlowControl& flow)
  {
    std::vector<std::uint16_t> ids;
    for (const FlowControl::MsgDescription& record : flow.records()) ids.push_back(record.packageId);
    return ids;
  }
  std::int64_t startMs = 0;
};

TEST_F(FlowScenarioTest, TheNewestRecordAnsweredBeforeASendBoundsTheRunAndTheCleanUp)
{
  std::string path;
  {
    FlowControl flow(true);
    path = flow.flowLogPath();
    synchronise(flow, 1);  // A (10 bytes): answered before the clocks were in step (peer time 0)
    advanceTo(20);
    flow.recordOutgoingPackage(0, 2, 200);  // B
    advanceTo(21);
    flow.recordOutgoingPackage(0, 3, 300);  // C
    advanceTo(22);
    flow.recordOutgoingPackage(0, 4, 400);  // D
    advanceTo(30);
    flow.recordIncomingReceipt(2, stampAt(25));  // B reached the peer at 25, after it left: no boundary
    advanceTo(40);
    flow.recordIncomingReceipt(3, stampAt(35));  // C at 35, after 21: none either
    advanceTo(50);
    flow.recordOutgoingPackage(0, 5, 500);  // E
    advanceTo(60);
    // E left at 50: B (25) and C (35) had reached the peer by then; C is the
    // newer, so the run is E and the waiting D, and B and A go.
    flow.recordIncomingReceipt(5, stampAt(55));
    EXPECT_EQ(idsOf(flow), (std::vector<std::uint16_t>{5, 4, 3}));
    advanceTo(70);
    // D left at 22, before anything reached the peer: from D to the end.
    flow.recordIncomingReceipt(4, stampAt(65));
    EXPECT_EQ(idsOf(flow), (std::vector<std::uint16_t>{5, 4, 3}));
    EXPECT_EQ(flow.pendingBytes(0), 0u);
  }
  // Rows (n, sum): A alone (the clocks came in step with its answer), then
  // B..A, C..A, E..D and D..C.
  EXPECT_EQ(runsOf(path), (std::vector<std::pair<unsigned, unsigned>>{
                              {1, 10}, {2, 210}, {3, 510}, {2, 900}, {2, 700}}));
}

TEST_F(FlowScenarioTest, AnIdThatCameRoundMatchesTheNewestWaitingRecordFirst)
{
  FlowControl flow(false);
  synchronise(flow, 0);
  flow.recordOutgoingPackage(2, 7, 10);  // an old package with id 7, still waiting
  flow.recordOutgoingPackage(2, 8, 30);
  flow.recordOutgoingPackage(2, 7, 20);  // the id again, newer
  advanceTo(20);
  flow.recordIncomingReceipt(7, stampAt(15));
  EXPECT_EQ(flow.pendingBytes(2), 40u);  // the newer one (20) went
  flow.recordIncomingReceipt(7, stampAt(15));
  EXPECT_EQ(flow.pendingBytes(2), 30u);  // then the older one (10)
  flow.recordIncomingReceipt(7, stampAt(15));
  EXPECT_EQ(flow.pendingBytes(2), 30u);  // none left with that id
  flow.recordIncomingReceipt(8, stampAt(15));
  EXPECT_EQ(flow.pendingBytes(2), 0u);
  EXPECT_EQ(flow.pendingPackages(), 0u);
  EXPECT_EQ(flow.acknowledgedPackages(), 4u);
}

TEST_F(FlowScenarioTest, AnswersInAnyOrderAndToErasedRecordsKeepTheCountsRight)
{
  FlowControl flow(false);
  synchronise(flow, 0);
  advanceTo(20);
  flow.recordOutgoingPackage(1, 1, 100);  // never answered: erased while waiting
  flow.recordOutgoingPackage(1, 2, 200);
  advanceTo(21);
  flow.recordOutgoingPackage(1, 3, 300);
  advanceTo(30);
  flow.recordIncomingReceipt(3, stampAt(25));  // out of order
  flow.recordIncomingReceipt(2, stampAt(24));
  EXPECT_EQ(flow.pendingBytes(1), 100u);
  advanceTo(40);
  flow.recordOutgoingPackage(1, 4, 400);
  advanceTo(50);
  // 4 left at 40, after 3 (25) reached the peer: 3 bounds it, and 2, 1
  // and the synchronising 0 are erased, the waiting 1 among them.
  flow.recordIncomingReceipt(4, stampAt(45));
  EXPECT_EQ(idsOf(flow), (std::vector<std::uint16_t>{4, 3}));
  EXPECT_EQ(flow.pendingBytes(1), 100u);
  EXPECT_EQ(flow.pendingPackages(), 1u);
  // Its late answer finds no record and changes nothing.
  flow.recordIncomingReceipt(1, stampAt(45));
  EXPECT_EQ(flow.pendingBytes(1), 100u);
  EXPECT_EQ(flow.acknowledgedPackages(), 4u);
  // A new package under that id is found, not the erased one.
  flow.recordOutgoingPackage(1, 1, 50);
  flow.recordIncomingReceipt(1, stampAt(46));
  EXPECT_EQ(flow.pendingBytes(1), 100u);
  EXPECT_EQ(flow.acknowledgedPackages(), 5u);
}
