// The window node's remote-interface layer: child order and replacement,
// removal through the top layer, content, the dump, the comparison and the
// refusal of children that would make a cycle or nest too deep.
#include "WindowTreeTesting.h"

#include "LogCapture.h"
#include "applicationsharing/WindowTreeSlots.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using service::testing::childIds;
using service::testing::makeNode;
using service::testing::TestNode;
using Ids = std::vector<unsigned int>;

void addChild(TestNode& parent, SmartPtr<TestNode> child) { parent.OnAddChildEvent(child); }

TEST(WindowNodeRMI, ChildrenAreOrderedByZLevelAndEqualLevelsKeepTheirOrder)
{
  SmartPtr<TestNode> node = makeNode(100);
  addChild(*node, makeNode(1, 5));
  addChild(*node, makeNode(2, -1));
  addChild(*node, makeNode(3, 5));
  EXPECT_EQ(childIds(*node), (Ids{2, 1, 3}));

  // A new z-level moves the child; an unknown id changes nothing.
  unsigned int id = 2;
  int level = 9;
  node->OnSetZOrderEvent(id, level);
  EXPECT_EQ(childIds(*node), (Ids{1, 3, 2}));
  id = 77;
  level = -50;
  node->OnSetZOrderEvent(id, level);
  EXPECT_EQ(childIds(*node), (Ids{1, 3, 2}));
}

TEST(WindowNodeRMI, AddingAPresentIdKeepsThePresentObject)
{
  SmartPtr<TestNode> node = makeNode(100);
  SmartPtr<TestNode> first = makeNode(1, 3);
  addChild(*node, first);
  addChild(*node, makeNode(2, 1));
  SmartPtr<TestNode> again = makeNode(1, -4);
  addChild(*node, again);
  const auto children = node->children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children.back().get(), first.get());
  EXPECT_EQ(childIds(*node), (Ids{2, 1}));
}

TEST(WindowNodeRMI, ReplacingTheChildrenKeepsPresentObjectsAndRemovesTheRestThroughTheTopLayer)
{
  struct Case {
    const char* name;
    Ids present;
    Ids received;
    Ids after;
    std::vector<std::string> removals;
  };
  const Case cases[] = {
      {"one kept, one new, two removed", {1, 2, 3}, {1, 4}, {1, 4}, {"OnRemoveChildEvent 2", "OnRemoveChildEvent 3"}},
      {"empty list changes nothing", {1, 2, 3}, {}, {1, 2, 3}, {}},
      {"all new on none", {}, {7, 5}, {7, 5}, {}},
      {"same ids keep all", {1, 2}, {2, 1}, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<TestNode> node = makeNode(100);
    std::vector<SmartPtr<TestNode>> originals;
    for (unsigned int id : c.present) {
      originals.push_back(makeNode(id));
      addChild(*node, originals.back());
    }
    TestNode::Children received;
    for (unsigned int id : c.received) received.push_back(makeNode(id));
    node->notes.clear();
    node->OnAddChildsEvent(received);
    EXPECT_EQ(childIds(*node), c.after);
    std::vector<std::string> removals;
    for (const std::string& call : node->notes.calls())
      if (call.rfind("OnRemoveChildEvent", 0) == 0) removals.push_back(call);
    EXPECT_EQ(removals, c.removals);
    // Kept ids are still the very objects added before.
    for (const auto& child : node->children())
      for (const auto& original : originals)
        if (original->m_properties.mWindowId == child->m_properties.mWindowId) EXPECT_EQ(child.get(), original.get());
  }
}

TEST(WindowNodeRMI, RemovingUnknownIdsOrClearingChangesOnlyWhatItNames)
{
  SmartPtr<TestNode> empty = makeNode(100);
  unsigned int id = 4;
  empty->OnRemoveChildEvent(id);
  EXPECT_TRUE(empty->children().empty());

  SmartPtr<TestNode> node = makeNode(100);
  addChild(*node, makeNode(1));
  addChild(*node, makeNode(2));
  node->OnRemoveChildEvent(id);
  EXPECT_EQ(childIds(*node), (Ids{1, 2}));
  id = 1;
  node->OnRemoveChildEvent(id);
  EXPECT_EQ(childIds(*node), (Ids{2}));
  node->OnClearChildsEvent();
  EXPECT_TRUE(node->children().empty());
}

TEST(WindowNodeRMI, ContentIsSetReplacedAndCleared)
{
  SmartPtr<TestNode> node = makeNode(1);
  SmartPtr<service::WindowContentRMI> first(new service::WindowContentRMI());
  SmartPtr<service::WindowContentRMI> second(new service::WindowContentRMI());
  node->OnSetContentEvent(first);
  EXPECT_EQ(node->content().get(), first.get());
  node->OnSetContentEvent(second);
  EXPECT_EQ(node->content().get(), second.get());
  node->OnClearContentEvent();
  EXPECT_FALSE(node->content());
}

TEST(WindowNodeRMI, SystemWindowStateEventStoresStateAndTitle)
{
  SmartPtr<TestNode> node = makeNode(1);
  EXPECT_EQ(node->m_properties.mWindowTitle, "Default");
  EXPECT_EQ(node->m_properties.m_showState, service::HIDDEN);
  node->OnSetSystemWindowStateEvent(service::IS_DIALOG | service::IS_TOP_MOST, "Editor");
  EXPECT_EQ(node->m_properties.mWindowState, service::IS_DIALOG | service::IS_TOP_MOST);
  EXPECT_EQ(node->m_properties.mWindowTitle, "Editor");
}

std::string dumpOf(const TestNode& node)
{
  std::ostringstream text;
  text << node;
  return text.str();
}

TEST(WindowNodeRMI, DumpNamesStateContentRegionAndEachChildByLayer)
{
  SmartPtr<TestNode> fresh = makeNode(1);
  const std::string bare = dumpOf(*fresh);
  EXPECT_EQ(bare.rfind("Window: 0x", 0), 0u) << bare;
  EXPECT_NE(bare.find("transparency: 0\n"), std::string::npos) << bare;
  EXPECT_NE(bare.find("current show state: HIDDEN\n"), std::string::npos) << bare;
  EXPECT_NE(bare.find("fill color: 0x0\n"), std::string::npos) << bare;
  EXPECT_NE(bare.find("has content: no\n"), std::string::npos) << bare;
  EXPECT_NE(bare.find("\n0 child windows.\n"), std::string::npos) << bare;

  SmartPtr<TestNode> node = makeNode(1, 0, 0xff00ff, hx::Region(hx::Rect(0, 0, 20, 10)));
  node->m_properties.m_position = hx::Point(5, 7);
  SmartPtr<service::WindowContentRMI> content(new service::WindowContentRMI());
  node->OnSetContentEvent(content);
  addChild(*node, makeNode(2, 1));
  addChild(*node, makeNode(3, 2));
  const std::string text = dumpOf(*node);
  std::ostringstream box;
  box << hx::Rect(5, 7, 25, 17);
  EXPECT_NE(text.find("fill color: 0xff00ff\n"), std::string::npos) << text;
  EXPECT_NE(text.find("has content: yes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("window region: " + box.str() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("2 child windows.\n"), std::string::npos) << text;
  const auto first = text.find("layer: 0 =====> Window: 0x");
  const auto second = text.find("layer: 1 =====> Window: 0x");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second);
}

TEST(WindowNodeRMI, EqualsComparesShapeColoursStateAndChildrenOnly)
{
  const hx::Region shape(hx::Rect(0, 0, 30, 30));
  struct Case {
    const char* name;
    void (*change)(TestNode&);
    bool equal;
  };
  const Case cases[] = {
      {"title", [](TestNode& n) { n.m_properties.mWindowTitle = "other"; }, true},
      {"position", [](TestNode& n) { n.m_properties.m_position = hx::Point(40, 2); }, true},
      {"z-level", [](TestNode& n) { n.m_properties.mZLevel = 8; }, true},
      {"id", [](TestNode& n) { n.m_properties.mWindowId = 99; }, true},
      {"window state", [](TestNode& n) { n.m_properties.mWindowState = service::IS_MAXIMIZED; }, true},
      {"content",
       [](TestNode& n) {
         SmartPtr<service::WindowContentRMI> c(new service::WindowContentRMI());
         n.OnSetContentEvent(c);
       },
       true},
      {"region", [](TestNode& n) { n.m_properties.m_windowRegion = hx::Region(hx::Rect(0, 0, 31, 30)); }, false},
      {"fill colour", [](TestNode& n) { n.m_properties.m_fillColor = 1; }, false},
      {"show state", [](TestNode& n) { n.m_properties.m_showState = service::SHOW_CONTENT; }, false},
      {"transparency",
       [](TestNode& n) {
         n.m_properties.m_colorFilter = service::applicationsharing::ColorFilterUrpAdapter(
             hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 40, 1.0f));
       },
       false},
      {"one more child", [](TestNode& n) { addChild(n, makeNode(9)); }, false},
      {"a child's fill colour",
       [](TestNode& n) { n.children().front()->m_properties.m_fillColor = 5; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<TestNode> a = makeNode(1, 0, 7, shape);
    SmartPtr<TestNode> b = makeNode(1, 0, 7, shape);
    addChild(*a, makeNode(2));
    addChild(*b, makeNode(2));
    EXPECT_TRUE(a->equals(*b));
    c.change(*b);
    EXPECT_EQ(a->equals(*b), c.equal);
    EXPECT_EQ(b->equals(*a), c.equal);
  }
}

TEST(WindowNodeRMI, AChildWhoseSubtreeHoldsTheNodeIsRefusedWithOneLogLine)
{
  LogCapture log;
  SmartPtr<TestNode> root = makeNode(1);
  SmartPtr<TestNode> middle = makeNode(2);
  SmartPtr<TestNode> leaf = makeNode(3);
  addChild(*root, middle);
  addChild(*middle, leaf);

  addChild(*leaf, root);                // an ancestor
  addChild(*leaf, leaf);                // the node itself
  TestNode::Children list{middle};      // through the replacing event
  leaf->OnAddChildsEvent(list);
  EXPECT_TRUE(leaf->children().empty());
  EXPECT_EQ(childIds(*root), (Ids{2}));
  EXPECT_EQ(static_cast<int>(log.linesWith("its subtree holds the node itself").size()), 3);

  // The tree stays finite: the passes over it end.
  std::ostringstream text;
  text << *root;
  EXPECT_NE(text.str().find("1 child windows."), std::string::npos);
  EXPECT_TRUE(root->equals(*root));
}

TEST(WindowNodeRMI, NestingIsLimitedOneEventAtATimeAndAsAWholeSubtree)
{
  const int limit = service::window_tree::cMaxNodeLevels;
  LogCapture log;
  SmartPtr<TestNode> root = makeNode(1);
  SmartPtr<TestNode> deepest = root;
  for (int level = 2; level <= limit; ++level) {
    SmartPtr<TestNode> child = makeNode(static_cast<unsigned int>(level));
    addChild(*deepest, child);
    deepest = child;
  }
  EXPECT_EQ(deepest->level(), limit);
  EXPECT_EQ(root->subtreeHeight(), limit);
  EXPECT_EQ(static_cast<int>(log.linesWith("would nest deeper than").size()), 0);

  addChild(*deepest, makeNode(1000));
  EXPECT_TRUE(deepest->children().empty());
  EXPECT_EQ(static_cast<int>(log.linesWith("would nest deeper than").size()), 1);

  // A subtree of two levels does not fit under the second-deepest node
  // either, while a single node does.
  SmartPtr<TestNode> pair = makeNode(2000);
  addChild(*pair, makeNode(2001));
  SmartPtr<TestNode> parentOfDeepest = root;
  for (int level = 2; level < limit; ++level) parentOfDeepest = parentOfDeepest->children().front();
  addChild(*parentOfDeepest, pair);
  EXPECT_EQ(static_cast<int>(log.linesWith("would nest deeper than").size()), 2);
  addChild(*parentOfDeepest, makeNode(3000));
  EXPECT_EQ(childIds(*parentOfDeepest), (Ids{static_cast<unsigned int>(limit), 3000}));
}

}  // namespace
