// The server end over an in-memory device, called directly: blocks,
// writes, truncation, aborts, the change observer and the clients leaving.
#include "support/AtomBytes.h"
#include "support/StreamTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace service::block_device;
using namespace service::block_device::testing;
using hx::io::File;

constexpr File::AccessMode cRead = File::AccessMode(1);
constexpr File::AccessMode cReadWrite = File::AccessMode(3);

struct ServerBench {
  explicit ServerBench(std::string content = patternBytes(100000)) : device(new MemoryDevice(std::move(content)))
  {
    server = SmartPtr<RecordingServer>(
        new RecordingServer(*parent, "hash", device, SHARE_PROPERTIES(1), false, "stream", false));
    server->setWorkBehaviour(sl::IS_SERVER);
    bench.server->assignObject(server.get());
  }
  bool timerFree = hx::testsupport::releaseDynamicLayerTimer();
  hx::testsupport::DrivenLayerTimer timer;
  sl::testing::DrivenWallClock clock;
  Bench bench{"H"};
  SmartPtr<sl::IExternizable> parent = anchor(sl::IS_SERVER);
  SmartPtr<MemoryDevice> device;
  SmartPtr<RecordingServer> server;
};

using service::testing::bytes;

TEST(StreamServer, BlocksAreWholeDeflatedPiecesOfTheDevice)
{
  ServerBench s;
  s.server->openAsyncRequest(1, cRead);
  ASSERT_EQ(s.server->seen("result").size(), 1u);
  EXPECT_EQ(s.server->seen("result")[0].name, "open4read");
  s.server->readBlockRequest(2, 0);
  s.server->readBlockRequest(3, 1);
  const auto reads = s.server->seen("read");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].id, 2);
  EXPECT_EQ(reads[0].properties, 3u);
  EXPECT_EQ(reads[0].data, s.device->mContent.substr(0, 65536));
  EXPECT_EQ(reads[1].data.size(), 34464u);
  EXPECT_EQ(reads[1].data, s.device->mContent.substr(65536));
  EXPECT_TRUE(s.server->observerRunning());
}

TEST(StreamServer, AClosedDeviceAnswersNotOpenAndStartsNoObserver)
{
  ServerBench s;
  s.server->readBlockRequest(5, 0);
  const auto errors = s.server->seen("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].id, 5);
  EXPECT_EQ(errors[0].code, static_cast<int>(hx::hx_FileNotOpen));
  EXPECT_EQ(errors[0].name, "hx_FileNotOpen");
  EXPECT_FALSE(s.server->observerRunning());
  EXPECT_TRUE(s.server->seen("read").empty());
}

TEST(StreamServer, OpenAndHashFailuresAreErrorEvents)
{
  ServerBench s;
  s.device->mRefuseOpen = hx::hx_NotSupportedFeature;
  s.server->openAsyncRequest(1, cReadWrite);
  s.server->computeHashRequest(2, 0, 0);
  const auto errors = s.server->seen("error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].code, static_cast<int>(hx::hx_NotSupportedFeature));
  EXPECT_EQ(errors[1].code, static_cast<int>(hx::tirem_NotImplemented));
  EXPECT_TRUE(s.server->seen("result").empty());
}

TEST(StreamServer, AWriteIsAnsweredByOneProgressEventPerPiece)
{
  ServerBench s("");
  s.server->openAsyncRequest(1, cReadWrite);
  const std::string data = patternBytes(150000, 3);
  s.server->writeBytesRequest(2, 0, bytes(data), false);
  const auto progress = s.server->seen("progress");
  ASSERT_EQ(progress.size(), 3u);
  const unsigned long remaining[] = {84464, 18928, 0};
  const unsigned long done[] = {65536, 131072, 150000};
  const std::uint32_t properties[] = {0, 0, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(progress[i].id, 2) << i;
    EXPECT_EQ(progress[i].remaining, remaining[i]) << i;
    EXPECT_EQ(progress[i].done, done[i]) << i;
    EXPECT_EQ(progress[i].properties, properties[i]) << i;
  }
  EXPECT_EQ(s.device->mContent, data);
  EXPECT_TRUE(s.server->outstandingIds().empty());
}

TEST(StreamServer, AShortWriteEndsWithItsLastProgressEvent)
{
  ServerBench s("");
  s.server->openAsyncRequest(1, cReadWrite);
  s.device->mWriteLimit = 1000;
  s.server->writeBytesRequest(2, 0, bytes(patternBytes(70000)), false);
  const auto progress = s.server->seen("progress");
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].remaining, 69000u);
  EXPECT_EQ(progress[0].done, 1000u);
  EXPECT_EQ(progress[0].properties, 2u);
}

TEST(StreamServer, CompressedWritesInflateWithinTheirBound)
{
  ServerBench s("keep");
  s.server->openAsyncRequest(1, cReadWrite);
  s.server->writeBytesRequest(2, 0, deflated("hello"), true);
  EXPECT_EQ(s.device->mContent, "hello");
  const int clears = s.server->mClears;
  const int writes = s.device->mWrites;
  s.server->writeBytesRequest(3, 0, deflated(std::string(BlockDeviceStreamServer::cMaxInflatedWrite + 1, '\0')), true);
  const auto errors = s.server->seen("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].id, 3);
  EXPECT_EQ(errors[0].code, static_cast<int>(hx::dl_CompressionError));
  EXPECT_EQ(s.device->mWrites, writes);
  EXPECT_EQ(s.device->mContent, "hello");
  EXPECT_EQ(s.server->mClears, clears);
}

TEST(StreamServer, TheFirstWriteAfterAReadResetsTheCachesAndFlushesOnce)
{
  ServerBench s;
  s.server->openAsyncRequest(1, cReadWrite);
  s.server->readBlockRequest(2, 0);
  const int clears = s.server->mClears;
  const int flushes = s.device->mFlushes;
  s.server->writeBytesRequest(3, 0, bytes("abc"), false);
  EXPECT_EQ(s.server->mClears, clears + 1);
  EXPECT_EQ(s.device->mFlushes, flushes + 1);
  s.server->writeBytesRequest(4, 3, bytes("def"), false);
  EXPECT_EQ(s.server->mClears, clears + 1);
  EXPECT_EQ(s.device->mFlushes, flushes + 1);
  // The next read flushes, and is not served from the reset cache.
  s.server->readBlockRequest(5, 0);
  EXPECT_EQ(s.device->mFlushes, flushes + 2);
  EXPECT_EQ(s.server->seen("read").back().data.substr(0, 6), "abcdef");
}

TEST(StreamServer, TruncationFailuresEndAsErrorEventsOnly)
{
  struct Case {
    hx::ErrorID seek, truncate, expected;
  };
  for (const Case& c : {Case{hx::hx_CouldNotOpenFile, hx::NoError, hx::hx_CouldNotOpenFile},
                        Case{hx::NoError, hx::hx_CouldNotWriteFile, hx::hx_CouldNotWriteFile}}) {
    ServerBench s;
    s.server->openAsyncRequest(1, cReadWrite);
    s.device->mFailSeek = c.seek;
    s.device->mFailTruncate = c.truncate;
    s.server->truncateRequest(2, 10);
    const auto errors = s.server->seen("error");
    ASSERT_EQ(errors.size(), 1u) << c.expected;
    EXPECT_EQ(errors[0].code, static_cast<int>(c.expected));
    EXPECT_EQ(s.server->seen("result").size(), 1u) << "only the open's result";
    EXPECT_EQ(s.device->mContent.size(), 100000u);
  }
  ServerBench s;
  s.server->openAsyncRequest(1, cReadWrite);
  const int clears = s.server->mClears;
  s.server->truncateRequest(2, 10);
  ASSERT_EQ(s.server->seen("result").size(), 2u);
  EXPECT_EQ(s.server->seen("result")[1].name, "truncate");
  EXPECT_EQ(s.device->mContent.size(), 10u);
  EXPECT_EQ(s.server->mClears, clears + 1);
}

TEST(StreamServer, AnAbortFromAnotherThreadDropsTheReadsQueuedBehindIt)
{
  ServerBench s;
  hx::testsupport::RunningThread worker("file-worker");
  s.server->moveToThread(worker.thread.getHandle());
  RecordingServer* server = s.server.get();
  ASSERT_TRUE(hx::testsupport::runOn(worker.thread, [server] { server->openAsyncRequest(1, cRead); }));
  hx::testsupport::Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(worker.thread, release));
  worker.thread.post(hx::testsupport::makeCall([server] { server->readBlockRequest(5, 0); }));
  worker.thread.post(hx::testsupport::makeCall([server] { server->readBlockRequest(6, 1); }));
  server->abortRequest(7, {5, 6}, false);
  release.open();
  ASSERT_TRUE(hx::testsupport::runOn(worker.thread, [] {}));
  EXPECT_TRUE(s.server->seen("read").empty());
  const auto results = s.server->seen("result");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].name, "cancel");
  EXPECT_EQ(results[1].id, 7);
  EXPECT_EQ(results[1].code, static_cast<int>(hx::hx_UserCanceldAction));
  ASSERT_TRUE(hx::testsupport::runOn(worker.thread, [&s] { s.server = nullptr; }));
}

TEST(StreamServer, CanceledIdsAreDroppedUntilTheNextOpen)
{
  ServerBench s;
  s.server->openAsyncRequest(1, cRead);
  s.server->abortRequest(2, {20}, false);
  s.server->readBlockRequest(20, 0);
  EXPECT_TRUE(s.server->seen("read").empty());
  s.server->openAsyncRequest(3, cRead);
  s.server->readBlockRequest(20, 0);
  EXPECT_EQ(s.server->seen("read").size(), 1u);
}

TEST(StreamServer, TheObserverStopsAfterItsLifetimeWithOneCacheReset)
{
  ServerBench s;
  ASSERT_EQ(hx::time::LayerTimer::GetSingletonPtr(), &s.timer) << "the observer's timer is the one the test drives";
  const unsigned period = s.timer.ticksFromPeriodMs(BlockDeviceStreamServer::cObserverPeriodMs) + 1;
  s.server->openAsyncRequest(1, cRead);
  s.server->readBlockRequest(2, 0);
  ASSERT_TRUE(s.server->observerRunning());
  s.timer.ticks(period);
  EXPECT_GE(s.device->mInspections, 1);
  // A change the device reports resets the caches.
  int clears = s.server->mClears;
  s.device->mChanged = true;
  s.timer.ticks(period);
  EXPECT_EQ(s.server->mClears, clears + 1);
  clears = s.server->mClears;
  s.clock.advanceMs(BlockDeviceStreamServer::cObserverLifetimeMs - 5000);
  s.timer.ticks(period);
  EXPECT_TRUE(s.server->observerRunning());
  EXPECT_EQ(s.server->mClears, clears);
  s.clock.advanceMs(6000);
  s.timer.ticks(period);
  EXPECT_FALSE(s.server->observerRunning());
  EXPECT_EQ(s.server->mClears, clears + 1);
  s.timer.ticks(period);
  EXPECT_EQ(s.server->mClears, clears + 1);
}

TEST(StreamServer, TheLastClientLeavingAbortsAndCloses)
{
  ServerBench s;
  s.server->onClientsChangingSubscribtion(false);
  EXPECT_EQ(s.device->mCloses, 0);
  EXPECT_TRUE(s.server->mSeen.empty());
  s.server->openAsyncRequest(1, cRead);
  s.server->onClientsChangingSubscribtion(true);
  EXPECT_EQ(s.device->mCloses, 0);
  s.server->onClientsChangingSubscribtion(false);
  EXPECT_EQ(s.device->mCloses, 1);
  EXPECT_FALSE(s.device->isOpened());
  const auto results = s.server->seen("result");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].name, "cancel");
  EXPECT_EQ(results[2].name, "close");
}

}  // namespace
