// The window manager's remote-interface layer: desktop selection and
// removal, monitors and view region, comparison, and the reconnection of
// its home.
#include "WindowTreeTesting.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using service::testing::makeNode;
using service::testing::TestManager;
using service::testing::TestNode;
using Names = std::vector<std::string>;

constexpr const char* kNone = "NorvaleInvalidDesktop";

void addDesktop(TestManager& manager, const std::string& name, SmartPtr<TestNode> node = makeNode(1),
                bool flag = false, unsigned int number = 0)
{
  manager.OnAddDesktopEvent(name, node, flag, number);
}

void select(TestManager& manager, const std::string& name) { manager.OnSelectDesktopEvent(name); }

void remove(TestManager& manager, const std::string& name)
{
  std::string copy = name;
  manager.OnRemoveDesktopEvent(copy);
}

Names namesOf(const TestManager& manager)
{
  Names names;
  for (const auto& entry : manager.desktops()) names.push_back(entry.first);
  return names;
}

TEST(WindowManagerRMI, AFreshManagerHasNoDesktopAndSelectingNoneLogsNothing)
{
  LogCapture log;
  SmartPtr<TestManager> manager(new TestManager());
  EXPECT_TRUE(manager->desktops().empty());
  EXPECT_EQ(manager->selectedDesktop(), kNone);
  select(*manager, kNone);
  EXPECT_EQ(manager->selectedDesktop(), kNone);
  EXPECT_TRUE(log.linesWith("OnSelectDesktopEvent failed").empty());
}

TEST(WindowManagerRMI, SelectingAnUnknownNameLogsItAndKeepsTheSelection)
{
  LogCapture log;
  SmartPtr<TestManager> manager(new TestManager());
  addDesktop(*manager, "A");
  select(*manager, "A");
  select(*manager, "Z");
  EXPECT_EQ(manager->selectedDesktop(), "A");
  const auto lines = log.linesWith("OnSelectDesktopEvent failed for 'Z'");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front().level, 1);
}

TEST(WindowManagerRMI, RemovalSelectsTheFirstRemainingDesktopOrNone)
{
  struct Case {
    const char* name;
    Names added;
    std::string selected;
    std::string removed;
    Names after;
    std::string selectionAfter;
  };
  const Case cases[] = {
      {"B selected, A removed", {"B", "A"}, "B", "A", {"B"}, "B"},
      {"D selected, A removed", {"A", "B", "D"}, "D", "A", {"B", "D"}, "B"},
      {"last desktop", {"A"}, "A", "A", {}, kNone},
      {"unknown name", {"A", "B"}, "B", "C", {"A", "B"}, "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<TestManager> manager(new TestManager());
    for (const std::string& name : c.added) addDesktop(*manager, name);
    select(*manager, c.selected);
    remove(*manager, c.removed);
    EXPECT_EQ(namesOf(*manager), c.after);
    EXPECT_EQ(manager->selectedDesktop(), c.selectionAfter);
  }
}

TEST(WindowManagerRMI, AddingANameTwiceKeepsOneEntryWithTheSecondValues)
{
  SmartPtr<TestManager> manager(new TestManager());
  SmartPtr<TestNode> first = makeNode(1), second = makeNode(2);
  addDesktop(*manager, "A", first, false, 5);
  select(*manager, "A");
  addDesktop(*manager, "A", second, true, 9);
  const auto desktops = manager->desktops();
  ASSERT_EQ(desktops.size(), 1u);
  EXPECT_EQ(desktops.at("A").node.get(), second.get());
  EXPECT_TRUE(desktops.at("A").flag);
  EXPECT_EQ(desktops.at("A").number, 9u);
  EXPECT_EQ(manager->selectedDesktop(), "A");
}

TEST(WindowManagerRMI, RemoveDesktopsGoesThroughTheTopLayerInNameOrder)
{
  SmartPtr<TestManager> manager(new TestManager());
  for (const char* name : {"C", "A", "B"}) addDesktop(*manager, name);
  manager->notes.clear();
  manager->removeDesktops();
  EXPECT_EQ(manager->notes.calls(),
            (Names{"OnRemoveDesktopEvent A", "OnRemoveDesktopEvent B", "OnRemoveDesktopEvent C"}));
  EXPECT_TRUE(manager->desktops().empty());
}

TEST(WindowManagerRMI, MonitorListIsKeptWhenEqualOrDifferingOnlyInEmptyRectanglesButAlwaysSignalled)
{
  struct Case {
    const char* name;
    std::vector<hx::Rect> received;
    bool replaced;
  };
  const std::vector<hx::Rect> stored{hx::Rect(0, 0, 1920, 1080), hx::Rect(5, 5, 5, 9)};
  const Case cases[] = {
      {"equal", stored, false},
      {"other empty rectangle", {hx::Rect(0, 0, 1920, 1080), hx::Rect(7, 1, 3, 1)}, false},
      {"one rectangle differs", {hx::Rect(0, 0, 1920, 1080), hx::Rect(0, 0, 10, 10)}, true},
      {"other size", {hx::Rect(0, 0, 1920, 1080)}, true},
  };
  struct Counter : hx::delegate::CallBack {
    int calls = 0;
    void onChanged() { ++calls; }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<TestManager> manager(new TestManager());
    manager->onChangeResolutionEvent(stored);
    Counter counter;
    ASSERT_TRUE(manager->getChangedViewEvent().connect(&counter, &Counter::onChanged));
    manager->onChangeResolutionEvent(c.received);
    EXPECT_EQ(counter.calls, 1);
    const std::vector<hx::Rect>& now = manager->getMonitorList();
    ASSERT_EQ(now.size(), (c.replaced ? c.received : stored).size());
    EXPECT_EQ(now, c.replaced ? c.received : stored);
    manager->getChangedViewEvent().disconnect(&counter);
  }
}

TEST(WindowManagerRMI, ViewRegionIsStoredSignalledAndAnsweredByBothAccessors)
{
  SmartPtr<TestManager> manager(new TestManager());
  struct Counter : hx::delegate::CallBack {
    int calls = 0;
    void onChanged() { ++calls; }
  } counter;
  ASSERT_TRUE(manager->getChangedViewEvent().connect(&counter, &Counter::onChanged));
  hx::Region view(hx::Rect(0, 0, 800, 600));
  view.AddRect(hx::Rect(800, 0, 1000, 300));
  manager->onChangeViewRegion(view);
  manager->onChangeViewRegion(view);
  EXPECT_EQ(counter.calls, 2);
  EXPECT_TRUE(manager->getViewRegion().equals(view));
  EXPECT_EQ(&manager->getVisibleMonitorRegion(), &manager->getViewRegion());
  manager->getChangedViewEvent().disconnect(&counter);
}

TEST(WindowManagerRMI, OutputLockIsStored)
{
  SmartPtr<TestManager> manager(new TestManager());
  bool locked = true;
  manager->OnLockOutputEvent(locked);
  EXPECT_TRUE(manager->isOutputLocked());
  locked = false;
  manager->OnLockOutputEvent(locked);
  EXPECT_FALSE(manager->isOutputLocked());
}

TEST(WindowManagerRMI, EqualsComparesSelectionNamesAndDesktopTrees)
{
  struct Case {
    const char* name;
    void (*change)(TestManager&);
    bool equal;
  };
  const Case cases[] = {
      {"nothing", [](TestManager&) {}, true},
      {"flag and number", [](TestManager& m) { addDesktop(m, "B", makeNode(2, 0, 3), true, 77); }, true},
      {"selection", [](TestManager& m) { select(m, "A"); }, false},
      {"one desktop less", [](TestManager& m) { remove(m, "A"); }, false},
      {"another name", [](TestManager& m) {
         remove(m, "B");
         addDesktop(m, "C", makeNode(2, 0, 3));
       }, false},
      {"a desktop's tree", [](TestManager& m) { m.desktops().at("A").node->m_properties.m_fillColor = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<TestManager> a(new TestManager()), b(new TestManager());
    for (TestManager* m : {a.get(), b.get()}) {
      addDesktop(*m, "A", makeNode(1, 0, 2));
      addDesktop(*m, "B", makeNode(2, 0, 3));
      select(*m, "B");
    }
    EXPECT_TRUE(a->equals(*b));
    c.change(*b);
    EXPECT_EQ(a->equals(*b), c.equal);
    EXPECT_EQ(b->equals(*a), c.equal);
  }
}

TEST(WindowManagerRMI, HomeConnectRemovesTheDesktopsAndDisconnectKeepsThem)
{
  SmartPtr<TestManager> manager(new TestManager());
  addDesktop(*manager, "A");
  manager->setSubscribtionState(sl::IExternizable::SUBSCRIBED, 3, false, hx::NoError);
  EXPECT_TRUE(manager->desktops().empty());
  addDesktop(*manager, "B");
  manager->setSubscribtionState(sl::IExternizable::UNSUBSCRIBED, -2, false, hx::sl_ServerNotFound);
  EXPECT_EQ(namesOf(*manager), (Names{"B"}));
}

}  // namespace
