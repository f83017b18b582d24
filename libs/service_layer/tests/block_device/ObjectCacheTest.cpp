// The stream object cache: masters and slaves per server, type and hash,
// the budget check, and its set-up again after a shutdown.
#include "block_device/BasicObjectProxy.h"
#include "block_device/ObjectCache.h"
#include "support/StreamTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace service::block_device;
using namespace service::block_device::testing;

// A proxy whose content is a number of bytes, of which `complete` may be
// freed.
class FakeProxy : public BasicObjectProxy<sl::IExternizable> {
public:
  FakeProxy(const sl::IExternizable& parent, const std::string& hash, std::uint64_t bytes = 0,
            std::uint64_t complete = 0)
      : BasicObjectProxy<sl::IExternizable>(parent, sl::RPC_Server::getNewObjName(), false, true),
        mComplete(complete)
  {
    mHash = hash;
    mInstanceSize = bytes;
  }
  ~FakeProxy() override { disconnect_all(); }
  void syncWith(const ObjectProxyLCI* master) override { mSyncedWith = master; }
  void freeContent(std::uint32_t bytes) override
  {
    mAsked.push_back(bytes);
    const std::uint64_t freed = std::min<std::uint64_t>(mComplete, bytes);
    mComplete -= freed;
    addInstanceSize(-static_cast<std::int64_t>(freed));
  }
  void usedAt(std::uint64_t ms) { mLastAccessMs = ms; }

  std::uint64_t mComplete;
  std::vector<std::uint32_t> mAsked;
  const ObjectProxyLCI* mSyncedWith = nullptr;
};

class OtherFakeProxy : public FakeProxy {
  SL_EXTERNIZABLE_CLASS(OtherFakeProxy)

public:
  using SlBaseClass = sl::IExternizable;
  using FakeProxy::FakeProxy;
  static void reflectClass(sl::ClassRecipe<OtherFakeProxy>&) {}
};

struct CacheBench {
  // The cache's check lives on the layer timer of the process; this bench's
  // timer ends with the bench, as the layer does at its release, so the next
  // bench's cache sets its check up on its own timer (which may well be made
  // at the same address).
  ~CacheBench() { ObjectCache::onShutdown(LAYER_RELEASE_BEGINS); }
  hx::testsupport::DrivenLayerTimer timer;
  Bench bench{"C"};
  SmartPtr<sl::IExternizable> parent = anchor(sl::IS_CLIENT);
  template <class P = FakeProxy>
  SmartPtr<P> add(const std::string& hash, std::uint64_t bytes = 0, std::uint64_t complete = 0)
  {
    SmartPtr<P> made(new P(*parent, hash, bytes, complete));
    bench.server->assignObject(made.get());
    return made;
  }
};

TEST(ObjectCache, TheFirstProxyOfAHashIsMasterTheNextItsSlave)
{
  CacheBench c;
  SmartPtr<FakeProxy> first = c.add("h");
  SmartPtr<FakeProxy> second = c.add("h");
  SmartPtr<OtherFakeProxy> otherType = c.add<OtherFakeProxy>("h");
  EXPECT_TRUE(first->isMaster());
  EXPECT_TRUE(second->isSlave());
  EXPECT_EQ(second->getMaster(), first.get());
  EXPECT_EQ(second->mSyncedWith, first.get());
  EXPECT_EQ(first->hasSlaves(), 1u);
  // Another type is another cache.
  EXPECT_TRUE(otherType->isMaster());

  hx::smart_ptr::HoldAlive guard;
  EXPECT_EQ(ObjectCache::getCachedObj(guard, c.bench.server, first->getTypeInfo(), "h"), first.get());
  EXPECT_EQ(ObjectCache::getCachedObj(guard, c.bench.server, first->getTypeInfo(), "nope"), nullptr);

  ObjectCache::unregisterObj(second.get());
  EXPECT_FALSE(second->isSlave());
  EXPECT_EQ(first->hasSlaves(), 0u);
}

TEST(ObjectCache, AnEmptyHashOrNoServerNeverRegisters)
{
  CacheBench c;
  SmartPtr<FakeProxy> noHash = c.add("");
  EXPECT_FALSE(noHash->isMaster());
  EXPECT_FALSE(noHash->isSlave());
  SmartPtr<BlockDeviceStreamClient> client(new BlockDeviceStreamClient(*c.parent, ""));
  c.bench.server->assignObject(client.get());
  EXPECT_FALSE(client->isMaster());
  EXPECT_FALSE(client->isSlave());
  SmartPtr<FakeProxy> unassigned(new FakeProxy(*c.parent, "h"));
  ObjectCache::registerObj(unassigned.get());
  EXPECT_FALSE(unassigned->isMaster());
}

TEST(ObjectCache, AMasterThatIsShuttingDownIsReplaced)
{
  CacheBench c;
  SmartPtr<FakeProxy> old = c.add("h", 300);
  ASSERT_TRUE(old->isMaster());
  EXPECT_EQ(ObjectCache::dataSize(old.get()), 300u);
  old->addLifeCycleMark(hx::LifeCycleState(0x10000));
  SmartPtr<FakeProxy> next = c.add("h", 40);
  EXPECT_TRUE(next->isMaster());
  EXPECT_FALSE(next->isSlave());
  EXPECT_FALSE(old->isMaster());
  // The old master gave its bytes back.
  EXPECT_EQ(ObjectCache::dataSize(next.get()), 40u);
}

TEST(ObjectCache, TrimmingTakesFromTheLeastRecentlyUsedMastersFirst)
{
  struct Case {
    std::uint64_t firstComplete;
    std::vector<std::uint32_t> askedFirst, askedSecond, askedThird;
    std::uint32_t levelAfter;
  };
  for (const Case& t : {Case{6'000'000, {5'000'000}, {}, {}, 10'000'000},
                        Case{3'000'000, {5'000'000}, {2'000'000}, {}, 10'000'000}}) {
    CacheBench c;
    SmartPtr<FakeProxy> first = c.add("c", 6'000'000, t.firstComplete);
    SmartPtr<FakeProxy> second = c.add("b", 5'000'000, 5'000'000);
    SmartPtr<FakeProxy> third = c.add("a", 4'000'000, 4'000'000);
    // The hashes sort against the use: the order must come from the times.
    first->usedAt(300);
    second->usedAt(400);
    third->usedAt(500);
    ObjectCache& cache = ObjectCache::getSingleton(first.get());
    ASSERT_EQ(cache.getCacheLevel(), 15'000'000u);
    cache.reshapeCache(ObjectCache::cBudgetBytes);
    EXPECT_EQ(first->mAsked, t.askedFirst) << t.firstComplete;
    EXPECT_EQ(second->mAsked, t.askedSecond) << t.firstComplete;
    EXPECT_EQ(third->mAsked, t.askedThird) << t.firstComplete;
    EXPECT_EQ(cache.getCacheLevel(), t.levelAfter) << t.firstComplete;
  }
}

TEST(ObjectCache, TheCheckOnTheLayerTimerKeepsTheBudget)
{
  CacheBench c;
  SmartPtr<FakeProxy> atLimit = c.add("a", ObjectCache::cBudgetBytes, ObjectCache::cBudgetBytes);
  c.timer.ticks(c.timer.ticksFromPeriodMs(ObjectCache::cCheckPeriodMs) + 1);
  EXPECT_TRUE(atLimit->mAsked.empty());
  SmartPtr<FakeProxy> oneMore = c.add("b", 1, 1);
  oneMore->usedAt(1);
  atLimit->usedAt(2);
  c.timer.ticks(c.timer.ticksFromPeriodMs(ObjectCache::cCheckPeriodMs) + 1);
  EXPECT_EQ(oneMore->mAsked, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(atLimit->mAsked.empty());
  EXPECT_EQ(ObjectCache::dataSize(atLimit.get()), ObjectCache::cBudgetBytes);
}

TEST(ObjectCache, AfterShutdownTheNextRegistrationStartsAfresh)
{
  CacheBench c;
  SmartPtr<FakeProxy> before = c.add("h", 10);
  ASSERT_TRUE(ObjectCache::checkRunning());
  ObjectCache::onShutdown(LAYER_RELEASE_DONE);
  EXPECT_TRUE(ObjectCache::checkRunning());
  ObjectCache::onShutdown(LAYER_RELEASE_BEGINS);
  EXPECT_FALSE(ObjectCache::checkRunning());
  SmartPtr<FakeProxy> after = c.add("h", 20);
  EXPECT_TRUE(ObjectCache::checkRunning());
  EXPECT_TRUE(after->isMaster());
  EXPECT_FALSE(after->isSlave());
  EXPECT_EQ(ObjectCache::dataSize(after.get()), 20u);
}

TEST(ObjectCache, SetThenResetSizeCounterLeavesTheCounterAsItWas)
{
  CacheBench c;
  SmartPtr<FakeProxy> proxy(new FakeProxy(*c.parent, "", 40));
  SizeCounter counter(500);
  proxy->setSizeCounter(&counter);
  EXPECT_EQ(counter.get(), 540u);
  proxy->resetSizeCounter();
  EXPECT_EQ(counter.get(), 500u);
}

}  // namespace
