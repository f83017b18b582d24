// The window node's relay layer in one process: what each event reports to
// the manager's change collection, how the geometry pass walks a subtree
// (opaque rectangles, hidden subtrees, the first export), how a broadcast
// rotates over the children, and how connecting links a subtree.
#include "RelayTreeTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using service::testing::HandMadeRoot;
using service::testing::NotingContent;
using service::testing::RelayNode;
using service::testing::relayNode;
using Filter = service::applicationsharing::ColorFilterUrpAdapter;

Filter alphaOffset(short alpha)
{
  return Filter(hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, alpha, 1.0f));
}

// The first pass as a desktop root gets it from the manager.
void geometryPass(RelayNode& node, bool exporting = true)
{
  hx::Rectlist opaque;
  node.UpdateServerRegion(hx::Point(0, 0), hx::Region(hx::Rect(0, 0, 4000, 4000)), opaque,
                          hx::Region(hx::Rect(0, 0, 4000, 4000)), 0, Filter(), exporting);
}

unsigned broadcast(RelayNode& node)
{
  const hx::StatBitArray none;
  const hx::StatBitArray left[service::SharedClientControl::cSpeedGroups];
  return node.BroadcastDelta(none, left, none);
}

// The content that was called first, and how many were.
std::pair<std::string, std::size_t> firstBroadcast(NotingContent::Log& log)
{
  const std::vector<std::string> calls = log.take();
  return {calls.empty() ? std::string() : calls.front(), calls.size()};
}

SmartPtr<RelayNode> parentOfThreeLeaves(NotingContent::Log& log)
{
  SmartPtr<RelayNode> parent = relayNode(100);
  for (unsigned int id = 0; id < 3; ++id) {
    SmartPtr<RelayNode> child = relayNode(id);
    SmartPtr<service::WindowContentRMI> content(new NotingContent("c" + std::to_string(id), log));
    child->OnSetContentEvent(content);
    parent->OnAddChildEvent(child);
  }
  log.take();
  return parent;
}

TEST(WindowNodeRelay, BroadcastsStartOneChildLaterEachTimeAndWrapAfterARemoval)
{
  NotingContent::Log log;
  SmartPtr<RelayNode> parent = parentOfThreeLeaves(log);
  std::vector<std::string> starts;
  for (int i = 0; i < 4; ++i) {
    broadcast(*parent);
    const auto [first, calls] = firstBroadcast(log);
    EXPECT_EQ(calls, 3u);
    starts.push_back(first);
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"c0 broadcast", "c1 broadcast", "c2 broadcast", "c0 broadcast"}));

  // After two broadcasts the start is 2; with the second child gone it is
  // not less than the count (2), so the next one begins at 0 and leaves 1.
  SmartPtr<RelayNode> other = parentOfThreeLeaves(log);
  broadcast(*other);
  broadcast(*other);
  log.take();
  EXPECT_EQ(other->roundRobinStart(), 2u);
  unsigned int second = 1;
  other->OnRemoveChildEvent(second);
  broadcast(*other);
  const auto [first, calls] = firstBroadcast(log);
  EXPECT_EQ(first, "c0 broadcast");
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(other->roundRobinStart(), 1u);
}

TEST(WindowNodeRelay, BroadcastAnswersTheContentsResultElseTheLastChildsElseOne)
{
  NotingContent::Log log;
  SmartPtr<RelayNode> leaf = relayNode(1);
  EXPECT_EQ(broadcast(*leaf), 1u);
  EXPECT_TRUE(log.take().empty());

  SmartPtr<RelayNode> parent = relayNode(2);
  SmartPtr<RelayNode> child = relayNode(3);
  auto* refusing = new NotingContent("child", log);
  refusing->answer = false;
  SmartPtr<service::WindowContentRMI> childContent(refusing);
  child->OnSetContentEvent(childContent);
  parent->OnAddChildEvent(child);
  EXPECT_EQ(broadcast(*parent), 0u);
  SmartPtr<service::WindowContentRMI> own(new NotingContent("own", log));
  parent->OnSetContentEvent(own);
  log.take();
  EXPECT_EQ(broadcast(*parent), 1u);
  // The children first, then the node's own content.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"child broadcast", "own broadcast"}));
}

TEST(WindowNodeRelay, ALeafAppendsTheMeetingOfItsAndTheVisibleLargestRectangles)
{
  struct Case {
    const char* name;
    hx::Point position;
    hx::Rect region;
    hx::Rect visible;
    short alpha;
    service::SHOW_STATE state;
    bool parentExports;
    std::vector<hx::Rect> appended;
  };
  const Case cases[] = {
      {"overlapping", {10, 10}, {0, 0, 50, 50}, {0, 0, 40, 40}, 0, service::SHOW_CONTENT, true, {{10, 10, 40, 40}}},
      {"right of the visible part", {100, 0}, {0, 0, 20, 20}, {0, 0, 50, 50}, 0, service::SHOW_CONTENT, true,
       {{100, 0, 100, 20}}},
      {"below the visible part", {0, 100}, {0, 0, 20, 20}, {0, 0, 50, 50}, 0, service::SHOW_SHAPE, true,
       {{0, 100, 20, 100}}},
      {"transparent", {0, 0}, {0, 0, 20, 20}, {0, 0, 50, 50}, 7, service::SHOW_CONTENT, true, {}},
      {"hidden", {0, 0}, {0, 0, 20, 20}, {0, 0, 50, 50}, 0, service::HIDDEN, true, {}},
      {"parent does not export", {0, 0}, {0, 0, 20, 20}, {0, 0, 50, 50}, 0, service::SHOW_CONTENT, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<RelayNode> leaf = relayNode(1, hx::Region(c.region), c.state);
    leaf->m_properties.m_position = c.position;
    hx::Rectlist opaque = {hx::Rect(1, 2, 3, 4)};
    leaf->UpdateServerRegion(hx::Point(0, 0), hx::Region(c.visible), opaque, hx::Region(c.visible), 0,
                             alphaOffset(c.alpha), c.parentExports);
    ASSERT_EQ(opaque.size(), 1 + c.appended.size());
    for (std::size_t i = 0; i < c.appended.size(); ++i) {
      const hx::Rect& got = opaque[i + 1];
      EXPECT_EQ(got.left, c.appended[i].left);
      EXPECT_EQ(got.top, c.appended[i].top);
      EXPECT_EQ(got.right, c.appended[i].right);
      EXPECT_EQ(got.bottom, c.appended[i].bottom);
    }
  }
}

TEST(WindowNodeRelay, ChildrenAreHandledBeforeTheParentAndAContentInPlaceOfTheRectangle)
{
  NotingContent::Log log;
  SmartPtr<RelayNode> parent = relayNode(1, hx::Region(hx::Rect(0, 0, 200, 200)));
  parent->m_properties.m_position = hx::Point(5, 6);
  SmartPtr<RelayNode> front = relayNode(2, hx::Region(hx::Rect(0, 0, 30, 30)), service::SHOW_CONTENT, 0);
  SmartPtr<RelayNode> back = relayNode(3, hx::Region(hx::Rect(0, 0, 30, 30)), service::SHOW_CONTENT, 1);
  back->m_properties.m_position = hx::Point(50, 0);
  auto* noting = new NotingContent("back", log);
  SmartPtr<service::WindowContentRMI> content(noting);
  back->OnSetContentEvent(content);
  parent->OnAddChildEvent(front);
  parent->OnAddChildEvent(back);
  hx::Rectlist opaque;
  parent->UpdateServerRegion(hx::Point(0, 0), hx::Region(hx::Rect(0, 0, 1000, 1000)), opaque,
                             hx::Region(hx::Rect(0, 0, 1000, 1000)), 0, Filter(), true);
  // front's rectangle came first and the content saw it as covered; the
  // content's window appends nothing of its own; the parent's comes last.
  ASSERT_EQ(opaque.size(), 2u);
  EXPECT_EQ(opaque[0].left, 5);
  EXPECT_EQ(opaque[0].top, 6);
  EXPECT_EQ(opaque[0].right, 35);
  EXPECT_EQ(opaque[1].right, 205);
  EXPECT_EQ(noting->lastCovered, 1u);
  EXPECT_TRUE(noting->lastVisible);
  EXPECT_EQ(noting->lastPosition.x, 55);
  EXPECT_EQ(noting->lastPosition.y, 6);
  EXPECT_EQ(front->serverExport().position().x, 5);
}

TEST(WindowNodeRelay, AHiddenNodeKeepsItsSubtreeFromReporting)
{
  HandMadeRoot root;
  SmartPtr<RelayNode> hidden = relayNode(1, hx::Region(hx::Rect(0, 0, 300, 300)), service::HIDDEN);
  SmartPtr<RelayNode> child = relayNode(2);
  SmartPtr<RelayNode> grandchild = relayNode(3);
  child->OnAddChildEvent(grandchild);
  hidden->OnAddChildEvent(child);
  hidden->ConnectServerEvents(root.root, root.control);
  geometryPass(*hidden);
  root.collector.Reset();
  EXPECT_FALSE(hidden->isExporting());
  EXPECT_FALSE(child->isExporting());
  EXPECT_FALSE(grandchild->isExporting());

  hx::Point moved(4, 4);
  hx::Region shape(hx::Rect(0, 0, 9, 9));
  for (RelayNode* node : {child.get(), grandchild.get()}) {
    node->OnMoveEvent(moved);
    node->OnSetRegionEvent(shape);
    SmartPtr<RelayNode> late = relayNode(9);
    node->OnAddChildEvent(late);
  }
  EXPECT_EQ(root.collector.regionChangeCount(), 0u);
  EXPECT_EQ(root.collector.contentChangeCount(), 0u);

  // Its own interface still exports: being shown is reported, and the next
  // pass opens the subtree again.
  hidden->OnSetShowStateEvent(service::SHOW_CONTENT);
  EXPECT_EQ(root.collector.regionChangeCount(), 1u);
  geometryPass(*hidden);
  root.collector.Reset();
  grandchild->OnMoveEvent(moved);
  EXPECT_EQ(root.collector.regionChangeCount(), 1u);
}

TEST(WindowNodeRelay, BecomingExportingWithoutContentReportsOneContentChange)
{
  HandMadeRoot root;
  SmartPtr<RelayNode> leaf = relayNode(1);
  leaf->ConnectServerEvents(root.root, root.control);
  geometryPass(*leaf);
  EXPECT_EQ(root.collector.contentChangeCount(), 1u);
  geometryPass(*leaf);
  EXPECT_EQ(root.collector.contentChangeCount(), 1u);

  // A transparent window exports but its pixels are not opaque: no report
  // from this step.
  HandMadeRoot other;
  SmartPtr<RelayNode> glass = relayNode(2);
  glass->m_properties.m_colorFilter = alphaOffset(3);
  glass->ConnectServerEvents(other.root, other.control);
  geometryPass(*glass);
  EXPECT_EQ(other.collector.contentChangeCount(), 0u);
}

TEST(WindowNodeRelay, EachEventReportsWhatItChanged)
{
  struct Case {
    const char* name;
    std::function<void(RelayNode&, NotingContent::Log&)> event;
    unsigned regionChanges;
    unsigned contentChanges;
  };
  const Case cases[] = {
      {"region", [](RelayNode& n, NotingContent::Log&) {
         hx::Region r(hx::Rect(0, 0, 7, 7));
         n.OnSetRegionEvent(r);
       }, 1, 0},
      {"move", [](RelayNode& n, NotingContent::Log&) {
         hx::Point p(3, 3);
         n.OnMoveEvent(p);
       }, 1, 0},
      {"show state", [](RelayNode& n, NotingContent::Log&) { n.OnSetShowStateEvent(service::SHOW_SHAPE); }, 1, 0},
      {"z-order", [](RelayNode& n, NotingContent::Log&) {
         unsigned int id = 20;
         int level = 4;
         n.OnSetZOrderEvent(id, level);
       }, 1, 0},
      {"add child", [](RelayNode& n, NotingContent::Log&) {
         SmartPtr<RelayNode> c = relayNode(30);
         n.OnAddChildEvent(c);
       }, 1, 0},
      {"add children", [](RelayNode& n, NotingContent::Log&) {
         RelayNode::Children list = {relayNode(20), relayNode(31)};
         n.OnAddChildsEvent(list);
       }, 0, 1},
      {"add no children", [](RelayNode& n, NotingContent::Log&) {
         RelayNode::Children list;
         n.OnAddChildsEvent(list);
       }, 0, 0},
      {"remove child", [](RelayNode& n, NotingContent::Log&) {
         unsigned int id = 20;
         n.OnRemoveChildEvent(id);
       }, 1, 0},
      {"clear children", [](RelayNode& n, NotingContent::Log&) { n.OnClearChildsEvent(); }, 1, 0},
      {"set content", [](RelayNode& n, NotingContent::Log& log) {
         SmartPtr<service::WindowContentRMI> c(new NotingContent("new", log));
         n.OnSetContentEvent(c);
       }, 1, 0},
      {"clear content", [](RelayNode& n, NotingContent::Log&) { n.OnClearContentEvent(); }, 1, 0},
      {"system window state", [](RelayNode& n, NotingContent::Log&) {
         n.OnSetSystemWindowStateEvent(service::IS_DIALOG, "Editor");
       }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotingContent::Log log;
    HandMadeRoot root;
    SmartPtr<RelayNode> node = relayNode(10, hx::Region(hx::Rect(0, 0, 40, 30)));
    SmartPtr<RelayNode> child = relayNode(20);
    node->OnAddChildEvent(child);
    node->ConnectServerEvents(root.root, root.control);
    geometryPass(*node);
    root.collector.Reset();
    c.event(*node, log);
    EXPECT_EQ(root.collector.regionChangeCount(), c.regionChanges);
    EXPECT_EQ(root.collector.contentChangeCount(), c.contentChanges);
    // Whatever joined is linked to the same bookkeeping.
    for (const auto& joined : node->children()) EXPECT_EQ(joined->clientControl().get(), root.control.get());
    if (auto* content = dynamic_cast<NotingContent*>(node->content().get()))
      EXPECT_EQ(content->control.get(), root.control.get());
  }
}

TEST(WindowNodeRelay, AListOfChildrenInvalidatesTheNodesBoxAtItsPlace)
{
  HandMadeRoot root;
  SmartPtr<RelayNode> node = relayNode(10, hx::Region(hx::Rect(2, 3, 40, 30)));
  node->ConnectServerEvents(root.root, root.control);
  hx::Rectlist opaque;
  node->UpdateServerRegion(hx::Point(100, 200), hx::Region(hx::Rect(0, 0, 4000, 4000)), opaque,
                           hx::Region(hx::Rect(0, 0, 4000, 4000)), 0, Filter(), true);
  root.collector.Reset();
  RelayNode::Children list = {relayNode(1), relayNode(2)};
  node->OnAddChildsEvent(list);
  hx::Region invalid;
  EXPECT_EQ(root.collector.GetAndResetContentChange(&invalid), 1u);
  const hx::Rect box = invalid.GetRgnBox();
  EXPECT_EQ(box.left, 102);
  EXPECT_EQ(box.top, 203);
  EXPECT_EQ(box.right, 140);
  EXPECT_EQ(box.bottom, 230);
  EXPECT_EQ(service::testing::childIds(*node), (std::vector<unsigned int>{1, 2}));
}

TEST(WindowNodeRelay, AnUnconnectedNodeAppliesEventsAndReportsNothing)
{
  HandMadeRoot root;
  SmartPtr<RelayNode> node = relayNode(1);
  geometryPass(*node);
  hx::Point p(8, 9);
  node->OnMoveEvent(p);
  SmartPtr<RelayNode> child = relayNode(2);
  node->OnAddChildEvent(child);
  EXPECT_EQ(node->m_properties.m_position.x, 8);
  EXPECT_EQ(service::testing::childIds(*node), (std::vector<unsigned int>{2}));
  EXPECT_FALSE(node->serverExport().isLive());
  EXPECT_FALSE(child->clientControl());
  EXPECT_EQ(root.collector.regionChangeCount(), 0u);
}

TEST(WindowNodeRelay, ConnectingLinksTheWholeSubtreeAndItsContents)
{
  NotingContent::Log log;
  HandMadeRoot root;
  SmartPtr<RelayNode> top = relayNode(1, hx::Region(hx::Rect(0, 0, 500, 500)));
  SmartPtr<RelayNode> middle = relayNode(2, hx::Region(hx::Rect(0, 0, 300, 300)));
  SmartPtr<RelayNode> bottom = relayNode(3, hx::Region(hx::Rect(0, 0, 100, 100)));
  auto* noting = new NotingContent("bottom", log);
  SmartPtr<service::WindowContentRMI> content(noting);
  bottom->OnSetContentEvent(content);
  middle->OnAddChildEvent(bottom);
  top->OnAddChildEvent(middle);
  top->ConnectServerEvents(root.root, root.control);
  for (RelayNode* node : {top.get(), middle.get(), bottom.get()})
    EXPECT_EQ(node->clientControl().get(), root.control.get());
  EXPECT_EQ(noting->control.get(), root.control.get());
  EXPECT_EQ(noting->linked.collector(), &root.collector);

  geometryPass(*top);
  root.collector.Reset();
  hx::Point p(1, 1);
  bottom->OnMoveEvent(p);
  EXPECT_EQ(root.collector.regionChangeCount(), 1u);
  // Once the tree is dead nothing reports.
  root.token->invalidate();
  bottom->OnMoveEvent(p);
  EXPECT_EQ(root.collector.regionChangeCount(), 1u);
}

}  // namespace
