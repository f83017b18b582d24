// Objects that arrive inside a peer's message for a node or content slot:
// made from the type name through the registry, replaced by the slot's own
// class where the name makes nothing or an object of another class, taken
// from the server where the message names an existing object, and refused
// where that object is of another class or would make a cycle.
#include "WindowTreeTesting.h"

#include "LogCapture.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

using norvale::testing::LogCapture;
using service::testing::TestBmpContent;
using service::testing::TestEmfContent;
using service::testing::TestManager;
using service::testing::TestNode;
using service::testing::TreeTestStore;
using sl::testing::eventually;

using service::testing::kViewerRoles;

std::string inlineObject(const std::string& type) { return "<Val type=\"" + type + "\" isComplex=\"true\"/>"; }
std::string reference(const std::string& type, const std::string& path)
{
  return "<Val type=\"" + type + "\" isComplex=\"true\" isRef=\"true\" val=\"" + path + "\"/>";
}

// A server of the test thread hosting a manager, the node "desk" that
// receives and a further node "other"; the registry knows the store's list.
struct Host {
  Host()
  {
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType(service::GetWindowManagerStaticTypeInfo<TreeTestStore>(), kViewerRoles);
    server = sl::RPC_Server::Create("srv", false, false, false, types,
                                    sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}});
    joined = sl::testing::join(*server, peer);
    manager = SmartPtr<TestManager>(new TestManager(std::string("urpWndMngr")));
    desk = SmartPtr<TestNode>(new TestNode(std::string("desk")));
    other = SmartPtr<TestNode>(new TestNode(std::string("other")));
    desk->m_properties.mWindowId = 1;
    other->m_properties.mWindowId = 2;
    for (sl::IExternizable* object : {static_cast<sl::IExternizable*>(manager.get()),
                                      static_cast<sl::IExternizable*>(desk.get()),
                                      static_cast<sl::IExternizable*>(other.get())}) {
      object->setWorkBehaviour(kViewerRoles);
      server->assignObject(object);
    }
  }
  ~Host()
  {
    desk->OnClearChildsEvent();
    for (sl::IExternizable* object : {static_cast<sl::IExternizable*>(manager.get()),
                                      static_cast<sl::IExternizable*>(desk.get()),
                                      static_cast<sl::IExternizable*>(other.get())})
      server->removeObject(object);
    manager.reset();
    desk.reset();
    other.reset();
    sl::RPC_Server::Destroy(server);
  }
  // Sends one call to "desk" and waits until a marker call behind it has
  // arrived, so that the first has been handled.
  bool send(const std::string& method, const std::string& argument)
  {
    const std::string marker = "marker " + std::to_string(++mMarkers);
    peer.inject("<Msg><Cmd ref=\"" + desk->getUrpPath() + "\" foo=\"" + method + "\">" + argument +
                    "</Cmd><Cmd ref=\"" + desk->getUrpPath() +
                    "\" foo=\"OnSetSystemWindowStateEvent\"><Val type=\"xs:int\" val=\"0\"/><Val type=\"xs:string\" val=\"" +
                    marker + "\"/></Cmd></Msg>",
                server->getId());
    return eventually([&] { return desk->m_properties.mWindowTitle == marker; });
  }

  sl::testing::CapturePeer peer;
  sl::RPC_Server* server = nullptr;
  bool joined = false;
  SmartPtr<TestManager> manager;
  SmartPtr<TestNode> desk;
  SmartPtr<TestNode> other;

private:
  int mMarkers = 0;
};

// A node class the registry files only for behaviour 64 (IS_DATA).
class DataNode : public TestNode {
  SL_EXTERNIZABLE_CLASS(DataNode)
  SL_CREATABLE_CLASS(DataNode)

public:
  using SlBaseClass = TestNode;
  static void reflectClass(sl::ClassRecipe<DataNode>& recipe)
  {
    service::bmp_content::describeLayer(recipe.record(), "ThisType", "WindowNode", sl::IS_DATA);
  }
};

std::size_t treeLines(const LogCapture& log) { return log.linesWith("window tree: ").size(); }

TEST(WindowTreeReceivedObjects, ANodeSlotGetsTheStoresNodeClassForUnknownOrForeignTypeNames)
{
  struct Case {
    const char* type;
    std::size_t logLines;
  };
  for (const Case& c : {Case{"WindowNode", 0}, Case{"NoSuchType", 0}, Case{"WindowManager", 1}}) {
    SCOPED_TRACE(c.type);
    Host host;
    ASSERT_TRUE(host.joined);
    LogCapture log;
    ASSERT_TRUE(host.send("OnAddChildEvent", inlineObject(c.type)));
    const auto children = host.desk->children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(typeid(*children.front()), typeid(TestNode));
    EXPECT_EQ(treeLines(log), c.logLines);
  }
}

TEST(WindowTreeReceivedObjects, ATypeNameTheReadingObjectsBehaviourCannotMakeIsTriedAgainWithBehaviour64)
{
  Host host;
  ASSERT_TRUE(host.joined);
  // Under its name only the data class, for behaviour 64: the desk's own
  // behaviour (48) finds nothing, the second try makes it.
  host.server->getTypeRepository()->SetType("DataWindowNode", DataNode::getStaticTypeInfo(), sl::IS_DATA);
  ASSERT_TRUE(host.server->getTypeRepository()->HasType("DataWindowNode", sl::IS_DATA));
  EXPECT_FALSE(host.server->getTypeRepository()->HasType("DataWindowNode", kViewerRoles));
  ASSERT_TRUE(host.send("OnAddChildEvent", inlineObject("DataWindowNode")));
  const auto children = host.desk->children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(typeid(*children.front()), typeid(DataNode));
}

TEST(WindowTreeReceivedObjects, AContentSlotGetsAPlainContentForUnknownOrForeignTypeNames)
{
  struct Case {
    const char* type;
    const std::type_info& made;
    std::size_t logLines;
  };
  const Case cases[] = {
      {"WindowBmpContent", typeid(TestBmpContent), 0},
      {"WindowEmfContent", typeid(TestEmfContent), 0},
      {"NoSuchContent", typeid(service::WindowContentRMI), 0},
      {"WindowNode", typeid(service::WindowContentRMI), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Host host;
    ASSERT_TRUE(host.joined);
    LogCapture log;
    ASSERT_TRUE(host.send("OnSetContentEvent", inlineObject(c.type)));
    const SmartPtr<service::WindowContentRMI> content = host.desk->content();
    ASSERT_TRUE(content);
    EXPECT_EQ(typeid(*content), c.made);
    EXPECT_EQ(treeLines(log), c.logLines);
  }
}

TEST(WindowTreeReceivedObjects, AReferenceResolvesToTheExistingObjectOfTheSlotsClassOnly)
{
  Host host;
  ASSERT_TRUE(host.joined);
  LogCapture log;
  ASSERT_TRUE(host.send("OnAddChildEvent", reference("WindowNode", host.other->getUrpPath())));
  auto children = host.desk->children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children.front().get(), host.other.get());
  EXPECT_EQ(treeLines(log), 0u);

  // The manager is no node and no content: nothing enters, one line each.
  ASSERT_TRUE(host.send("OnAddChildEvent", reference("WindowNode", host.manager->getUrpPath())));
  ASSERT_TRUE(host.send("OnSetContentEvent", reference("WindowBmpContent", host.manager->getUrpPath())));
  EXPECT_EQ(host.desk->children().size(), 1u);
  EXPECT_FALSE(host.desk->content());
  EXPECT_EQ(treeLines(log), 2u);
}

TEST(WindowTreeReceivedObjects, AReferenceThatWouldCloseACycleChangesNothingAndLogsOnce)
{
  Host host;
  ASSERT_TRUE(host.joined);
  ASSERT_TRUE(host.send("OnAddChildEvent", reference("WindowNode", host.other->getUrpPath())));
  LogCapture log;
  // "other" is desk's child: desk under other, and desk under itself.
  host.peer.inject("<Msg><Cmd ref=\"" + host.other->getUrpPath() + "\" foo=\"OnAddChildEvent\">" +
                       reference("WindowNode", host.desk->getUrpPath()) + "</Cmd></Msg>",
                   host.server->getId());
  ASSERT_TRUE(host.send("OnAddChildEvent", reference("WindowNode", host.desk->getUrpPath())));
  EXPECT_TRUE(host.other->children().empty());
  EXPECT_EQ(host.desk->children().size(), 1u);
  EXPECT_EQ(log.linesWith("its subtree holds the node itself").size(), 2u);
}

}  // namespace
