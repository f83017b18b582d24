#include "applicationsharing/ExportInterface.h"

#include "applicationsharing/ChangeCollector.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using service::ExportInterface;
using service::applicationsharing::ColorFilterUrpAdapter;
using Collector = ExportInterface::ChangeCollector;

hx::Region regionOf(std::initializer_list<hx::Rect> rects)
{
  hx::Region region;
  for (const hx::Rect& r : rects) region.AddRect(r);
  return region;
}

// What a manager of one layer holds: collector, token and root interface.
struct Manager {
  Manager() : token(new ExportInterface::IsValid), root(&collector, token) { root.setExporting(true); }
  ~Manager() { token->invalidate(); }

  Collector collector;
  SmartPtr<ExportInterface::IsValid> token;
  ExportInterface root;
};

void place(ExportInterface& node, const hx::Point& position, bool exporting)
{
  node.UpdateVisibleWindowRegion(position, regionOf({hx::Rect(0, 0, 50, 50)}), hx::Region(),
                                 regionOf({hx::Rect(0, 0, 1000, 1000)}), 0, ColorFilterUrpAdapter(), exporting);
}

struct Taken {
  unsigned content;
  unsigned regionChanges;
  hx::Region region;
};

Taken take(Collector& collector)
{
  Taken taken{0, collector.GetAndResetRegionChange(), {}};
  taken.content = collector.GetAndResetContentChange(&taken.region);
  return taken;
}

// Every report an interface can make, each with a non-empty argument.
const std::vector<std::pair<std::string, std::function<void(ExportInterface&)>>>& everyReport()
{
  static const std::vector<std::pair<std::string, std::function<void(ExportInterface&)>>> reports = {
      {"RequestExport", [](ExportInterface& i) { i.RequestExport(); }},
      {"RequestRegionUpdate", [](ExportInterface& i) { i.RequestRegionUpdate(); }},
      {"AddInvalidRect", [](ExportInterface& i) { i.AddInvalidRect(hx::Rect(1, 1, 5, 5)); }},
      {"AddRelativeInvalidRect", [](ExportInterface& i) { i.AddRelativeInvalidRect(hx::Rect(1, 1, 5, 5)); }},
      {"AddInvalidRegion", [](ExportInterface& i) { i.AddInvalidRegion(regionOf({hx::Rect(1, 1, 5, 5)})); }},
      {"AddScaledAbsoluteInvalidRegion",
       [](ExportInterface& i) { i.AddScaledAbsoluteInvalidRegion(regionOf({hx::Rect(1, 1, 5, 5)}), {16, 16}); }},
  };
  return reports;
}

TEST(ExportInterface, UnlinkedInterfaceOnlyStoresTheGeometry)
{
  ExportInterface node;
  EXPECT_FALSE(node.isExporting());
  EXPECT_EQ(node.position(), hx::Point(0, 0));
  EXPECT_TRUE(node.colorFilter().equals(hx::ColorFilter()));

  const ColorFilterUrpAdapter filter(hx::ColorFilter(10, 1.0f, 0, 2.0f, 0, 1.0f, 0, 1.0f));
  const hx::Region visible = regionOf({hx::Rect(0, 0, 30, 40)});
  const hx::Region covered = regionOf({hx::Rect(5, 5, 10, 10)});
  const hx::Region clip = regionOf({hx::Rect(0, 0, 800, 600)});
  node.UpdateVisibleWindowRegion({7, 9}, visible, covered, clip, 0xAABBCC, filter, true);

  EXPECT_EQ(node.position(), hx::Point(7, 9));
  EXPECT_TRUE(node.visibleRegion().equals(visible));
  EXPECT_TRUE(node.coveredRegion().equals(covered));
  EXPECT_TRUE(node.clipRegion().equals(clip));
  EXPECT_EQ(node.fillColor(), 0xAABBCCu);
  EXPECT_TRUE(node.colorFilter().equals(filter));
  EXPECT_TRUE(node.isExporting());
  EXPECT_FALSE(node.isLive());

  for (const auto& [name, report] : everyReport()) report(node);
  EXPECT_EQ(node.pendingRelativeRegion().NumRects(), 0);

  // Linked afterwards, it has nothing left over to hand on.
  Manager manager;
  node.ConnectEvents(manager.root);
  place(node, {0, 0}, true);
  const Taken taken = take(manager.collector);
  EXPECT_EQ(taken.content, 0u);
  EXPECT_EQ(taken.regionChanges, 0u);
}

TEST(ExportInterface, ReportsOfAnInterfaceThatIsNotLiveAreDropped)
{
  struct State {
    std::string name;
    std::function<void(Manager&, ExportInterface&)> prepare;
    bool rootDeadToo;
  };
  const std::vector<State> states = {
      {"linked, not exporting", [](Manager& m, ExportInterface& i) {
         i.ConnectEvents(m.root);
         place(i, {3, 3}, false);
       },
       false},
      {"token cleared", [](Manager& m, ExportInterface& i) {
         i.ConnectEvents(m.root);
         place(i, {3, 3}, true);
         m.token->invalidate();
       },
       true},
  };
  for (const State& state : states) {
    for (const auto& [name, report] : everyReport()) {
      SCOPED_TRACE(state.name + ": " + name);
      Manager manager;
      ExportInterface node;
      state.prepare(manager, node);
      manager.root.RequestRegionUpdate();  // an outstanding region change, for the relative report
      manager.collector.Reset();
      report(node);
      if (state.rootDeadToo) report(manager.root);
      place(node, {20, 20}, true);
      const Taken taken = take(manager.collector);
      EXPECT_EQ(taken.content, 0u);
      EXPECT_EQ(taken.regionChanges, 0u);
      EXPECT_EQ(taken.region.NumRects(), 0);
    }
  }
}

TEST(ExportInterface, AContentOutlivingItsManagerNeverTouchesTheCollector)
{
  // The collector dies with the manager; the sanitizer build would catch
  // any later use of it.
  auto manager = std::make_unique<Manager>();
  ExportInterface node;
  node.ConnectEvents(manager->root);
  place(node, {10, 10}, true);
  ExportInterface content;
  content.ConnectEvents(node);
  place(content, {12, 12}, true);
  ASSERT_TRUE(content.isLive());
  SmartPtr<ExportInterface::IsValid> token = manager->token;

  manager.reset();
  EXPECT_FALSE(token->isValid());
  EXPECT_FALSE(content.isLive());
  for (const auto& [name, report] : everyReport()) report(content);
  place(content, {40, 40}, false);
  place(content, {50, 50}, true);
}

TEST(ExportInterface, StoppingExportingReportsOnceAndDropsPendingRectangles)
{
  Manager manager;
  ExportInterface node;
  node.ConnectEvents(manager.root);
  place(node, {10, 10}, true);
  manager.root.RequestRegionUpdate();
  node.AddRelativeInvalidRect(hx::Rect(0, 0, 4, 4));
  ASSERT_EQ(node.pendingRelativeRegion().NumRects(), 1);
  manager.collector.Reset();

  place(node, {100, 100}, false);
  Taken taken = take(manager.collector);
  EXPECT_EQ(taken.content, 1u);
  EXPECT_EQ(taken.region.NumRects(), 0);
  EXPECT_EQ(node.pendingRelativeRegion().NumRects(), 0);

  // Starting again brings nothing back.
  place(node, {100, 100}, true);
  taken = take(manager.collector);
  EXPECT_EQ(taken.content, 0u);
  EXPECT_EQ(taken.region.NumRects(), 0);
}

TEST(ExportInterface, StartingToExportAddsPendingRectanglesAtTheNewPosition)
{
  Manager manager;
  ExportInterface& root = manager.root;
  root.UpdateVisibleWindowRegion({10, 10}, hx::Region(), hx::Region(), hx::Region(), 0, ColorFilterUrpAdapter(), true);
  // Without anything pending the switch itself reports nothing.
  root.setExporting(false);
  place(root, {10, 10}, true);
  EXPECT_EQ(take(manager.collector).content, 0u);

  root.RequestRegionUpdate();
  root.AddRelativeInvalidRect(hx::Rect(0, 0, 4, 4));
  root.AddRelativeInvalidRect(hx::Rect(20, 0, 24, 4));
  manager.collector.Reset();
  root.setExporting(false);

  place(root, {100, 200}, true);
  const Taken taken = take(manager.collector);
  // Two rectangles added and the one content change that announces them.
  EXPECT_EQ(taken.content, 3u);
  EXPECT_TRUE(taken.region.equals(regionOf({hx::Rect(100, 200, 104, 204), hx::Rect(120, 200, 124, 204)})));
  EXPECT_EQ(root.pendingRelativeRegion().NumRects(), 0);
}

TEST(ExportInterface, AGeometryPassWithoutChangeReportsNothing)
{
  Manager manager;
  ExportInterface node;
  node.ConnectEvents(manager.root);
  for (bool exporting : {true, false}) {
    place(node, {5, 5}, exporting);
    take(manager.collector);
    place(node, {6, 6}, exporting);
    const Taken taken = take(manager.collector);
    EXPECT_EQ(taken.content, 0u);
    EXPECT_EQ(taken.regionChanges, 0u);
    EXPECT_EQ(taken.region.NumRects(), 0);
  }
}

TEST(ExportInterface, RelativeRectanglesAreRememberedOnlyWhileARegionChangeIsOutstanding)
{
  Manager manager;
  ExportInterface node;
  node.ConnectEvents(manager.root);
  place(node, {10, 10}, true);

  node.AddRelativeInvalidRect(hx::Rect(0, 0, 4, 4));
  EXPECT_EQ(node.pendingRelativeRegion().NumRects(), 0);
  place(node, {50, 50}, true);
  Taken taken = take(manager.collector);
  EXPECT_EQ(taken.content, 1u);
  EXPECT_TRUE(taken.region.equals(regionOf({hx::Rect(10, 10, 14, 14)})));

  node.RequestRegionUpdate();
  node.AddRelativeInvalidRect(hx::Rect(0, 0, 4, 4));
  taken = take(manager.collector);
  EXPECT_EQ(taken.content, 1u);
  EXPECT_EQ(taken.regionChanges, 1u);
  EXPECT_TRUE(taken.region.equals(regionOf({hx::Rect(50, 50, 54, 54)})));

  place(node, {300, 400}, true);
  taken = take(manager.collector);
  EXPECT_EQ(taken.content, 2u);
  EXPECT_TRUE(taken.region.equals(regionOf({hx::Rect(300, 400, 304, 404)})));

  // Once only.
  place(node, {600, 700}, true);
  taken = take(manager.collector);
  EXPECT_EQ(taken.content, 0u);
  EXPECT_EQ(taken.region.NumRects(), 0);
}

TEST(ExportInterface, ScaledRegionsAreMultipliedAndMovedRectangleByRectangle)
{
  Manager manager;
  ExportInterface node;
  node.ConnectEvents(manager.root);
  place(node, {100, 200}, true);
  take(manager.collector);

  const hx::Region tiles = regionOf({hx::Rect(0, 0, 1, 1), hx::Rect(2, 1, 4, 2), hx::Rect(1, 3, 2, 5)});
  ASSERT_EQ(tiles.NumRects(), 3);
  node.AddScaledAbsoluteInvalidRegion(tiles, {16, 8});
  node.AddScaledAbsoluteInvalidRegion(hx::Region(), {16, 8});
  const Taken taken = take(manager.collector);
  EXPECT_EQ(taken.content, 3u);
  EXPECT_TRUE(taken.region.equals(
      regionOf({hx::Rect(100, 200, 116, 208), hx::Rect(132, 208, 164, 216), hx::Rect(116, 224, 132, 240)})));
}

TEST(ExportInterface, EdgesBeyondTheCoordinateRangeAreHeldNotWrapped)
{
  const std::int32_t big = 0x40000000;
  EXPECT_EQ(Collector::placeRect(hx::Rect(big, -big, big + 2, 1), {16, 16}, {5, 5}),
            hx::Rect(INT32_MAX, INT32_MIN, INT32_MAX, 21));
  EXPECT_EQ(Collector::placeRect(hx::Rect(1, 2, 3, 4), {1, 1}, {INT32_MAX, 0}),
            hx::Rect(INT32_MAX, 2, INT32_MAX, 4));
  EXPECT_EQ(Collector::placeRect(hx::Rect(-1, 2, 3, 4), {-2, 3}, {10, -10}), hx::Rect(12, -4, 4, 2));
}

}  // namespace
