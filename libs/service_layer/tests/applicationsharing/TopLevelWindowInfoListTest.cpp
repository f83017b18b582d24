#include "applicationsharing/OnlyOneWindowTLWIL.h"
#include "applicationsharing/SingleWindow.h"
#include "applicationsharing/TopLevelWindowInfoList.h"

#include "applicationsharing/DisplayDescription.h"
#include "support/FakeDisplaySource.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <list>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using service::SingleWindow;
using service::TopLevelWindowInfo;
using service::TopLevelWindowInfoList;
using service::testing::cgRect;

// A fake two-display desktop, and no list or description left behind.
class WindowList : public ::testing::Test {
protected:
  WindowList() { source.displays = {cgRect(0, 0, 1920, 1080), cgRect(1920, 0, 1280, 1024)}; }
  ~WindowList() override
  {
    TopLevelWindowInfoList::Delete();
    service::DisplayDescription::ReleaseSingleton();
  }
  service::testing::FakeDisplaySource source;
};

TEST_F(WindowList, HoldsExactlyTheSingleWindow)
{
  TopLevelWindowInfoList* list = TopLevelWindowInfoList::GetDynamicSingleton();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(TopLevelWindowInfoList::GetDynamicSingleton(), list);

  std::list<unsigned int> handles = {3, 4, 5};
  list->GetWindowList(handles);
  EXPECT_EQ(handles, (std::list<unsigned int>{1}));

  EXPECT_FALSE(list->GetWindow(0));
  EXPECT_FALSE(list->GetWindow(2));
  const SmartPtr<TopLevelWindowInfo> window = list->GetWindow(1);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->GetWindowName(), "Super Single Window to rule them all");
  EXPECT_EQ(list->RefreshWindows(0, 0), 0);
  EXPECT_EQ(&list->getWindowEvent(), &list->getWindowEvent());

  std::ostringstream os;
  os << *list;
  EXPECT_EQ(os.str(), window->toStringShort() + "\n");
}

TEST_F(WindowList, SingleWindowDefaults)
{
  const SingleWindow window;
  EXPECT_EQ(window.GetSystemWindowHandle(), 1u);
  EXPECT_EQ(window.getWindowType(), service::DEFAULT);
  EXPECT_EQ(window.GetOwningProcess(), static_cast<std::uint64_t>(getpid()));
  EXPECT_EQ(window.GetOwningThread(), 0u);
  EXPECT_EQ(window.GetFileName(), "");
  EXPECT_EQ(window.GetWindowPos(), hx::Point(0, 0));
  EXPECT_EQ(window.GetWindowRegion().NumRects(), 2);
  EXPECT_EQ(window.GetDisplayArea(), hx::Rect(0, 0, 3200, 1080));
  EXPECT_EQ(window.GetSyntheticColor(), 0x7F7F7F7Fu);
  EXPECT_EQ(window.GetBackgroundColor(), 0u);
  EXPECT_EQ(window.GetDesktopName(), "Default");
  EXPECT_EQ(window.GetClassName(), "");
  EXPECT_EQ(window.GetTransparency(), 0);
  EXPECT_EQ(window.GetZValue(), 1u);
  EXPECT_EQ(window.GetOwnerWindow(), 0xFFFFFFFFu);
  EXPECT_EQ(window.GetColorKey(), 0u);
  EXPECT_TRUE(window.AllowsSingleWindowCapturing());
  EXPECT_TRUE(window.HasInputFocus());
  EXPECT_TRUE(window.IsFirefox());
  EXPECT_FALSE(window.IsWord2010());
  EXPECT_FALSE(window.IsOwnApplicationWindow());
  EXPECT_EQ(window.getComposition(), 1u);
  EXPECT_EQ(window.GetWindowRegionOffset(), hx::Point(0, 0));
}

TEST_F(WindowList, ValidityAndFakedHandles)
{
  EXPECT_TRUE(SingleWindow().isValid());
  struct Row {
    unsigned int handle;
    bool valid;
    bool faked;
  };
  const Row rows[] = {{0, false, false},          {1, true, false},           {0xFFFFFFFCu, true, false},
                      {0xFFFFFFFDu, true, true}, {0xFFFFFFFEu, false, true}, {0xFFFFFFFFu, false, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(SingleWindow(row.handle, service::DEFAULT).isValid(), row.valid) << std::hex << row.handle;
    EXPECT_EQ(TopLevelWindowInfo::isFakedWindowHandle(row.handle), row.faked) << std::hex << row.handle;
  }
  const SmartPtr<TopLevelWindowInfo> created = TopLevelWindowInfo::Create(7);
  EXPECT_EQ(created->getWindowType(), 0x40004u);
  EXPECT_EQ(created->GetSystemWindowHandle(), 7u);
}

TEST_F(WindowList, Visibility)
{
  struct Row {
    bool withRegion;
    service::TopLevelWindowInfoType type;
    unsigned char transparency;
    bool visible;
  };
  const Row rows[] = {
      {false, service::DEFAULT, 0, false},        {false, service::IS_TRANSPARENT, 0, false},
      {true, service::DEFAULT, 255, true},        {true, service::IS_TRANSPARENT, 255, false},
      {true, service::IS_TRANSPARENT, 254, true},
  };
  for (const Row& row : rows) {
    SingleWindow window(1, row.type);
    if (!row.withRegion) window.SetWindowRegion(hx::Region());
    window.SetTransparency(row.transparency);
    EXPECT_EQ(window.IsVisible(), row.visible) << row.withRegion << " " << row.type << " " << int(row.transparency);
  }
}

TEST_F(WindowList, TextForms)
{
  SingleWindow window(9, service::IS_DESKTOP | service::IS_FAKE_WINDOW);
  window.SetClassName("Desk");
  window.SetWindowPosition(hx::Point(3, 4));
  window.SetTransparency(12);
  std::ostringstream area;
  area << hx::Rect(0, 0, 3200, 1080);
  std::ostringstream position;
  position << hx::Point(3, 4);
  const std::string head = "    Window 'Super Single Window to rule them all' on 'Default'\n";
  const std::string full = head + "        Filename:     ''\n" + "        Classname:    'Desk'\n" +
                           "        Allow Single Capturing: 1\n" + "        Display Area: " + area.str() + "\n" +
                           "        Position:     " + position.str() + "\n" + "        Transparency: 12\n" +
                           "        Type:         0x40004\n" + "        is visible";
  EXPECT_EQ(window.toString(), full);
  EXPECT_EQ(window.toStringComplete(), full + "\n        Id:           9\n        ZValue:       1");
  EXPECT_EQ(window.toStringShort(), head + "        Display Area: " + area.str() + "\n        is visible");

  window.SetWindowRegion(hx::Region());
  const std::string hidden = window.toString();
  EXPECT_EQ(hidden.substr(hidden.size() - 7), "0x40004");
  EXPECT_EQ(window.toStringShort(), head + "        Display Area: " + area.str() + "\n        is NOT visible");
}

TEST_F(WindowList, WindowChangeNames)
{
  struct Row {
    std::uint32_t value;
    const char* text;
  };
  const Row rows[] = {{0x30, "unknown TopLevelWindowInfo_WindowChange id (48)"},
                      {0x87B0, "ChangedWindowProperties"},
                      {0x1FFFF, "AllChanged"},
                      {0x40000, "FilesDroped"}};
  for (const Row& row : rows) {
    std::ostringstream os;
    os << static_cast<TopLevelWindowInfo::WindowChange>(row.value);
    EXPECT_EQ(os.str(), row.text);
  }
  TopLevelWindowInfo::WindowChange change = TopLevelWindowInfo::NoChange;
  std::istringstream good("ChangedTitle");
  good >> change;
  EXPECT_EQ(change, TopLevelWindowInfo::ChangedTitle);
  std::istringstream bad("changedTitle");
  bad >> change;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(change, TopLevelWindowInfo::ChangedTitle);
}

TEST_F(WindowList, DeleteAndANewList)
{
  TopLevelWindowInfoList::Delete();  // none yet: nothing happens
  TopLevelWindowInfoList* first = TopLevelWindowInfoList::GetDynamicSingleton();
  const SmartPtr<TopLevelWindowInfo> firstWindow = first->GetWindow(1);
  EXPECT_TRUE(service::OnlyOneWindowTLWIL::IsDynamicSingleton());
  TopLevelWindowInfoList::Delete();
  EXPECT_EQ(service::OnlyOneWindowTLWIL::GetSingletonPtr(), nullptr);
  EXPECT_FALSE(service::OnlyOneWindowTLWIL::IsDynamicSingleton());
  TopLevelWindowInfoList* second = TopLevelWindowInfoList::GetDynamicSingleton();
  ASSERT_NE(second, nullptr);
  const SmartPtr<TopLevelWindowInfo> secondWindow = second->GetWindow(1);
  ASSERT_TRUE(secondWindow);
  EXPECT_NE(secondWindow.get(), firstWindow.get());
}

TEST(WindowListOnXvfb, SingleWindowCoversTheVirtualDisplayRegion)
{
  norvale::testing::XvfbDisplay& xvfb = norvale::testing::XvfbDisplay::get();
  ASSERT_TRUE(xvfb.ready());
  ASSERT_TRUE(xvfb.setTwoMonitors());
  {
    const SmartPtr<TopLevelWindowInfo> window = TopLevelWindowInfoList::GetDynamicSingleton()->GetWindow(1);
    ASSERT_TRUE(window);
    hx::Region expected;
    service::DisplayDescription::GetDynamicSingletonPtr()->GetVirtualDisplayRgn(expected);
    EXPECT_EQ(expected.NumRects(), 2);
    EXPECT_TRUE(window->GetWindowRegion().equals(expected));
    EXPECT_EQ(window->GetDisplayArea(), hx::Rect(0, 0, 3200, 1080));
  }
  TopLevelWindowInfoList::Delete();
  service::DisplayDescription::ReleaseSingleton();
}

}  // namespace
