// The remote file stream object between a master client and its slaves on
// one server and a stream server on another, joined on the test thread:
// shared transactions, answers from the master's state and cache, the
// deferred close, aborts and the loss of the home.
#include "block_device/ObjectCache.h"
#include "support/StreamTesting.h"

#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace service::block_device;
using namespace service::block_device::testing;
using RMI = BlockDeviceStreamRMI;

void releaseReads(RecordingServer& server)
{
  server.mHoldReads = false;
  const auto held = server.mHeldReads;
  server.mHeldReads.clear();
  for (const auto& h : held) server.readBlockRequest(h.id, h.block);
}

TEST(StreamObject, OpenCodesAndOpenEventNames)
{
  struct Case {
    std::int32_t mode;
    std::uint32_t code;
    const char* name;
  };
  for (const Case& c : {Case{0, RMI::cOpenReadRequest, "close"}, Case{1, RMI::cOpenReadRequest, "open4read"},
                        Case{2, RMI::cOpenWriteRequest, "open4write"}, Case{3, RMI::cOpenReadWriteRequest, "open4readwrite"},
                        Case{4, RMI::cOpenReadRequest, "close"}, Case{6, RMI::cOpenWriteRequest, "open4write"},
                        Case{7, RMI::cOpenReadWriteRequest, "open4readwrite"}, Case{8, RMI::cOpenReadRequest, "close"},
                        Case{14, RMI::cOpenWriteRequest, "open4write"}}) {
    EXPECT_EQ(RMI::getOpenRequestEnum(c.mode), c.code) << c.mode;
    EXPECT_STREQ(RMI::getOpenEventType(c.mode), c.name) << c.mode;
  }
  EXPECT_EQ(RMI::createHash("a\\b", "c\\d"), "c/d@a/b");
}

TEST(StreamObject, TheWireTypeIsFileStream)
{
  EXPECT_EQ(RMI::getStaticTypeInfo()->mXmlName, "FileStream");
  EXPECT_EQ(BlockDeviceStreamClient::getStaticTypeInfo()->mXmlName, "FileStream");
  EXPECT_EQ(BlockDeviceStreamServer::getStaticTypeInfo()->mXmlName, "FileStream");
  const sl::TypeInfo* record = RMI::getStaticTypeInfo();
  for (const char* method : {"closeRequest", "abortRequest", "openAsyncRequest", "readBlockRequest", "truncateRequest",
                             "writeBytesRequest", "onOutputProgressEvent", "onIOErrorEvent", "onIOResultEvent",
                             "onReadBytesEvent", "onClearCacheEvent"})
    EXPECT_NE(record->GetMethod(method), nullptr) << method;
  EXPECT_EQ(record->GetMethod("computeHashRequest"), nullptr);
}

TEST(StreamObject, ASecondCompatibleOpenIsAnsweredByTheMaster)
{
  StreamRig rig;
  ASSERT_TRUE(rig.joined);
  ASSERT_TRUE(rig.subscribed) << rig.subscribeError;
  SmartPtr<CountingClient> first = rig.slave();
  ASSERT_TRUE(first->isSlave());
  SmartPtr<Listener> heardFirst = listenTo(*first);
  const std::uint32_t firstId = first->open(StreamMode::READ);
  ASSERT_EQ(heardFirst->seen("result").size(), 1u);
  EXPECT_EQ(heardFirst->seen("result")[0].name, "open4read");
  EXPECT_EQ(heardFirst->seen("result")[0].id, static_cast<int>(firstId));

  SmartPtr<CountingClient> second = rig.slave();
  SmartPtr<Listener> heardSecond = listenTo(*second);
  const std::uint32_t secondId = second->open(StreamMode::READ);
  EXPECT_EQ(rig.server->mOpenRequests, 1);
  ASSERT_EQ(heardSecond->seen("result").size(), 1u);
  EXPECT_EQ(heardSecond->seen("result")[0].name, "open4read");
  EXPECT_EQ(heardSecond->seen("result")[0].id, static_cast<int>(secondId));
  EXPECT_EQ(heardFirst->seen("result").size(), 1u);
}

TEST(StreamObject, TruncatingOpenWhileOpenIsRefusedAsInUse)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  SmartPtr<CountingClient> writer = rig.slave();
  SmartPtr<Listener> heard = listenTo(*writer);
  writer->open(StreamMode::WRITE);  // access mode 14
  ASSERT_EQ(heard->seen("error").size(), 1u);
  EXPECT_EQ(heard->seen("error")[0].code, 100255);
  EXPECT_EQ(heard->seen("error")[0].name, "sl_ObjectInUse");
  EXPECT_EQ(rig.server->mOpenRequests, 1);
}

TEST(StreamObject, ABlockReadByTwoSlavesTravelsOnceAndThenComesFromTheCache)
{
  StreamRig rig;
  SmartPtr<CountingClient> one = rig.readingSlave();
  SmartPtr<CountingClient> two = rig.readingSlave();
  SmartPtr<Listener> heardOne = listenTo(*one);
  SmartPtr<Listener> heardTwo = listenTo(*two);
  rig.server->mHoldReads = true;
  one->callReadBlockRequest(11, 3);
  two->callReadBlockRequest(12, 3);
  EXPECT_EQ(rig.server->mReadBlocks, (std::vector<unsigned>{3}));
  releaseReads(*rig.server);
  const std::string block3 = rig.device->mContent.substr(3 * 65536, 65536);
  ASSERT_EQ(heardOne->seen("read").size(), 1u);
  ASSERT_EQ(heardTwo->seen("read").size(), 1u);
  EXPECT_EQ(heardOne->seen("read")[0].id, 11);
  EXPECT_EQ(heardTwo->seen("read")[0].id, 12);
  EXPECT_EQ(heardTwo->seen("read")[0].data, block3);
  EXPECT_TRUE(one->outstandingIds().empty());

  SmartPtr<CountingClient> three = rig.readingSlave();
  SmartPtr<Listener> heardThree = listenTo(*three);
  const std::size_t before = rig.server->mReadBlocks.size();
  three->callReadBlockRequest(13, 3);
  EXPECT_EQ(rig.server->mReadBlocks.size(), before);
  ASSERT_EQ(heardThree->seen("read").size(), 1u);
  EXPECT_EQ(heardThree->seen("read")[0].properties, 3u);
  EXPECT_EQ(heardThree->seen("read")[0].data, block3);
}

TEST(StreamObject, AnEventOfASpentTransactionReachesNobody)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  SmartPtr<Listener> heard = listenTo(*reader);
  rig.server->mHoldReads = true;
  reader->callReadBlockRequest(21, 0);
  ASSERT_EQ(rig.server->mHeldReads.size(), 1u);
  const int wireId = rig.server->mHeldReads[0].id;
  releaseReads(*rig.server);
  ASSERT_EQ(heard->seen("read").size(), 1u);
  rig.server->emitRead(wireId, 0, hx::mem::MemoryAtomList("x", 1), false, 3);
  EXPECT_EQ(heard->seen("read").size(), 1u);
}

TEST(StreamObject, AnEventWithoutRequestReachesEverySlaveAndTheMaster)
{
  StreamRig rig;
  SmartPtr<CountingClient> one = rig.readingSlave();
  SmartPtr<CountingClient> two = rig.readingSlave();
  SmartPtr<Listener> heardOne = listenTo(*one);
  SmartPtr<Listener> heardTwo = listenTo(*two);
  SmartPtr<Listener> heardMaster = listenTo(*rig.master);
  rig.server->emitResult(-1, "truncate", hx::NoError);
  for (Listener* l : {heardOne.get(), heardTwo.get(), heardMaster.get()}) {
    ASSERT_EQ(l->seen("result").size(), 1u);
    EXPECT_EQ(l->seen("result")[0].id, -1);
  }
}

TEST(StreamObject, ParallelRequestsAlwaysGoOut)
{
  StreamRig rig;
  SmartPtr<CountingClient> one = rig.slave();
  one->open(StreamMode::UPDATE);
  rig.server->mHoldTruncates = true;
  one->truncate(10);
  one->truncate(10);
  ASSERT_EQ(rig.server->mTruncateIds.size(), 2u);
  EXPECT_NE(rig.server->mTruncateIds[0], rig.server->mTruncateIds[1]);
}

TEST(StreamObject, TheCloseOfASlaveWaitsForItsOutstandingRead)
{
  StreamRig rig;
  SmartPtr<CountingClient> closing = rig.readingSlave();
  SmartPtr<CountingClient> stays = rig.readingSlave();
  SmartPtr<Listener> heard = listenTo(*closing);
  rig.server->mHoldReads = true;
  // Request ids come from the transaction counter: the close's id must be
  // above the read's, as in real use.
  closing->callReadBlockRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()), 0);
  const std::uint32_t closeId = closing->close();
  ASSERT_NE(closeId, BlockDeviceStreamClient::cRefused);
  EXPECT_TRUE(heard->seen("result").empty());
  releaseReads(*rig.server);
  ASSERT_EQ(heard->mSeen.size(), 2u);
  EXPECT_EQ(heard->mSeen[0].kind, "read");
  EXPECT_EQ(heard->mSeen[1].kind, "result");
  EXPECT_EQ(heard->mSeen[1].name, "close");
  EXPECT_EQ(heard->mSeen[1].id, static_cast<int>(closeId));
  // The other slave still has the stream open: nothing went on the wire.
  EXPECT_EQ(rig.server->mCloseRequests, 0);

  // The last slave's close goes out at once.
  stays->close();
  EXPECT_EQ(rig.server->mCloseRequests, 1);
  EXPECT_EQ(closing->close(), BlockDeviceStreamClient::cRefused);
}

TEST(StreamObject, AnAbortWithNothingPendingIsAnsweredAtOnce)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  SmartPtr<Listener> heard = listenTo(*reader);
  reader->callAbortRequest(nullptr, 41, {}, true);
  ASSERT_EQ(heard->seen("result").size(), 1u);
  EXPECT_EQ(heard->seen("result")[0].name, "cancel");
  EXPECT_EQ(heard->seen("result")[0].id, 41);
  EXPECT_EQ(heard->seen("result")[0].code, static_cast<int>(hx::hx_UserCanceldAction));
  EXPECT_TRUE(rig.server->mAborts.empty());
}

TEST(StreamObject, LosingTheHomeClosesEverySlave)
{
  StreamRig rig;
  SmartPtr<CountingClient> one = rig.readingSlave();
  SmartPtr<CountingClient> two = rig.readingSlave();
  SmartPtr<Listener> heardOne = listenTo(*one);
  SmartPtr<Listener> heardTwo = listenTo(*two);
  sl::SourceSinkConnector::disconnect(*rig.a.server, *rig.h.server);
  for (CountingClient* slave : {one.get(), two.get()}) {
    EXPECT_EQ(slave->openCount(), 0u);
    EXPECT_EQ(slave->closeCount(), 0u);
    EXPECT_EQ(slave->openMode(), 0u);
    ASSERT_EQ(slave->mUnsubscribes.size(), 1u);
    EXPECT_NE(slave->mUnsubscribes[0], 0);
  }
  for (Listener* l : {heardOne.get(), heardTwo.get()}) {
    ASSERT_EQ(l->seen("result").size(), 1u);
    EXPECT_EQ(l->seen("result")[0].name, "close");
    EXPECT_EQ(l->seen("result")[0].id, -1);
    EXPECT_NE(l->seen("result")[0].code, 0);
  }
  EXPECT_EQ(rig.master->openMode(), 0u);
}

// A slave whose destructor, on the thread that drops it, waits until the
// test lets it go on; it counts the events that reach it meanwhile.
class HaltingSlave : public CountingClient {
public:
  struct Watch {
    hx::testsupport::Gate inside;
    hx::testsupport::Gate release;
    std::atomic<bool> dying{false};
    std::atomic<int> eventsWhileDying{0};
  };
  HaltingSlave(const sl::IExternizable& parent, Watch& watch) : CountingClient(parent, cHash), mWatch(watch) {}
  ~HaltingSlave() override
  {
    mWatch.dying = true;
    mWatch.inside.open();
    mWatch.release.wait();
  }
  void onIOResultEvent(int id, const std::string& name, hx::ErrorID result) override
  {
    count();
    CountingClient::onIOResultEvent(id, name, result);
  }
  void onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                        service::events::EVENT_PROPERTIES properties) override
  {
    count();
    CountingClient::onReadBytesEvent(id, block, data, compressed, properties);
  }

private:
  void count()
  {
    if (mWatch.dying) ++mWatch.eventsWhileDying;
  }
  Watch& mWatch;
};

TEST(StreamObject, ASlaveEndingOnAnotherThreadIsToldNothingMore)
{
  StreamRig rig;
  ASSERT_TRUE(rig.subscribed);
  HaltingSlave::Watch watch;
  SmartPtr<HaltingSlave> slave(new HaltingSlave(*rig.clientAnchor, watch));
  rig.a.server->assignObject(slave.get());
  ASSERT_TRUE(slave->isSlave());
  rig.server->mHoldReads = true;
  slave->callReadBlockRequest(71, 0);
  ASSERT_EQ(rig.server->mHeldReads.size(), 1u);
  std::thread ending([&slave] { slave = nullptr; });
  const bool inside = watch.inside.wait();
  if (inside) {
    // While it is in its destructor the answer to its read arrives, and
    // an event for every end of the stream.
    releaseReads(*rig.server);
    rig.server->emitResult(-1, "truncate", hx::NoError);
  }
  watch.release.open();
  ending.join();
  ASSERT_TRUE(inside);
  EXPECT_EQ(watch.eventsWhileDying.load(), 0);
  EXPECT_EQ(rig.master->hasSlaves(), 0u);
}

TEST(StreamObject, TheLastSubscriberLeavingAbortsAndCloses)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  rig.server->mHoldReads = true;
  reader->callReadBlockRequest(51, 2);
  const int wireId = rig.server->mHeldReads.at(0).id;
  reader->onClientsChangingSubscribtion(false);
  ASSERT_EQ(rig.server->mAborts.size(), 1u);
  EXPECT_EQ(rig.server->mAborts[0].ids, (std::set<int>{wireId}));
  EXPECT_EQ(rig.server->mCloseRequests, 1);
  EXPECT_FALSE(reader->isOpen());
}

TEST(StreamObject, ADepartingSlavesOrphanedTransactionsAreAbortedAtThePeer)
{
  StreamRig rig;
  SmartPtr<CountingClient> leaving = rig.readingSlave();
  SmartPtr<CountingClient> stays = rig.readingSlave();
  rig.server->mHoldReads = true;
  leaving->callReadBlockRequest(61, 4);
  leaving->callReadBlockRequest(62, 6);
  stays->callReadBlockRequest(63, 6);
  ASSERT_EQ(rig.server->mHeldReads.size(), 2u);
  const int onlyLeaving = rig.server->mHeldReads[0].id;
  const int shared = rig.server->mHeldReads[1].id;
  rig.slaves.erase(rig.slaves.begin());
  leaving = nullptr;
  ASSERT_FALSE(rig.server->mAborts.empty());
  const RecordingServer::Abort& abort = rig.server->mAborts.back();
  EXPECT_FALSE(abort.all);
  EXPECT_EQ(abort.ids.count(onlyLeaving), 1u);
  EXPECT_EQ(abort.ids.count(shared), 0u);
  EXPECT_EQ(rig.master->hasSlaves(), 1u);
}

TEST(StreamObject, FreeingContentKeepsIncompleteBlocksAndTakesTheOldestFirst)
{
  StreamRig rig;
  const auto piece = [](std::size_t n) { return hx::mem::MemoryAtomList(std::string(n, 'q').data(), n); };
  rig.master->onReadBytesEvent(999, 1, piece(100), false, service::events::FIRST_PIECE);
  rig.master->onReadBytesEvent(999, 2, piece(200), false, static_cast<service::events::EVENT_PROPERTIES>(3));
  rig.clock.advanceMs(50);
  rig.master->onReadBytesEvent(999, 3, piece(300), false, static_cast<service::events::EVENT_PROPERTIES>(3));
  ObjectCache& cache = ObjectCache::getSingleton(rig.master.get());
  ASSERT_EQ(cache.getCacheLevel(), 600u);
  EXPECT_EQ(rig.master->getInstanceSize(), 600u);
  // One byte over the limit frees one whole block, the least recently used.
  cache.reshapeCache(599);
  EXPECT_EQ(cache.getCacheLevel(), 400u);
  EXPECT_EQ(rig.master->blockCache().find(2), nullptr);
  rig.master->freeContent(1'000'000);
  EXPECT_EQ(cache.getCacheLevel(), 100u);
  EXPECT_NE(rig.master->blockCache().find(1), nullptr);
  EXPECT_EQ(rig.master->getInstanceSize(), 100u);
}

TEST(StreamObject, AClearCacheEventReachesEverySlaveOnceAndLowersTheCounter)
{
  StreamRig rig;
  SmartPtr<CountingClient> one = rig.readingSlave();
  SmartPtr<CountingClient> two = rig.readingSlave();
  one->read(0, 10);
  ObjectCache& cache = ObjectCache::getSingleton(rig.master.get());
  ASSERT_GT(cache.getCacheLevel(), 0u);
  rig.server->sendResetCacheEvent();
  EXPECT_EQ(one->mClears, 1);
  EXPECT_EQ(two->mClears, 1);
  EXPECT_EQ(rig.master->mClears, 1);
  EXPECT_EQ(cache.getCacheLevel(), 0u);
  EXPECT_EQ(rig.master->blockCache().blocks(), 0u);
}

TEST(StreamObject, ASlaveFollowsItsMastersSubscriptionWithoutTraffic)
{
  StreamRig rig;
  ASSERT_TRUE(rig.subscribed);
  SmartPtr<CountingClient> slave = rig.slave();
  EXPECT_EQ(slave->subscribe(sl::LifeCycleCfg()), hx::NoError);
  EXPECT_EQ(slave->mCalls, (std::vector<std::string>{"Copy", "OnSubscribeResponse"}));
  EXPECT_EQ(slave->mSubscribeAnswers, (std::vector<int>{0}));
  EXPECT_EQ(rig.server->getNumberSubscribers(), 1);

  slave->callUnsubscribeRequest(hx::sl_DisconnectByUser);
  EXPECT_FALSE(slave->isSlave());
  EXPECT_EQ(slave->mUnsubscribes, (std::vector<int>{static_cast<int>(hx::sl_DisconnectByUser)}));
  EXPECT_EQ(rig.master->hasSlaves(), 0u);
  EXPECT_EQ(rig.server->getNumberSubscribers(), 1);
  EXPECT_TRUE(rig.master->mUnsubscribes.empty());
}

}  // namespace
