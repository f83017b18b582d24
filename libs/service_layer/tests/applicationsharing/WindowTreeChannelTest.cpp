// A shared screen's tree over a real loopback binary channel between two
// RPC servers: a feeder hosts a tree and sends desktops, nested nodes and a
// bitmap content as the manager's and nodes' events; the viewer's manager,
// subscribed to it, ends up with an equal tree. Also what a node sends a
// subscriber of its own, and the private methods a peer may not call.
#include "WindowTreeTesting.h"

#include "LogCapture.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/LoopbackServers.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using service::testing::childIds;
using service::testing::makeNode;
using service::testing::TestBmpContent;
using service::testing::TestManager;
using service::testing::TestNode;
using service::testing::TreeTestStore;
using sl::testing::eventually;

using service::testing::kViewerRoles;

// The lines of a dump without the objects' addresses.
std::string dumpWithoutAddresses(const TestNode& node)
{
  std::ostringstream text;
  text << node;
  std::istringstream lines(text.str());
  std::string line, result;
  while (std::getline(lines, line)) {
    const auto at = line.find("0x");
    if (line.find("Window: 0x") != std::string::npos && at != std::string::npos) line = line.substr(0, at);
    result += line + "\n";
  }
  return result;
}

// Feeder "feeder" hosting "urpWndMngr", viewer "viewer" whose manager
// "urpWndMngr" subscribes it.
struct FeederViewerPair {
  FeederViewerPair() : servers(SmartPtr<sl::TypeRepository>(), "feeder", "viewer")
  {
    granted = servers.connect();
    if (!granted) return;
    hx::testsupport::runOn(servers.home.thread(), [&] {
      home = SmartPtr<TestManager>(new TestManager(std::string("urpWndMngr")));
      home->setWorkBehaviour(sl::IS_SERVER);
      servers.home->assignObject(home.get());
    });
    hx::testsupport::runOn(servers.client.thread(), [&] {
      servers.client->getTypeRepository()->SetType(service::GetWindowManagerStaticTypeInfo<TreeTestStore>(), kViewerRoles);
      viewer = SmartPtr<TestManager>(new TestManager(std::string("urpWndMngr")));
      viewer->setWorkBehaviour(kViewerRoles);
      servers.client->assignObject(viewer.get());
      subscribed = viewer->subscribe(std::string("feeder/urpWndMngr"), sl::LifeCycleCfg()) == hx::NoError;
    });
    subscribed = subscribed && eventually([&] { return home->getNumberSubscribers() == 1; });
  }
  ~FeederViewerPair()
  {
    hx::testsupport::runOn(servers.client.thread(), [&] {
      if (viewer) servers.client->removeObject(viewer.get());
      viewer.reset();
    });
    hx::testsupport::runOn(servers.home.thread(), [&] {
      if (home) servers.home->removeObject(home.get());
      home.reset();
    });
  }
  // Whether `done`, run on the viewer's thread, comes to hold.
  bool viewerHas(const std::function<bool()>& done)
  {
    return eventually([&] {
      bool result = false;
      hx::testsupport::runOn(servers.client.thread(), [&] { result = done(); });
      return result;
    });
  }

  service::testing::LoopbackServers servers;
  bool granted = false;
  SmartPtr<TestManager> home;
  SmartPtr<TestManager> viewer;
  bool subscribed = false;
};

TEST(WindowTreeChannel, DesktopsNestedNodesAndAContentArriveAsAnEqualTree)
{
  FeederViewerPair pair;
  ASSERT_TRUE(pair.granted);
  ASSERT_TRUE(pair.subscribed);

  SmartPtr<TestNode> first, second;
  ASSERT_TRUE(hx::testsupport::runOn(pair.servers.home.thread(), [&] {
    first = makeNode(1, 0, 0x101010, hx::Region(hx::Rect(0, 0, 1280, 800)));
    first->m_properties.m_showState = service::SHOW_CONTENT;
    SmartPtr<TestNode> editor = makeNode(10, 2, 0xffffff, hx::Region(hx::Rect(0, 0, 300, 200)));
    SmartPtr<TestNode> dialog = makeNode(11, 1, 0xeeeeee, hx::Region(hx::Rect(0, 0, 100, 50)));
    SmartPtr<TestNode> button = makeNode(20, 0, 0x00ff00, hx::Region(hx::Rect(0, 0, 20, 10)));
    SmartPtr<service::WindowContentRMI> pixels(new TestBmpContent());
    button->OnSetContentEvent(pixels);
    dialog->OnAddChildEvent(button);
    first->OnAddChildEvent(editor);
    first->OnAddChildEvent(dialog);
    second = makeNode(2, 0, 0x202020, hx::Region(hx::Rect(0, 0, 1024, 768)));

    for (auto [name, node] : {std::pair<std::string, SmartPtr<TestNode>>{"main", first}, {"second", second}}) {
      pair.home->OnAddDesktopEvent(name, node, false, 0x303030);
      pair.home->remoteInvoke(sl::AddressLabel(), &TestManager::OnAddDesktopEvent, name, node, false, 0x303030u);
    }
    const std::string selected = "main";
    pair.home->OnSelectDesktopEvent(selected);
    pair.home->remoteInvoke(sl::AddressLabel(), &TestManager::OnSelectDesktopEvent, selected);
    // A later change of a node reaches the viewer's copy of it.
    SmartPtr<TestNode> late = makeNode(30, -1, 0x0000ff, hx::Region(hx::Rect(0, 0, 5, 5)));
    second->OnAddChildEvent(late);
    second->remoteInvoke(sl::AddressLabel(), &TestNode::OnAddChildEvent, late);
  }));

  ASSERT_TRUE(pair.viewerHas([&] {
    const auto desktops = pair.viewer->desktops();
    return desktops.size() == 2 && desktops.count("second") == 1 && desktops.at("second").node &&
           !desktops.at("second").node->children().empty() && desktops.count("main") == 1 &&
           desktops.at("main").node && desktops.at("main").node->children().size() == 2 &&
           !desktops.at("main").node->children().front()->children().empty() &&
           desktops.at("main").node->children().front()->children().front()->content();
  }));
  hx::testsupport::runOn(pair.servers.client.thread(), [&] {
    EXPECT_EQ(pair.viewer->selectedDesktop(), "main");
    EXPECT_TRUE(pair.viewer->equals(*pair.home));
    const auto desktops = pair.viewer->desktops();
    EXPECT_EQ(desktops.at("main").number, 0x303030u);
    EXPECT_EQ(dumpWithoutAddresses(*desktops.at("main").node), dumpWithoutAddresses(*first));
    EXPECT_EQ(dumpWithoutAddresses(*desktops.at("second").node), dumpWithoutAddresses(*second));
    EXPECT_EQ(childIds(*desktops.at("main").node), (std::vector<unsigned int>{11, 10}));
    // Received objects are of the store's classes.
    const auto button = desktops.at("main").node->children().front()->children().front();
    EXPECT_NE(dynamic_cast<TestBmpContent*>(button->content().get()), nullptr);
  });
}

TEST(WindowTreeChannel, ANodeSubscribedOnItsOwnGetsItsPropertiesThenChildrenThenContent)
{
  service::testing::LoopbackServers servers(SmartPtr<sl::TypeRepository>(), "feeder", "viewer");
  ASSERT_TRUE(servers.connect());
  SmartPtr<TestNode> full, bare, copy, bareCopy;
  ASSERT_TRUE(hx::testsupport::runOn(servers.home.thread(), [&] {
    full = makeNode(1, 0, 0xabcdef, hx::Region(hx::Rect(0, 0, 40, 30)));
    full->registerAs(std::string("full"));
    SmartPtr<TestNode> child = makeNode(2);
    full->OnAddChildEvent(child);
    SmartPtr<service::WindowContentRMI> content(new TestBmpContent());
    full->OnSetContentEvent(content);
    full->setWorkBehaviour(sl::IS_SERVER);
    servers.home->assignObject(full.get());
    bare = makeNode(3, 0, 0x123456);
    bare->registerAs(std::string("bare"));
    bare->setWorkBehaviour(sl::IS_SERVER);
    servers.home->assignObject(bare.get());
  }));
  ASSERT_TRUE(hx::testsupport::runOn(servers.client.thread(), [&] {
    servers.client->getTypeRepository()->SetType(service::GetWindowManagerStaticTypeInfo<TreeTestStore>(), kViewerRoles);
    copy = SmartPtr<TestNode>(new TestNode(std::string("fullCopy")));
    bareCopy = SmartPtr<TestNode>(new TestNode(std::string("bareCopy")));
    for (TestNode* node : {copy.get(), bareCopy.get()}) {
      node->setWorkBehaviour(kViewerRoles);
      servers.client->assignObject(node);
    }
    EXPECT_EQ(copy->subscribe(std::string("feeder/full"), sl::LifeCycleCfg()), hx::NoError);
    EXPECT_EQ(bareCopy->subscribe(std::string("feeder/bare"), sl::LifeCycleCfg()), hx::NoError);
  }));
  const auto onViewer = [&](const std::function<bool()>& done) {
    return eventually([&] {
      bool result = false;
      hx::testsupport::runOn(servers.client.thread(), [&] { result = done(); });
      return result;
    });
  };
  ASSERT_TRUE(onViewer([&] { return copy->content() && bareCopy->m_properties.m_fillColor == 0x123456; }));
  hx::testsupport::runOn(servers.client.thread(), [&] {
    EXPECT_EQ(copy->m_properties.m_fillColor, 0xabcdefu);
    EXPECT_EQ(childIds(*copy), (std::vector<unsigned int>{2}));
    EXPECT_EQ(copy->notes.calls(), (std::vector<std::string>{"OnAddChildsEvent 1", "OnSetContentEvent content"}));
    EXPECT_TRUE(bareCopy->notes.calls().empty());
    EXPECT_TRUE(copy->equals(*full));
  });
  hx::testsupport::runOn(servers.client.thread(), [&] {
    servers.client->removeObject(copy.get());
    servers.client->removeObject(bareCopy.get());
    copy.reset();
    bareCopy.reset();
  });
  hx::testsupport::runOn(servers.home.thread(), [&] {
    servers.home->removeObject(full.get());
    servers.home->removeObject(bare.get());
    full.reset();
    bare.reset();
  });
}

TEST(WindowTreeChannel, APeerCannotCallThePrivateMethods)
{
  FeederViewerPair pair;
  ASSERT_TRUE(pair.subscribed);
  LogCapture log;
  ASSERT_TRUE(hx::testsupport::runOn(pair.servers.client.thread(), [&] {
    service::LocalWindowManagerInterface* none = nullptr;
    pair.viewer->remoteInvoke(sl::AddressLabel(), &service::LocalWindowManagerInterface::getLocalWindowManagerInterface,
                              &none);
    service::recording::RecordingStreamSourceLCI* part = nullptr;
    pair.viewer->remoteInvoke(sl::AddressLabel(), &TestManager::getRecordingStreamSourceLCI, &part);
  }));
  EXPECT_EQ(log.linesWith("prevent calling a private method remotly: 'getLocalWindowManagerInterface'").size(), 1u);
  EXPECT_EQ(log.linesWith("prevent calling a private method remotly: 'getRecordingStreamSourceLCI'").size(), 1u);
}

}  // namespace
