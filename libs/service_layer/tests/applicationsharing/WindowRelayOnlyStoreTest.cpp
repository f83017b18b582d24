// The store of the relay layers alone: its six records carry the relay's bit
// and none of the viewer's or the home's, its classes are made by name, and
// a manager of it subscribed over the loopback channel receives a feeder's
// tree as nodes and contents of its own store.
#include "RelayTreeTesting.h"

#include "applicationsharing/WindowManager.h"
#include "presentation/TypeRepository.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::WindowTypeStore4Proxy;
using RelayOnlyManager = WindowTypeStore4Proxy::WindowManagerType;
using RelayOnlyNode = WindowTypeStore4Proxy::WindowNodeType;
using RelayOnlyBmp = WindowTypeStore4Proxy::WindowBmpContentType;

using service::testing::bitsOf;

TEST(WindowRelayOnlyStore, ItsRecordsCarryTheRelayBitAndItsClassesAreMadeByName)
{
  service::testing::DrivenTicks ticks;
  const auto& records = service::GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy>();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0], RelayOnlyManager::getStaticTypeInfo());
  EXPECT_EQ(records[2], RelayOnlyBmp::getStaticTypeInfo());
  EXPECT_EQ(records[3], RelayOnlyNode::getStaticTypeInfo());
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bitsOf(records[i]) & sl::IS_PROXY, sl::IS_PROXY);
    EXPECT_EQ(bitsOf(records[i]) & (sl::IS_CLIENT | sl::IS_SERVER), 0);
    ASSERT_NE(records[i]->mCreator, nullptr);
    SmartPtr<sl::ISerializable> made(records[i]->mCreator("made", sl::IS_PROXY, false, 0, 0));
    ASSERT_TRUE(made);
    auto* object = dynamic_cast<sl::IExternizable*>(made.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->initTypeInfo(), records[i]);
  }
  SmartPtr<sl::ISerializable> manager(records[0]->mCreator("urpWndMngr", sl::IS_PROXY, false, 0, 0));
  auto* relay = dynamic_cast<RelayOnlyManager*>(manager.get());
  ASSERT_NE(relay, nullptr);
  EXPECT_TRUE(relay->isServer());
  EXPECT_FALSE(relay->HasRecordingAbilities());
}

TEST(WindowRelayOnlyStore, TheFamilysRegistryHandsOutTheStoresListInTheRegistrationOrder)
{
  service::testing::DrivenTicks ticks;
  const auto& list = service::WindowManager::GetProxy_StaticTypeInfo();
  EXPECT_EQ(&list, &service::GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy>());
  EXPECT_EQ(&service::WindowManager::GetProxy_StaticTypeInfo(), &list) << "built once";
  EXPECT_NE(&list, &service::GetWindowManagerStaticTypeInfo<service::testing::RelayTestStore>());
  const std::vector<const sl::TypeInfo*> expected = {
      RelayOnlyManager::getStaticTypeInfo(), WindowTypeStore4Proxy::WindowEmfContentType::getStaticTypeInfo(),
      RelayOnlyBmp::getStaticTypeInfo(), RelayOnlyNode::getStaticTypeInfo(),
      service::WindowProperties::getStaticTypeInfo(),
      service::applicationsharing::ColorFilterUrpAdapter::getStaticTypeInfo()};
  EXPECT_EQ(list, expected);
  const std::vector<std::string> names = {"WindowManager", "WindowEmfContent", "WindowBmpContent", "WindowNode"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(list[i]->GetXmlName_c_str(), names[i]);
}

TEST(WindowRelayOnlyStore, AManagerOfTheStoreReceivesAFeedersTreeAsItsOwnClasses)
{
  service::testing::DrivenTicks ticks;
  auto servers = std::make_unique<service::testing::LoopbackServers>(SmartPtr<sl::TypeRepository>(), "feeder",
                                                                       "viewer");
  ASSERT_TRUE(servers->connect());
  SmartPtr<service::testing::RelayManager> home;
  SmartPtr<RelayOnlyManager> viewer;
  hx::testsupport::runOn(servers->home.thread(), [&] {
    home = SmartPtr<service::testing::RelayManager>(new service::testing::RelayManager(std::string("urpWndMngr")));
    home->setWorkBehaviour(sl::IS_SERVER);
    servers->home->assignObject(home.get());
    SmartPtr<service::testing::RelayNode> root = service::testing::relayNode(1, hx::Region(hx::Rect(0, 0, 64, 48)));
    SmartPtr<service::testing::RelayNode> window = service::testing::relayNode(2, hx::Region(hx::Rect(0, 0, 32, 16)));
    SmartPtr<service::WindowContentRMI> pixels(new service::testing::RelayBmpContent());
    window->OnSetContentEvent(pixels);
    root->OnAddChildEvent(window);
    home->OnAddDesktopEvent("main", root, false, 0);
    home->OnSelectDesktopEvent("main");
  });
  hx::testsupport::runOn(servers->client.thread(), [&] {
    servers->client->getTypeRepository()->SetType(service::WindowManager::GetProxy_StaticTypeInfo(),
                                                   static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY));
    viewer = SmartPtr<RelayOnlyManager>(new RelayOnlyManager(std::string("urpWndMngr")));
    viewer->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY));
    servers->client->assignObject(viewer.get());
    EXPECT_EQ(viewer->subscribe(std::string("feeder/urpWndMngr"), sl::LifeCycleCfg()), hx::NoError);
  });
  bool arrived = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(hx::testsupport::cLimitMs);
  while (!arrived && std::chrono::steady_clock::now() < end) {
    hx::testsupport::runOn(servers->client.thread(), [&] {
      const auto desktops = viewer->desktops();
      arrived = desktops.count("main") == 1 && desktops.at("main").node &&
                !desktops.at("main").node->children().empty() &&
                desktops.at("main").node->children().front()->content();
    });
    ticks.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(service::testing::DrivenTicks::cTickMs));
  }
  ASSERT_TRUE(arrived);
  hx::testsupport::runOn(servers->client.thread(), [&] {
    EXPECT_EQ(viewer->selectedDesktop(), "main");
    const auto root = viewer->desktops().at("main").node;
    EXPECT_NE(dynamic_cast<RelayOnlyNode*>(root.get()), nullptr);
    const auto window = root->children().front();
    EXPECT_EQ(window->m_properties.mWindowId, 2u);
    EXPECT_NE(dynamic_cast<RelayOnlyBmp*>(window->content().get()), nullptr);
    // The received root is linked into the viewer's relay.
    EXPECT_EQ(root->clientControl().get(), viewer->clientControl().get());
    EXPECT_EQ(window->clientControl().get(), viewer->clientControl().get());
  });
  ticks.whileTicking([&] {
    hx::testsupport::runOn(servers->client.thread(), [&] {
      servers->client->removeObject(viewer.get());
      viewer.reset();
    });
    hx::testsupport::runOn(servers->home.thread(), [&] {
      servers->home->removeObject(home.get());
      home.reset();
    });
  });
  // The channels end on this thread, the servers while the timer ticks.
  servers->disconnect();
  ticks.whileTicking([&] { servers.reset(); });
}

}  // namespace
