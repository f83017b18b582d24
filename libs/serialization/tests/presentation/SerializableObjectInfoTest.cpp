#include "presentation/SerializableObjectInfo.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "support/Bytes.h"
#include "support/RemoteObjects.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using sl::RPC_Server;
using sl::SerializableObjectInfo;
using sl::testing::CapturePeer;
using sl::testing::Widget;
using Entry = SmartPtr<SerializableObjectInfo>;

// A widget made while `owner` is the current object, so that it is owned.
SmartPtr<Widget> ownedBy(sl::IExternizable* owner, const std::string& name)
{
  sl::CurrentObjectScope current(owner);
  return SmartPtr<Widget>(new Widget(name));
}

TEST(ObjectInfoTree, AnObjectThatOwnsNothingHasOnlyItsDescription)
{
  SmartPtr<Widget> lone(new Widget(std::string("lone")));
  Entry entry = SerializableObjectInfo::Create(lone.get());
  ASSERT_TRUE(entry->mTypeDescr);
  EXPECT_EQ(entry->mTypeDescr->mName, "lone");
  EXPECT_EQ(entry->mTypeDescr->mType->mXmlName, Widget::getStaticTypeInfo()->mXmlName);
  EXPECT_TRUE(entry->mChilds.empty());
  EXPECT_NE(entry->getInstanceName(), "lone") << "an entry carries a name of its own";
  EXPECT_FALSE(entry->getInstanceName().empty());

  Entry empty = SerializableObjectInfo::Create(nullptr);
  EXPECT_FALSE(empty->mTypeDescr);
  EXPECT_TRUE(empty->mChilds.empty());
}

TEST(ObjectInfoTree, OwnedObjectsNestUnderTheirOwnersEntries)
{
  SmartPtr<Widget> first(new Widget(std::string("first")));
  SmartPtr<Widget> second = ownedBy(first.get(), "second");
  SmartPtr<Widget> third = ownedBy(second.get(), "third");
  ASSERT_EQ(second->getRootObj(), first.get());
  ASSERT_EQ(third->getRootObj(), second.get());

  Entry entry = SerializableObjectInfo::Create(first.get());
  ASSERT_EQ(entry->mChilds.size(), 1u);
  const Entry& inner = entry->mChilds.at("second");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->mTypeDescr->mName, "second");
  ASSERT_EQ(inner->mChilds.size(), 1u);
  const Entry& innermost = inner->mChilds.at("third");
  EXPECT_TRUE(innermost->mChilds.empty());
  EXPECT_EQ(inner->getRootObj(), entry.get());
  EXPECT_EQ(innermost->getRootObj(), inner.get());
  EXPECT_EQ(entry->getRootObj(), nullptr);
}

// An entry on a server with a capturing peer as its subscriber.
struct SubscribedEntry : ::testing::Test {
  CapturePeer peer;
  RPC_Server* server = RPC_Server::Create("tree", false, false, false, SmartPtr<sl::TypeRepository>(),
                                          sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
  Entry root{new SerializableObjectInfo()};
  Entry a{new SerializableObjectInfo()};
  Entry b{new SerializableObjectInfo()};
  Entry c{new SerializableObjectInfo()};

  void SetUp() override
  {
    ASSERT_TRUE(sl::testing::join(*server, peer));
    ASSERT_TRUE(server->assignObject(root.get()));
    root->mSubscribers.Set(peer.getId(), sl::SUBSCRIBERS);
    root->mChilds = {{"a", a}, {"b", b}};
    peer.clear();
  }
  void TearDown() override
  {
    root->Clear();
    root.reset();
    RPC_Server::Destroy(server);
  }
  std::map<std::string, SerializableObjectInfo*> children() const
  {
    std::map<std::string, SerializableObjectInfo*> out;
    for (const auto& [key, child] : root->mChilds) out[key] = child.get();
    return out;
  }
  std::vector<std::string> sent() const
  {
    std::vector<std::string> methods;
    for (const auto& p : peer.packages()) {
      const auto at = p.xml.find("foo=\"");
      if (at != std::string::npos) methods.push_back(p.xml.substr(at + 5, p.xml.find('"', at + 5) - at - 5));
    }
    return methods;
  }
};

TEST_F(SubscribedEntry, ChangesOfTheChildListAndWhatIsForwarded)
{
  struct Case {
    const char* what;
    std::function<void(SubscribedEntry&)> act;
    std::function<std::map<std::string, SerializableObjectInfo*>(SubscribedEntry&)> expected;
    std::vector<std::string> forwarded;
  };
  const std::vector<Case> cases = {
      {"add a new key", [](SubscribedEntry& f) { f.root->AddInstance("c", f.c); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}, {"c", f.c.get()}}; },
       {"AddInstance"}},
      {"add an existing key keeps the old child", [](SubscribedEntry& f) { f.root->AddInstance("a", f.c); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}}; },
       {"AddInstance"}},
      {"rename to a free key", [](SubscribedEntry& f) { f.root->RenameInstance("a", "z"); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"b", f.b.get()}, {"z", f.a.get()}}; },
       {"RenameInstance"}},
      {"rename onto an existing key replaces it", [](SubscribedEntry& f) { f.root->RenameInstance("a", "b"); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"b", f.a.get()}}; },
       {"RenameInstance"}},
      {"rename of an absent key", [](SubscribedEntry& f) { f.root->RenameInstance("nobody", "b"); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}}; },
       {"RenameInstance"}},
      {"rename onto itself", [](SubscribedEntry& f) { f.root->RenameInstance("a", "a"); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}}; },
       {"RenameInstance"}},
      {"remove", [](SubscribedEntry& f) { f.root->RemoveInstance("a"); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"b", f.b.get()}}; },
       {"RemoveInstance"}},
      {"remove an absent key", [](SubscribedEntry& f) { f.root->RemoveInstance("nobody"); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}}; },
       {"RemoveInstance"}},
      {"statistics", [](SubscribedEntry& f) { f.root->UpdateFooStatistik({{"x", {1, 2}}}); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}}; }, {}},
      {"xml content", [](SubscribedEntry& f) { f.root->UpdateXmlContent("<x/>"); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}}; }, {}},
      {"a walk of the tree", [](SubscribedEntry& f) { f.root->SendUpdate(); },
       [](SubscribedEntry& f) { return decltype(f.children()){{"a", f.a.get()}, {"b", f.b.get()}}; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root->mChilds = {{"a", a}, {"b", b}};
    peer.clear();
    c.act(*this);
    EXPECT_EQ(children(), c.expected(*this));
    EXPECT_TRUE(root->mFooStatistic.empty());
    EXPECT_EQ(sent(), c.forwarded);
  }
}

TEST_F(SubscribedEntry, ForwardedCallsCarryTheirArguments)
{
  root->RenameInstance("a", "z");
  const auto packages = peer.with("RenameInstance");
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_NE(packages[0].xml.find("val=\"a\""), std::string::npos) << packages[0].xml;
  EXPECT_NE(packages[0].xml.find("val=\"z\""), std::string::npos) << packages[0].xml;
  EXPECT_NE(packages[0].xml.find("ref=\"tree/" + root->getInstanceName() + "\""), std::string::npos)
      << packages[0].xml;
}

TEST(ObjectInfoTree, FindPrefersDirectChildrenThenSmallerKeys)
{
  auto make = [](std::map<std::string, Entry> children) {
    Entry e(new SerializableObjectInfo());
    e->mChilds = std::move(children);
    return e;
  };
  Entry deepUnderA = make({});
  Entry underB = make({});
  Entry direct = make({});
  Entry a = make({{"m", make({{"x", deepUnderA}})}});
  Entry b = make({{"x", underB}});
  Entry withDirect = make({{"a", a}, {"b", b}, {"x", direct}});
  Entry withoutDirect = make({{"a", a}, {"b", b}});
  EXPECT_EQ(withDirect->Find("x").get(), direct.get());
  EXPECT_EQ(withoutDirect->Find("x").get(), deepUnderA.get());
  EXPECT_EQ(withoutDirect->Find("m").get(), a->mChilds.at("m").get());
  EXPECT_FALSE(withoutDirect->Find("nobody"));
}

TEST(ObjectInfoTree, ClearKeepsTheEntrysNameAndDropsEverythingElse)
{
  SmartPtr<Widget> object(new Widget(std::string("obj")));
  SmartPtr<Widget> owned = ownedBy(object.get(), "owned");
  Entry entry = SerializableObjectInfo::Create(object.get());
  entry->mFooStatistic["x"] = {1};
  const std::string name = entry->getInstanceName();
  entry->Clear();
  EXPECT_TRUE(entry->mChilds.empty());
  EXPECT_TRUE(entry->mFooStatistic.empty());
  EXPECT_FALSE(entry->mTypeDescr);
  EXPECT_EQ(entry->getInstanceName(), name);
}

TEST(ObjectInfoTree, AnEntryTravelsWithItsDescriptionAndChildren)
{
  SmartPtr<Widget> object(new Widget(std::string("obj")));
  SmartPtr<Widget> owned = ownedBy(object.get(), "owned");
  Entry entry = SerializableObjectInfo::Create(object.get());
  SmartPtr<sl::SerialScatterGather> state = sl::asUrpXml(entry);
  const std::string xml = sl::testing::bytesOf(state->mXml);
  EXPECT_NE(xml.find("sl:dict[xs:string,SerializableObjectInfo]"), std::string::npos) << xml;

  SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
  repository->SetType(SerializableObjectInfo::getStaticTypeInfo());
  Entry back;
  sl::asNative(back, state->mXml, state->mBinary, repository);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->mTypeDescr);
  EXPECT_EQ(back->mTypeDescr->mName, "obj");
  ASSERT_TRUE(back->mTypeDescr->mType);
  EXPECT_EQ(back->mTypeDescr->mType->mXmlName, Widget::getStaticTypeInfo()->mXmlName);
  ASSERT_EQ(back->mChilds.size(), 1u);
  const Entry& child = back->mChilds.at("owned");
  ASSERT_TRUE(child && child->mTypeDescr);
  EXPECT_EQ(child->mTypeDescr->mName, "owned");
  EXPECT_TRUE(back->mFooStatistic.empty());
}

// A peer's entry whose child carries the entry's own name: the child is
// read as a child, and never into the entry that is still being read.
TEST(ObjectInfoTree, AReceivedChildNamedLikeItsParentStaysAChild)
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(std::vector<const sl::TypeInfo*>{
      SerializableObjectInfo::getStaticTypeInfo(), sl::SerializableTypeInfo::getStaticTypeInfo(),
      sl::SerializablePropertyInfo::getStaticTypeInfo()});
  RPC_Server::Holder server("srv", types, false, false, sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
  CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*server.get(), peer));
  Entry tree(new SerializableObjectInfo());
  tree->setUrpPath("tree");
  ASSERT_TRUE(server->assignObject(tree.get()));
  const std::string leaf = "<Val type=\"SerializableObjectInfo\" isComplex=\"true\"><Val type=\"xs:string\" val=\"e1\"/>"
                           "<Val type=\"SerializablePropertyInfo\" isComplex=\"true\" isRef=\"true\" val=\"NULL\"/>"
                           "<Val type=\"sl:dict[xs:string,SerializableObjectInfo]\" arraySize=\"0\" isComplex=\"true\"/>"
                           "<Val type=\"sl:dict[xs:string,sl:array[xs:int]]\" arraySize=\"0\" isComplex=\"true\"/></Val>";
  peer.inject("<Msg><Cmd ref=\"srv/tree\" foo=\"AddInstance\"><Val type=\"xs:string\" val=\"extra\"/>"
              "<Val type=\"SerializableObjectInfo\" isComplex=\"true\"><Val type=\"xs:string\" val=\"e1\"/>"
              "<Val type=\"SerializablePropertyInfo\" isComplex=\"true\" isRef=\"true\" val=\"NULL\"/>"
              "<Val type=\"sl:dict[xs:string,SerializableObjectInfo]\" arraySize=\"1\" isComplex=\"true\">"
              "<Val type=\"xs:string\" val=\"kid\"/>" + leaf + "</Val>"
              "<Val type=\"sl:dict[xs:string,sl:array[xs:int]]\" arraySize=\"0\" isComplex=\"true\"/></Val></Cmd></Msg>",
              server->getId());
  ASSERT_EQ(tree->mChilds.count("extra"), 1u);
  const Entry& added = tree->mChilds.at("extra");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->mChilds.size(), 1u);
  const Entry& kid = added->mChilds.begin()->second;
  EXPECT_EQ(added->mChilds.begin()->first, "kid");
  ASSERT_TRUE(kid);
  EXPECT_NE(kid.get(), added.get());
  EXPECT_TRUE(kid->mChilds.empty());
  tree->Clear();
  server->removeObject(tree.get());
}

TEST(ObjectInfoTree, RecordNamesEventsAndConstantsThatNeverTravel)
{
  const sl::TypeInfo* record = SerializableObjectInfo::getStaticTypeInfo();
  EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationLine), "126");
  EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 2);
  std::vector<std::string> methods;
  for (const sl::MethodInfo* m : record->mMethods) {
    methods.push_back(m->mName);
    EXPECT_EQ(m->mAttributes, sl::METHOD_EVENT) << m->mName;
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"AddInstance", "RenameInstance", "RemoveInstance",
                                               "UpdateFooStatistik", "UpdateXmlContent"}));
  std::vector<std::string> properties;
  for (const sl::PropertyInfo* p : record->mProperties) properties.push_back(p->mName);
  EXPECT_EQ(properties, (std::vector<std::string>{"cInCalls", "cInXmlSize", "cInBinarySize", "cOutCalls",
                                                  "cOutXmlSize", "cOutBinarySize", "mTypeDescr", "mChilds",
                                                  "mFooStatistic"}));
  for (std::size_t i = 0; i < 6; ++i) {
    const sl::PropertyInfo* constant = record->mProperties[i];
    EXPECT_EQ(constant->mType->mTypeTraits & 768u, 768u) << constant->mName;
    EXPECT_EQ(constant->mType->mXmlName, "xs:int");
    EXPECT_EQ(*reinterpret_cast<const unsigned*>(constant->mOffset), i) << constant->mName;
  }
}

}  // namespace
