#include "applicationsharing/ChangeCollector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using service::ExportInterface;
using Collector = ExportInterface::ChangeCollector;
using service::applicationsharing::ColorFilterUrpAdapter;

TEST(ChangeCollector, TakingTheContentChangesEmptiesTheRegion)
{
  Collector collector;
  collector.AddInvalidRect(hx::Rect(0, 0, 10, 10));
  collector.AddInvalidRegion(hx::Region(hx::Rect(20, 0, 30, 10)));
  collector.AddContentChange();
  collector.AddRegionChange();

  EXPECT_EQ(collector.GetAndResetContentChange(nullptr), 3u);
  EXPECT_EQ(collector.GetAndResetContentChange(nullptr), 0u);
  hx::Region region;
  collector.AddInvalidRect(hx::Rect(5, 5, 6, 6));
  EXPECT_EQ(collector.GetAndResetContentChange(&region), 1u);
  // The region taken with the null pointer is gone, not handed on later.
  EXPECT_TRUE(region.equals(hx::Region(hx::Rect(5, 5, 6, 6))));
  EXPECT_EQ(collector.GetAndResetRegionChange(), 1u);
  EXPECT_EQ(collector.GetAndResetRegionChange(), 0u);
}

TEST(ChangeCollector, ResetClearsBothCountsAndTheRegion)
{
  Collector collector;
  collector.AddInvalidRect(hx::Rect(0, 0, 10, 10));
  collector.AddRegionChange();
  collector.AddRegionChange();
  collector.Reset();
  hx::Region region(hx::Rect(1, 1, 2, 2));
  EXPECT_EQ(collector.GetAndResetContentChange(&region), 0u);
  EXPECT_EQ(region.NumRects(), 0);
  EXPECT_EQ(collector.GetAndResetRegionChange(), 0u);
}

// Eight reporters each mark pixels of their own row, one pixel and one
// content change per report, through the different kinds of report, and
// raise one region change per report; a ninth thread flushes meanwhile.
class ConcurrentReports : public ::testing::Test {
protected:
  static constexpr int cThreads = 8;
  static constexpr int cReportsPerThread = 600;

  struct Flushes {
    std::uint64_t content = 0;
    std::uint64_t regionChanges = 0;
    hx::Region all;
    bool overlapped = false;
    bool countDiffered = false;
  };

  ConcurrentReports() : token(new ExportInterface::IsValid), root(&collector, token) { root.setExporting(true); }

  void report(int thread, int i)
  {
    ExportInterface& node = nodes[static_cast<std::size_t>(thread)];
    const hx::Rect pixel(i, thread, i + 1, thread + 1);
    switch (i % 3) {
      case 0: node.AddInvalidRect(pixel); break;
      case 1: node.AddRelativeInvalidRect(hx::Rect(pixel.left - 1000, pixel.top - 1000, pixel.right - 1000,
                                                   pixel.bottom - 1000));
        break;
      default: node.AddScaledAbsoluteInvalidRegion(
                   hx::Region(hx::Rect(pixel.left - 1000, pixel.top - 1000, pixel.right - 1000, pixel.bottom - 1000)),
                   {1, 1});
    }
    node.RequestRegionUpdate();
  }

  // Runs the reporters against a flusher; withReset mixes Reset into the
  // flushes, which drops what it takes.
  Flushes run(bool withReset)
  {
    nodes.assign(cThreads, ExportInterface());
    for (ExportInterface& node : nodes) {
      node.ConnectEvents(root);
      node.UpdateVisibleWindowRegion({1000, 1000}, hx::Region(), hx::Region(), hx::Region(), 0,
                                     ColorFilterUrpAdapter(), true);
    }
    Flushes flushes;
    std::atomic<int> running{cThreads};
    auto flushOnce = [&] {
      hx::Region region;
      const unsigned content = collector.GetAndResetContentChange(&region);
      flushes.regionChanges += collector.GetAndResetRegionChange();
      flushes.content += content;
      // One pixel per content change: a count taken apart from its region
      // shows as a difference here.
      if (content != region.Area()) flushes.countDiffered = true;
      if (region.Intersect(flushes.all).NumRects() != 0) flushes.overlapped = true;
      flushes.all.AssignUnion(region);
    };
    std::thread flusher([&] {
      unsigned round = 0;
      while (running.load() > 0) {
        if (withReset && ++round % 7 == 0) {
          collector.Reset();
        } else {
          flushOnce();
        }
      }
      flushOnce();
    });
    std::vector<std::thread> reporters;
    for (int t = 0; t < cThreads; ++t) {
      reporters.emplace_back([&, t] {
        for (int i = 0; i < cReportsPerThread; ++i) report(t, i);
        running.fetch_sub(1);
      });
    }
    for (std::thread& r : reporters) r.join();
    flusher.join();
    return flushes;
  }

  Collector collector;
  SmartPtr<ExportInterface::IsValid> token;
  ExportInterface root;
  std::vector<ExportInterface> nodes;
};

TEST_F(ConcurrentReports, EveryReportLandsInExactlyOneFlush)
{
  const Flushes flushes = run(false);
  EXPECT_FALSE(flushes.countDiffered);
  EXPECT_FALSE(flushes.overlapped);
  EXPECT_EQ(flushes.content, std::uint64_t{cThreads} * cReportsPerThread);
  EXPECT_EQ(flushes.regionChanges, std::uint64_t{cThreads} * cReportsPerThread);
  EXPECT_TRUE(flushes.all.equals(hx::Region(hx::Rect(0, 0, cReportsPerThread, cThreads))));
}

TEST_F(ConcurrentReports, ResetDropsCountsAndPixelsTogether)
{
  const Flushes flushes = run(true);
  EXPECT_FALSE(flushes.countDiffered);
  EXPECT_FALSE(flushes.overlapped);
  EXPECT_LE(flushes.content, std::uint64_t{cThreads} * cReportsPerThread);
  hx::Region region;
  EXPECT_EQ(collector.GetAndResetContentChange(&region), 0u);
  EXPECT_EQ(region.NumRects(), 0);
}

}  // namespace
