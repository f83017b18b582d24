// Weak references: what they carry, whether one names an object, how a
// server resolves one to a path of its own, and a proxy subscribed through
// one across a root server.
#include "presentation/WeakReferenceData.h"

#include "presentation/CallStack.h"
#include "presentation/NameResolution.h"
#include "presentation/PropertyInfo.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/MeterBench.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sl::NameResolution;
using sl::RPC_Server;
using sl::presentation::WeakReferenceData;
using sl::testing::CapturePeer;
using sl::testing::eventually;
using sl::testing::MeterProxy;
using sl::testing::MeterServer;
using S = sl::IExternizable::SubscribtionState;

using sl::testing::MeterBench;

SmartPtr<WeakReferenceData> reference(const std::string& path, const std::string& type = "Meter")
{
  SmartPtr<WeakReferenceData> made(new WeakReferenceData());
  made->mResourcePath = path;
  made->mType = type;
  return made;
}

// A neighbour of `server` registered as `name`, with root routes behind it.
void neighbour(MeterBench& server, CapturePeer& peer, const std::string& name,
               const std::vector<std::pair<std::string, bool>>& routes)
{
  ASSERT_TRUE(server.add(peer));
  server.registerAs(peer, name, routes);
}

TEST(WeakReference, ADataRecordWrittenInFull)
{
  const sl::TypeInfo* record = WeakReferenceData::getStaticTypeInfo();
  EXPECT_STREQ(record->GetXmlName_c_str(), "WeakReference");
  EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), sl::IS_DATA);
  ASSERT_EQ(record->mProperties.size(), 2u);
  EXPECT_EQ(record->mProperties[0]->mName, "mResourcePath");
  EXPECT_EQ(record->mProperties[1]->mName, "mType");
  EXPECT_TRUE(record->mMethods.empty());
}

TEST(WeakReference, CreatedOnARootServerAndTestedAgainstItsObject)
{
  MeterBench root("R", true);
  SmartPtr<MeterServer> meter(new MeterServer(std::string("obj")));
  root->assignObject(meter.get());
  const SmartPtr<WeakReferenceData> one = meter->createWeakReference();
  const SmartPtr<WeakReferenceData> two = meter->createWeakReference();
  EXPECT_EQ(one->mResourcePath, "R/obj");
  EXPECT_EQ(one->mType, "Meter");
  EXPECT_EQ(two->mResourcePath, one->mResourcePath);
  EXPECT_NE(one->getInstanceName(), two->getInstanceName());

  struct Case {
    const char* path;
    const char* type;
    bool myself;
  };
  for (const Case& c : {Case{"R/obj", "Meter", true}, Case{"X/R/obj", "Meter", true}, Case{"R/obj", "Widget", false},
                        Case{"xR/obj", "Meter", false}, Case{"obj", "Meter", false}, Case{"R/other", "Meter", false}})
    EXPECT_EQ(meter->isMyself(reference(c.path, c.type)), c.myself) << c.path << " " << c.type;
  EXPECT_TRUE(meter->isMyself(SmartPtr<WeakReferenceData>()));
}

TEST(WeakReference, ResolvedAtAnOrdinaryServer)
{
  MeterBench b("B");
  CapturePeer a(sl::CB_TRANSPORT_CHANNEL, "a");
  CapturePeer y(sl::CB_TRANSPORT_CHANNEL, "y");
  neighbour(b, a, "A/", {{"R/", true}});
  neighbour(b, y, "Y/", {{"xQ/", true}});
  NameResolution& naming = *b->getNameResolution();
  ASSERT_EQ(naming.getChannelDescr(a.getId())->mRootPath, "A/R/");
  struct Case {
    const char* path;
    const char* resolved;
    sl::BehaviourTraitsConstants behaviour;
  };
  const Case cases[] = {
      {"R/B/obj", "obj", sl::IS_SERVER},
      {"R/B/D/obj", "D/obj", sl::IS_CLIENT},
      {"obj", "obj", sl::IS_SERVER},
      {"R/X/obj", "A/R/X/obj", sl::IS_CLIENT},
      {"A/obj", "A/obj", sl::IS_CLIENT},
      // Whole segments only: "xB/" is not this server, "Q/" not "xQ/".
      {"R/xB/obj", "A/R/xB/obj", sl::IS_CLIENT},
      {"Q/X/obj", "obj", sl::IS_UNKNOWN},
      {"T/obj", "obj", sl::IS_UNKNOWN},
  };
  for (const Case& c : cases) {
    sl::BehaviourTraitsConstants behaviour = sl::IS_UNINITIALIZED;
    EXPECT_EQ(naming.ResolveWeakReference(&behaviour, reference(c.path)), c.resolved) << c.path;
    EXPECT_EQ(behaviour, c.behaviour) << c.path;
  }
  sl::BehaviourTraitsConstants behaviour = sl::IS_UNINITIALIZED;
  EXPECT_EQ(naming.ResolveWeakReference(&behaviour, SmartPtr<WeakReferenceData>()), "");
  EXPECT_EQ(behaviour, sl::IS_UNKNOWN);
  EXPECT_EQ(naming.FindRootNode("R/"), "A/R/");
  EXPECT_EQ(naming.FindRootNode("Q/"), "");
  EXPECT_EQ(naming.FindRootNode("xQ/"), "Y/xQ/");
}

TEST(WeakReference, AtARootServerThePathBehindItsName)
{
  MeterBench r("R", true);
  sl::BehaviourTraitsConstants behaviour = sl::IS_UNINITIALIZED;
  EXPECT_EQ(r->getNameResolution()->ResolveWeakReference(&behaviour, reference("R/B/obj")), "B/obj");
  EXPECT_EQ(behaviour, sl::IS_CLIENT);
}

TEST(WeakReference, AnUnresolvableReferenceChangesNothing)
{
  SmartPtr<MeterProxy> alone(new MeterProxy(std::string("p")));
  EXPECT_EQ(alone->subscribe(reference("R/B/obj"), sl::LifeCycleCfg()), hx::sl_ServerNotFound);
  MeterBench a("A");
  SmartPtr<MeterProxy> proxy(new MeterProxy(std::string("p")));
  a->assignObject(proxy.get());
  EXPECT_EQ(proxy->subscribe(reference("R/B/obj"), sl::LifeCycleCfg()), hx::sl_CannotResolveRoute);
  EXPECT_EQ(proxy->getUrpPath(), "p");
  EXPECT_EQ(proxy->getSubscribtionState(), S::UNSUBSCRIBED);
  hx::smart_ptr::HoldAlive hold;
  EXPECT_EQ(a->createRawPtr(hold, SmartPtr<WeakReferenceData>(), sl::LifeCycleCfg()).first, hx::sl_ValueMissing);
}

TEST(WeakReference, AProxySubscribedThroughTheRootFollowsTheHome)
{
  MeterBench r("R", true);
  MeterBench a("A");
  MeterBench b("B");
  ASSERT_TRUE(sl::testing::join(*a.server, *r.server));
  ASSERT_TRUE(sl::testing::join(*b.server, *r.server));
  ASSERT_TRUE(eventually([&] {
    return a->getRootRpcServerNetworkAddress() == "R/" && b->getRootRpcServerNetworkAddress() == "R/";
  }));
  SmartPtr<MeterServer> home(new MeterServer(std::string("meter")));
  home->setWorkBehaviour(sl::IS_SERVER);
  home->mLevel = 9;
  b->assignObject(home.get());
  const SmartPtr<WeakReferenceData> named = home->createWeakReference();
  EXPECT_EQ(named->mResourcePath, "R/B/meter");

  SmartPtr<MeterProxy> proxy(new MeterProxy(std::string("p")));
  a->assignObject(proxy.get());
  ASSERT_EQ(proxy->subscribe(named, sl::LifeCycleCfg()), hx::NoError);
  EXPECT_EQ(proxy->getUrpPath(), "R/B/meter");
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  EXPECT_EQ(proxy->mLevel, 9);
  hx::smart_ptr::HoldAlive hold;
  sl::IExternizable* relay = r->getIExternizableInstance(hold, "B/meter");
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->getWorkBehaviour(), sl::IS_PROXY);
  home->announce(10);
  EXPECT_EQ(proxy->mSeen, 10);
  EXPECT_TRUE(a->hasObject(named));
  // The home goes: the loss travels down the chain with its reason.
  home.reset();
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  EXPECT_EQ(proxy->getSubscribtionError(), hx::sl_DeleteObjectHome);
}

}  // namespace
