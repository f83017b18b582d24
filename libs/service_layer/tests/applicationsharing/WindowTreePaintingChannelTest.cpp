// A feeder's shared screen received over the real loopback binary channel
// into a manager of the program's store: after a series of the feeder's
// changes the viewer's composition equals the feeder's tree composed with
// QPainter.
#include "PaintReference.h"
#include "RelayTreeTesting.h"

#include "applicationsharing/WindowManager.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using service::testing::DrivenTicks;
using service::testing::PaintManager;
using service::testing::RelayManager;
using service::testing::RelayNode;
using service::testing::relayNode;

SmartPtr<RelayNode> feederWindow(unsigned int id, const hx::Rect& box, std::uint32_t fill, int zLevel)
{
  SmartPtr<RelayNode> node = relayNode(id, hx::Region(box), service::SHOW_SHAPE, zLevel);
  node->m_properties.m_fillColor = fill;
  return node;
}

TEST(WindowTreePaintingChannel, AfterTheFeedersChangesTheCompositionEqualsTheTreeComposedWithQPainter)
{
  DrivenTicks ticks;
  auto servers = std::make_unique<service::testing::LoopbackServers>(SmartPtr<sl::TypeRepository>(), "feeder",
                                                                       "viewer");
  ASSERT_TRUE(servers->connect());
  SmartPtr<RelayManager> home;
  SmartPtr<RelayNode> root, back, front, inner;
  hx::testsupport::runOn(servers->home.thread(), [&] {
    home = SmartPtr<RelayManager>(new RelayManager(std::string("urpWndMngr")));
    home->setWorkBehaviour(sl::IS_SERVER);
    servers->home->assignObject(home.get());
    root = feederWindow(1, hx::Rect(0, 0, 80, 60), 0x101010, 0);
    back = feederWindow(2, hx::Rect(0, 0, 50, 40), 0xC0C0C0, 0);
    front = feederWindow(3, hx::Rect(30, 20, 70, 55), 0x0000FF, 1);
    inner = feederWindow(4, hx::Rect(4, 4, 20, 20), 0x00FF00, 0);
    root->OnAddChildEvent(back);
    root->OnAddChildEvent(front);
    back->OnAddChildEvent(inner);
    home->OnAddDesktopEvent("main", root, false, 0);
    home->OnSelectDesktopEvent("main");
  });
  SmartPtr<PaintManager> viewer;
  hx::testsupport::runOn(servers->client.thread(), [&] {
    servers->client->getTypeRepository()->SetType(
        service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(), service::testing::kViewerRoles);
    viewer = SmartPtr<PaintManager>(new PaintManager(std::string("urpWndMngr")));
    viewer->setWorkBehaviour(service::testing::kViewerRoles);
    servers->client->assignObject(viewer.get());
    EXPECT_EQ(viewer->subscribe(std::string("feeder/urpWndMngr"), sl::LifeCycleCfg()), hx::NoError);
  });
  // Ticks until `done`, asked on the viewer's thread, holds.
  const auto until = [&](const std::function<bool()>& done) {
    bool holds = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(hx::testsupport::cLimitMs);
    while (!holds && std::chrono::steady_clock::now() < end) {
      hx::testsupport::runOn(servers->client.thread(), [&] { holds = done(); });
      ticks.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(DrivenTicks::cTickMs));
    }
    return holds;
  };
  // The viewer's node of a window id, below the received desktop.
  const auto viewed = [&](unsigned int id) -> SmartPtr<service::testing::PaintNode> {
    const auto desktops = viewer->desktops();
    const auto found = desktops.find("main");
    if (found == desktops.end() || !found->second.node) return {};
    std::function<SmartPtr<service::testing::PaintNode>(const SmartPtr<service::testing::PaintNode>&)> find =
        [&](const SmartPtr<service::testing::PaintNode>& node) -> SmartPtr<service::testing::PaintNode> {
      if (node->m_properties.mWindowId == id) return node;
      for (const auto& child : node->children())
        if (auto hit = find(child)) return hit;
      return {};
    };
    return find(found->second.node);
  };
  ASSERT_TRUE(until([&] { return viewed(4) && viewer->selectedDesktop() == "main"; }));

  hx::testsupport::runOn(servers->home.thread(), [&] {
    hx::Point to(12, 6);
    front->OnMoveEvent(to);
    unsigned int id = 2;
    int level = 5;
    root->OnSetZOrderEvent(id, level);
    hx::Region shape(hx::Rect(10, 10, 40, 36));
    inner->OnSetRegionEvent(shape);
    back->OnSetShowStateEvent(service::HIDDEN);
    back->OnSetShowStateEvent(service::SHOW_SHAPE);
    SmartPtr<RelayNode> late = feederWindow(5, hx::Rect(60, 0, 80, 30), 0xFF8800, 9);
    root->OnAddChildEvent(late);
    unsigned int gone = 3;
    root->OnRemoveChildEvent(gone);
    hx::Point last(2, 2);
    late->OnMoveEvent(last);
  });
  ASSERT_TRUE(until([&] {
    const auto late = viewed(5);
    return late && late->m_properties.m_position == hx::Point(2, 2) && !viewed(3);
  }));

  hx::Bitmap composed(80, 60, false, 0x555555u);
  hx::testsupport::runOn(servers->client.thread(), [&] { viewer->Paint(composed, 0); });
  QImage reference(80, 60, QImage::Format_RGB32);
  reference.fill(Qt::black);
  hx::testsupport::runOn(servers->home.thread(), [&] {
    QPainter painter(&reference);
    service::testing::composeWithQPainter(painter, *root, QRegion(0, 0, 80, 60));
  });
  EXPECT_EQ(service::testing::differences(composed, reference, 0), 0);
  EXPECT_EQ(service::testing::pixelAt(composed, 63, 3), 0xFF8800u);

  ticks.whileTicking([&] {
    hx::testsupport::runOn(servers->client.thread(), [&] {
      servers->client->removeObject(viewer.get());
      viewer.reset();
    });
    hx::testsupport::runOn(servers->home.thread(), [&] {
      servers->home->removeObject(home.get());
      home.reset();
      root.reset();
      back.reset();
      front.reset();
      inner.reset();
    });
  });
  servers->disconnect();
  ticks.whileTicking([&] { servers.reset(); });
}

}  // namespace
