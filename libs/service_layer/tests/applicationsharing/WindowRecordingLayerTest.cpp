// The recording layer of the window manager and node: the manager is
// recordable and hands out its stream part, the desktop events count on
// the recording collector, node events never reach it; and the family's
// lists of the stores with painting and recording.
#include "PaintTreeTesting.h"

#include "applicationsharing/WindowManager.h"
#include "support/TimerSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using service::testing::PaintManager;
using service::testing::PaintNode;
using service::testing::paintNode;
using PaintOnlyManager = service::WindowTypeStore4Proxy_w_Paint::WindowManagerType;

// The relay's and the painting's timers run on the test's thread.
struct WindowRecordingLayer : ::testing::Test {
  hx::testsupport::DrivenLayerTimer timer{16};
  SmartPtr<PaintManager> manager{new PaintManager(std::string("urpWndMngr"))};

  SmartPtr<PaintNode> add(const std::string& name)
  {
    SmartPtr<PaintNode> node = paintNode(1, hx::Rect(0, 0, 32, 32), 0);
    SmartPtr<PaintNode> passed = node;
    manager->OnAddDesktopEvent(name, passed, false, 0);
    return node;
  }
  std::uint32_t contents() { return manager->recordingCollector().contentChangeCount(); }
  std::uint32_t regions() { return manager->recordingCollector().regionChangeCount(); }
};

TEST_F(WindowRecordingLayer, TheManagerIsRecordableAndHandsOutItsStreamPartUnlikeOneWithoutTheLayer)
{
  EXPECT_TRUE(manager->HasRecordingAbilities());
  service::recording::RecordingStreamSourceLCI* part = nullptr;
  manager->getRecordingStreamSourceLCI(&part);
  EXPECT_EQ(part, static_cast<service::recording::RecordingStreamSourceLCI*>(manager.get()));
  SmartPtr<PaintOnlyManager> plain(new PaintOnlyManager(std::string("plain")));
  EXPECT_FALSE(plain->HasRecordingAbilities());
  service::recording::RecordingStreamSourceLCI* none = manager.get();
  plain->getRecordingStreamSourceLCI(&none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(WindowRecordingLayer, ANewDesktopNameCountsOneContentChangeAndTheSameNameAgainNone)
{
  add("A");
  EXPECT_EQ(contents(), 1u);
  add("A");
  EXPECT_EQ(contents(), 1u);
  add("B");
  EXPECT_EQ(contents(), 2u);
  SmartPtr<PaintNode> empty;
  manager->OnAddDesktopEvent("C", empty, false, 0);
  EXPECT_EQ(contents(), 3u) << "counted before the layers below refuse the empty node";
}

TEST_F(WindowRecordingLayer, ARealReselectionCountsOneRegionChangeAndTheSelectedOneNone)
{
  add("A");
  add("B");
  ASSERT_EQ(regions(), 0u);
  manager->OnSelectDesktopEvent("A");
  EXPECT_EQ(regions(), 1u);
  manager->OnSelectDesktopEvent("A");
  EXPECT_EQ(regions(), 1u);
  manager->OnSelectDesktopEvent("B");
  EXPECT_EQ(regions(), 2u);
  std::string removed = "B";
  manager->OnRemoveDesktopEvent(removed);
  EXPECT_EQ(regions(), 3u) << "the selection moved to A";
  std::string unknown = "Z";
  manager->OnRemoveDesktopEvent(unknown);
  EXPECT_EQ(regions(), 3u);
}

TEST_F(WindowRecordingLayer, TheRecordingPassOfADeselectedDesktopAddsPositionsAlongTheTree)
{
  SmartPtr<PaintNode> desktop = add("A");
  desktop->m_properties.m_position = hx::Point(3, 4);
  SmartPtr<PaintNode> child = paintNode(2, hx::Rect(0, 0, 8, 8), 0);
  child->m_properties.m_position = hx::Point(10, 0);
  SmartPtr<PaintNode> grandchild = paintNode(3, hx::Rect(0, 0, 2, 2), 0);
  grandchild->m_properties.m_position = hx::Point(1, 1);
  SmartPtr<PaintNode> passed = child;
  desktop->OnAddChildEvent(passed);
  passed = grandchild;
  child->OnAddChildEvent(passed);
  add("B");
  manager->OnSelectDesktopEvent("A");
  manager->OnSelectDesktopEvent("B");
  // The desktop at its own position, not negated, and each level adds its
  // parent's.
  EXPECT_EQ(desktop->recordingExport().position(), hx::Point(3, 4));
  EXPECT_EQ(child->recordingExport().position(), hx::Point(6, 8));
  EXPECT_EQ(grandchild->recordingExport().position(), hx::Point(16, 8));
  EXPECT_FALSE(grandchild->recordingExport().isExporting());
}

TEST_F(WindowRecordingLayer, NodeEventsLeaveTheRecordingCollectorUnchanged)
{
  SmartPtr<PaintNode> desktop = add("A");
  manager->OnSelectDesktopEvent("A");
  SmartPtr<PaintNode> child = paintNode(2, hx::Rect(0, 0, 8, 8), 0xFF0000);
  SmartPtr<PaintNode> passed = child;
  const std::uint32_t c = contents(), r = regions();
  desktop->OnAddChildEvent(passed);
  hx::Point to(3, 3);
  child->OnMoveEvent(to);
  child->OnSetShowStateEvent(service::HIDDEN);
  unsigned int colour = 0x00FF00;
  child->OnSetFillColorEvent(colour);
  hx::Region region(hx::Rect(0, 0, 4, 4));
  child->OnSetRegionEvent(region);
  unsigned int id = 2;
  desktop->OnRemoveChildEvent(id);
  desktop->OnClearChildsEvent();
  EXPECT_EQ(contents(), c);
  EXPECT_EQ(regions(), r);
  EXPECT_EQ(manager->paintingCollector().regionChangeCount() != 0, true) << "the painting side did hear them";
}

TEST(WindowStoreLists, TheStoresWithPaintingOrRecordingListTheirOwnClassesWithTheViewersBits)
{
  hx::testsupport::DrivenLayerTimer timer{16};
  struct Case {
    const std::vector<const sl::TypeInfo*>* list;
    const sl::TypeInfo* manager;
    const sl::TypeInfo* node;
  };
  using Full = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
  using Paint = service::WindowTypeStore4Proxy_w_Paint;
  using Record = service::WindowTypeStore4Proxy_w_Recording;
  const Case cases[] = {
      {&service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(),
       Full::WindowManagerType::getStaticTypeInfo(), Full::WindowNodeType::getStaticTypeInfo()},
      {&service::WindowManager::GetProxy_w_Painting_StaticTypeInfo(), Paint::WindowManagerType::getStaticTypeInfo(),
       Paint::WindowNodeType::getStaticTypeInfo()},
      {&service::WindowManager::GetProxy_w_Recording_StaticTypeInfo(), Record::WindowManagerType::getStaticTypeInfo(),
       Record::WindowNodeType::getStaticTypeInfo()},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.list->size(), 6u);
    EXPECT_EQ((*c.list)[0], c.manager);
    EXPECT_EQ((*c.list)[3], c.node);
    for (const sl::TypeInfo* record : {c.manager, c.node})
      EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 54);
    EXPECT_STREQ(c.manager->GetXmlName_c_str(), "WindowManager");
    EXPECT_STREQ(c.node->GetXmlName_c_str(), "WindowNode");
  }
  EXPECT_EQ(&service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(),
            &service::GetWindowManagerStaticTypeInfo<Full>());
  SmartPtr<sl::ISerializable> made(Full::WindowManagerType::getStaticTypeInfo()->mCreator(
      "urpWndMngr", static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT), false, 0, 0));
  auto* manager = dynamic_cast<Full::WindowManagerType*>(made.get());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->HasPaintingAbilities(), hx::NoError);
  EXPECT_TRUE(manager->HasRecordingAbilities());
}

}  // namespace
