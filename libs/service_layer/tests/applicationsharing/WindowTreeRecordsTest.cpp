// The type records of the window tree: the layer chains and their records,
// the local window-manager interface's record, the event tables, the type
// list and how the type registry files and creates the records.
#include "WindowTreeTesting.h"

#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowManager.h"
#include "mem/MemoryAtomList.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service;
using service::testing::TestBmpContent;
using service::testing::TestEmfContent;
using service::testing::TestManager;
using service::testing::TestNode;
using service::testing::TreeTestStore;

using service::testing::bitsOf;

void expectVersion(const sl::TypeInfo* record, const char* nameText)
{
  ASSERT_NE(record->mClassVersion, nullptr);
  const sl::ClassVersion expected(sl::ClassVersion::Type(64), nameText, "Revision: 1.29 $", "Revision: 1.29 $");
  EXPECT_EQ(record->mClassVersion->mType, expected.mType);
  EXPECT_EQ(record->mClassVersion->mClassId, expected.mClassId) << "name text " << nameText;
  EXPECT_EQ(record->mClassVersion->GetVersion(), expected.GetVersion());
  EXPECT_EQ(record->mClassVersion->GetCompatibleVersion(), expected.GetCompatibleVersion());
  EXPECT_EQ(expected.GetVersion().rfind("1.29", 0), 0u) << expected.GetVersion();
}

// A store of its own, so that its records are built by the racing threads.
struct RaceStore : service::testing::TreeStoreOf<RaceStore> {};

TEST(WindowTreeRecords, TheManagersTopRecordBuildsItsChainOnceAlsoWithThreadsRacing)
{
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<const sl::TypeInfo*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      seen[i] = RaceStore::WindowManagerType::getStaticTypeInfo();
    });
  for (std::thread& t : threads) t.join();
  const sl::TypeInfo* top = seen.front();
  for (const sl::TypeInfo* record : seen) EXPECT_EQ(record, top);
  EXPECT_EQ(RaceStore::WindowManagerType::getStaticTypeInfo(), top);

  const sl::TypeInfo* rmi = WindowManagerRMI<RaceStore>::getStaticTypeInfo();
  ASSERT_EQ(top->mBaseClass, rmi);
  ASSERT_EQ(rmi->mBaseClass, LocalWindowManagerInterface::getStaticTypeInfo());
  EXPECT_EQ(rmi->mBaseClass->mBaseClass, sl::IExternizable::getStaticTypeInfo());
  // Each record built once: no entry twice, each base linked once.
  EXPECT_EQ(rmi->mMethods.size(), 7u);
  EXPECT_EQ(rmi->mProperties.size(), 2u);
  EXPECT_EQ(LocalWindowManagerInterface::getStaticTypeInfo()->mMethods.size(), 1u);
  EXPECT_EQ(rmi->mDerivedClasses.size(), 1u);
  for (const sl::TypeInfo* r = top; r->mBaseClass != nullptr; r = r->mBaseClass) EXPECT_EQ(r->mBaseOffset, 0u);
}

TEST(WindowTreeRecords, LayerRecordsCarryTheirNamesBitsVersionsAndDeclarations)
{
  struct Row {
    const char* layer;
    const sl::TypeInfo* record;
    const sl::TypeInfo* parent;
    const char* xmlName;
    long bits;
    const char* versionText;
    const char* header;
  };
  // The test's top layers add the server, relay and client bits (62).
  const Row rows[] = {
      {"manager interface", WindowManagerRMI<TreeTestStore>::getStaticTypeInfo(),
       LocalWindowManagerInterface::getStaticTypeInfo(), "WindowManager", 6, "WindowManagerRMI", "WindowManagerRMI"},
      {"manager top", TestManager::getStaticTypeInfo(), WindowManagerRMI<TreeTestStore>::getStaticTypeInfo(),
       "WindowManager", 62, "ThisType", nullptr},
      {"node interface", WindowNodeRMI<TreeTestStore>::getStaticTypeInfo(), sl::IExternizable::getStaticTypeInfo(),
       "WindowNode", 6, "ThisType", "WindowNodeRMI"},
      {"node top", TestNode::getStaticTypeInfo(), WindowNodeRMI<TreeTestStore>::getStaticTypeInfo(), "WindowNode", 62,
       "ThisType", nullptr},
      {"local interface", LocalWindowManagerInterface::getStaticTypeInfo(), sl::IExternizable::getStaticTypeInfo(),
       "LocalWindowManagerInterface", 2, "LocalWindowManagerInterface", "LocalWindowManagerInterface"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layer);
    EXPECT_EQ(row.record->mBaseClass, row.parent);
    EXPECT_EQ(row.record->mBaseOffset, 0u);
    EXPECT_STREQ(row.record->GetXmlName_c_str(), row.xmlName);
    EXPECT_EQ(bitsOf(row.record), row.bits);
    expectVersion(row.record, row.versionText);
    if (row.header != nullptr) {
      EXPECT_EQ(row.record->GetAnnotation(sl::TypeInfo::cDeclarationPath),
                std::string("libs/service_layer/src/applicationsharing/") + row.header);
      EXPECT_FALSE(row.record->GetAnnotation(sl::TypeInfo::cDeclarationLine).empty());
    }
  }
  // The class name comes from the compiler's spelling of the class.
  EXPECT_NE(std::string(WindowNodeRMI<TreeTestStore>::getStaticTypeInfo()->GetTypeName_c_str()).find("WindowNodeRMI"),
            std::string::npos);

}

// The program's chains, from the recording layer down to the remote
// interface: the class id a peer compares (the CRC-16 of the version name,
// the first two bytes of the version record on the wire) and the header
// each layer is declared in, below the source tree whatever folder it was
// built in.
TEST(WindowTreeRecords, TheProgramsLayersCarryTheirClassIdsAndHeadersBelowTheSourceTree)
{
  struct Layer {
    const char* header;
    const char* versionName;
    unsigned short classId;
  };
  const std::vector<const sl::TypeInfo*>& list = WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo();
  ASSERT_EQ(list.size(), 6u);
  const struct {
    const char* chain;
    const sl::TypeInfo* top;
    std::vector<Layer> layers;
  } chains[] = {
      {"manager",
       list[0],
       {{"WindowManagerRecording", "ThisType", 3450},
        {"WindowManagerPainting", "ThisType", 3450},
        {"WindowManagerProxy", "ThisType", 3450},
        {"WindowManagerRMI", "WindowManagerRMI", 19097}}},
      {"node",
       list[3],
       {{"WindowNodeRecording", "ThisType", 3450},
        {"WindowNodePainting", "ThisType", 3450},
        {"WindowNodeProxy", "ThisType", 3450},
        {"WindowNodeRMI", "ThisType", 3450}}},
  };
  for (const auto& chain : chains) {
    const sl::TypeInfo* record = chain.top;
    for (const Layer& layer : chain.layers) {
      SCOPED_TRACE(std::string(chain.chain) + " " + layer.header);
      ASSERT_NE(record, nullptr);
      expectVersion(record, layer.versionName);
      EXPECT_EQ(record->mClassVersion->mClassId, layer.classId);
      hx::mem::MemoryAtomList wire;
      record->mClassVersion->serialize(wire);
      ASSERT_EQ(wire.size(), 18u);
      unsigned short sent = 0;
      wire.pop_front(&sent, sizeof sent);
      EXPECT_EQ(sent, layer.classId);
      EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationPath),
                std::string("libs/service_layer/src/applicationsharing/") + layer.header);
      EXPECT_FALSE(record->GetAnnotation(sl::TypeInfo::cDeclarationLine).empty());
      record = record->mBaseClass;
    }
  }
}

// The contents' top layers: each adds its own bit to its painting layer's
// under the override of its role, and peers know it by its content's name.
TEST(WindowTreeRecords, ContentTopRecordsAddTheirOwnBitUnderTheirContentsName)
{
  struct Row {
    const sl::TypeInfo* record;
    const sl::TypeInfo* painting;
    const char* layerClass;
    const char* xmlOverride;
    const char* xmlName;
    long ownBit;
  };
  const Row rows[] = {
      {TestEmfContent::getStaticTypeInfo(),
       WindowEmfContentPainting<WindowEmfContentProxy<TreeTestStore>>::getStaticTypeInfo(),
       "WindowEmfContentRecording", "WindowEmfContentClient", "WindowEmfContent", sl::IS_CLIENT},
      // A server layer, unlike the metafile content's client layer.
      {TestBmpContent::getStaticTypeInfo(),
       WindowBmpContentPainting<WindowBmpContentProxy<TreeTestStore>>::getStaticTypeInfo(),
       "WindowBmpContentRecording", "WindowBmpContentServer", "WindowBmpContent", sl::IS_SERVER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.xmlName);
    EXPECT_EQ(row.record->mBaseClass, row.painting);
    EXPECT_EQ(row.record->mBaseOffset, 0u);
    EXPECT_EQ(row.record->GetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName), row.xmlOverride);
    EXPECT_STREQ(row.record->GetXmlName_c_str(), row.xmlName);
    EXPECT_EQ(bitsOf(row.record) & row.ownBit, row.ownBit);
    EXPECT_EQ(bitsOf(row.record), bitsOf(row.painting) | row.ownBit);
    expectVersion(row.record, "ThisType");
    // The class name comes from the compiler's spelling of the class: it
    // starts with the layer (no leading sigil) and names the store.
    const std::string className = row.record->GetTypeName_c_str();
    EXPECT_EQ(className.rfind(row.layerClass, 0), 0u) << className;
    EXPECT_NE(className.find("TreeTestStore"), std::string::npos) << className;
  }
  EXPECT_EQ(bitsOf(TestEmfContent::getStaticTypeInfo()) & sl::IS_SERVER, 0);
}

// The stores' content classes carry the role bits of exactly the layers
// their store stacks.
TEST(WindowTreeRecords, EachStoresContentClassesCarryTheBitsOfTheirLayers)
{
  struct Row {
    const char* store;
    const sl::TypeInfo* record;
    const char* xmlName;
    long present;
    long absent;
  };
  const Row rows[] = {
      {"relay", WindowTypeStore4Proxy::WindowEmfContentType::getStaticTypeInfo(), "WindowEmfContent", sl::IS_PROXY,
       sl::IS_CLIENT | sl::IS_SERVER},
      {"relay", WindowTypeStore4Proxy::WindowBmpContentType::getStaticTypeInfo(), "WindowBmpContent", sl::IS_PROXY,
       sl::IS_CLIENT | sl::IS_SERVER},
      {"painting", WindowTypeStore4Proxy_w_Paint::WindowEmfContentType::getStaticTypeInfo(), "WindowEmfContent",
       sl::IS_PROXY | sl::IS_CLIENT, sl::IS_SERVER},
      {"painting", WindowTypeStore4Proxy_w_Paint::WindowBmpContentType::getStaticTypeInfo(), "WindowBmpContent",
       sl::IS_PROXY | sl::IS_CLIENT, sl::IS_SERVER},
      {"recording", WindowTypeStore4Proxy_w_Recording::WindowEmfContentType::getStaticTypeInfo(),
       "WindowEmfContent", sl::IS_PROXY | sl::IS_CLIENT, sl::IS_SERVER},
      {"painting and recording",
       WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowEmfContentType::getStaticTypeInfo(), "WindowEmfContent",
       sl::IS_PROXY | sl::IS_CLIENT, sl::IS_SERVER},
      {"painting and recording",
       WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowBmpContentType::getStaticTypeInfo(), "WindowBmpContent",
       sl::IS_PROXY | sl::IS_CLIENT | sl::IS_SERVER, 0},
  };
  std::set<const sl::TypeInfo*> records;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.store) + " " + row.xmlName);
    records.insert(row.record);
    EXPECT_STREQ(row.record->GetXmlName_c_str(), row.xmlName);
    EXPECT_EQ(bitsOf(row.record) & row.present, row.present);
    EXPECT_EQ(bitsOf(row.record) & row.absent, 0);
    ASSERT_NE(row.record->mCreator, nullptr);
    SmartPtr<sl::ISerializable> made(row.record->mCreator("content", sl::IS_PROXY, false, 0, 0));
    ASSERT_TRUE(made);
    auto* object = dynamic_cast<sl::IExternizable*>(made.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->initTypeInfo(), row.record);
  }
  EXPECT_EQ(records.size(), std::size(rows));
}

TEST(WindowTreeRecords, TheLocalInterfaceHasOnePrivateMethodAndIsNeverMadeByName)
{
  const sl::TypeInfo* record = LocalWindowManagerInterface::getStaticTypeInfo();
  EXPECT_EQ(record->GetAnnotation(sl::TypeInfo::cDeclarationLine), "430");
  ASSERT_EQ(record->mMethods.size(), 1u);
  const sl::MethodInfo* method = record->mMethods.front();
  EXPECT_EQ(method->mName, "getLocalWindowManagerInterface");
  EXPECT_EQ(method->mAttributes, sl::METHOD_PRIVATE);
  EXPECT_EQ(method->mTransportProperties->priority(), 0);
  ASSERT_NE(record->mCreator, nullptr);
  EXPECT_EQ(record->mCreator("x", sl::IS_CLIENT, false, 0, 0), nullptr);

  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(record);
  EXPECT_EQ(types->Create("LocalWindowManagerInterface", sl::BehaviourTraitsConstants(0), "x", false,
                          sl::LifeCycleCfg()),
            nullptr);
}

struct Entry {
  const char* name;
  int flags;
  int priority;
};

void expectTable(const sl::TypeInfo* record, const std::vector<Entry>& table)
{
  ASSERT_EQ(record->mMethods.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const sl::MethodInfo* method = record->mMethods[i];
    EXPECT_EQ(method->mName, table[i].name);
    EXPECT_EQ(method->mAttributes, table[i].flags);
    EXPECT_EQ(method->mTransportProperties->priority(), table[i].priority);
    EXPECT_EQ(record->GetMethod(table[i].name), method);
  }
}

TEST(WindowTreeRecords, EventTablesNameTheWireMethodsWithTheirFlagsAndPriorities)
{
  expectTable(WindowManagerRMI<TreeTestStore>::getStaticTypeInfo(),
              {{"OnSelectDesktopEvent", 1, 1},
               {"OnAddDesktopEvent", 1, 1},
               {"OnRemoveDesktopEvent", 1, 5},
               {"OnLockOutputEvent", 1, 1},
               {"onChangeResolutionEvent", 1, 1},
               {"onChangeViewRegion", 1, 1},
               {"getRecordingStreamSourceLCI", 16, 0}});
  expectTable(WindowNodeRMI<TreeTestStore>::getStaticTypeInfo(),
              {{"OnSetShowStateEvent", 1, 1},
               {"OnMoveEvent", 1, 1},
               {"OnSetColorFilterEvent", 1, 1},
               {"OnSetSystemWindowStateEvent", 1, 1},
               {"OnSetRegionEvent", 1, 1},
               {"OnSetFillColorEvent", 1, 1},
               {"OnSetZOrderEvent", 1, 1},
               {"OnAddChildEvent", 1, 1},
               {"OnAddChildsEvent", 1, 1},
               {"OnRemoveChildEvent", 1, 5},
               {"OnClearChildsEvent", 1, 5},
               {"OnSetContentEvent", 1, 5},
               {"OnClearContentEvent", 1, 5}});
  const sl::TypeInfo* node = WindowNodeRMI<TreeTestStore>::getStaticTypeInfo();
  ASSERT_EQ(node->mProperties.size(), 5u);
  EXPECT_EQ(node->mProperties[0]->mName, "m_properties");
  const char* constants[] = {"NOT_INITIALIZED", "SHOW_CONTENT", "SHOW_SHAPE", "HIDDEN"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(node->mProperties[i + 1]->mName, constants[i]);
    EXPECT_STREQ(node->mProperties[i + 1]->mType->GetXmlName_c_str(), "xs:int");
  }
  const sl::TypeInfo* manager = WindowManagerRMI<TreeTestStore>::getStaticTypeInfo();
  ASSERT_EQ(manager->mProperties.size(), 2u);
  EXPECT_EQ(manager->mProperties[0]->mName, "mPhysicallyMonitors");
  EXPECT_STREQ(manager->mProperties[0]->mType->GetXmlName_c_str(), "sl:array[sl:Rect]");
  EXPECT_EQ(manager->mProperties[1]->mName, "mViewRegion");
  EXPECT_STREQ(manager->mProperties[1]->mType->GetXmlName_c_str(), "sl:Region");
}

TEST(WindowTreeRecords, TheTypeListHoldsTheSixRecordsInOrderOnce)
{
  const auto& list = GetWindowManagerStaticTypeInfo<TreeTestStore>();
  const std::vector<const sl::TypeInfo*> expected{TestManager::getStaticTypeInfo(),
                                                  TestEmfContent::getStaticTypeInfo(),
                                                  TestBmpContent::getStaticTypeInfo(),
                                                  TestNode::getStaticTypeInfo(),
                                                  WindowProperties::getStaticTypeInfo(),
                                                  applicationsharing::ColorFilterUrpAdapter::getStaticTypeInfo()};
  EXPECT_EQ(list, expected);
  EXPECT_EQ(&GetWindowManagerStaticTypeInfo<TreeTestStore>(), &list);
}

TEST(WindowTreeRecords, RegistrationWithMask48FilesNameAndBothRoleBitsOnce)
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  const auto mask = static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT);
  types->SetType(GetWindowManagerStaticTypeInfo<TreeTestStore>(), mask);
  types->SetType(GetWindowManagerStaticTypeInfo<TreeTestStore>(), mask);

  for (const char* name : {"WindowManager", "WindowNode", "WindowEmfContent", "WindowBmpContent"}) {
    SCOPED_TRACE(name);
    std::set<int> bits;
    for (const auto& entry : *types)
      if (entry.first.first == name) bits.insert(static_cast<int>(entry.first.second));
    EXPECT_EQ(bits, (std::set<int>{0, 16, 32}));
    for (int bit : {0, 16, 32})
      EXPECT_EQ(types->count({name, static_cast<sl::BehaviourTraitsConstants>(bit)}), 1u) << bit;
  }
  EXPECT_EQ(types->GetType("WindowManager", mask), TestManager::getStaticTypeInfo());

  SmartPtr<sl::ISerializable> made(types->Create("WindowManager", mask, "urpWndMngr", false, sl::LifeCycleCfg()));
  ASSERT_TRUE(made);
  auto* manager = dynamic_cast<TestManager*>(made.get());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->getInstanceName(), "urpWndMngr");
  EXPECT_EQ(types->Create("WindowManager", sl::IS_INTERFACE, "urpWndMngr", false, sl::LifeCycleCfg()), nullptr);
}

}  // namespace
