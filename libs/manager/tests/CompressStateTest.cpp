// The zlib stream state: openings, counters, peer bookkeeping and output
// that an independent zlib inflate reads.
#include "deflate/CompressState.h"
#include "deflate/CompressStateSingleton.h"
#include "graphic/BitArray.h"
#include "mem/MemoryAtomList.h"

#include "BufferTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <zlib.h>

namespace {

using hx::BitArray;
using hx::CompressState;
using hx::mem::MemoryAtomList;
using norvale::testing::bytesOf;

std::string text(std::size_t n)
{
  std::string s;
  for (unsigned i = 0; s.size() < n; ++i) s += "<Val type=\"int\" val=\"" + std::to_string(i * 7919 % 1000) + "\"/>";
  s.resize(n);
  return s;
}

MemoryAtomList listOf(const std::string& s) { return MemoryAtomList(s.data(), static_cast<unsigned>(s.size())); }

// Inflates with zlib directly (window bits 14), as a peer's decoder would.
std::string zlibInflate(const std::string& packed, int windowBits = 14)
{
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, windowBits), Z_OK);
  std::string out;
  char buffer[4096];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_SYNC_FLUSH);
    out.append(buffer, sizeof buffer - zs.avail_out);
  } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
  EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) << rc;
  EXPECT_EQ(zs.avail_in, 0u);
  inflateEnd(&zs);
  return out;
}

BitArray peers(std::initializer_list<unsigned> numbers, int width = 32)
{
  BitArray a;
  a.Resize(hx::Point(width, 1));
  for (unsigned n : numbers) a.Set(n, 0);
  return a;
}

void deflateBlock(CompressState& s, const std::string& block)
{
  MemoryAtomList list = listOf(block);
  ASSERT_EQ(s.deflate(list), hx::NoError);
}

TEST(CompressState, NewStateStatisticsLine)
{
  CompressState s;
  std::ostringstream os;
  os << s;
  EXPECT_EQ(os.str(),
            "in: 0 blocks with 0 bytes, out: 0 bytes, 0 resets; decompressor: 0 blocks with 0 bytes, out: 0 "
            "bytes, 0 resets;");
  EXPECT_EQ(s.mode, CompressState::NoStream);
}

TEST(CompressState, InPlaceDeflateInflatesWithPlainZlibAndIsCounted)
{
  CompressState s;
  ASSERT_EQ(s.initializeCompressionStates(1), Z_OK);
  EXPECT_EQ(s.mode, CompressState::Deflating);
  EXPECT_NE(s.lastOpened, 0);
  const std::string first = text(20000), second = text(3000);
  MemoryAtomList a = listOf(first), b = listOf(second);
  ASSERT_EQ(s.deflate(a), hx::NoError);
  ASSERT_EQ(s.deflate(b), hx::NoError);
  // Each block ends with a sync flush, so the stream so far inflates at once.
  EXPECT_EQ(zlibInflate(bytesOf(a)), first);
  EXPECT_EQ(zlibInflate(bytesOf(a) + bytesOf(b)), first + second);
  EXPECT_EQ(s.compressorBlocks, 2);
  EXPECT_EQ(s.compressorBytesIn, 23000);
  EXPECT_EQ(s.compressorBytesOut, static_cast<int>(a.size() + b.size()));
  EXPECT_EQ(static_cast<std::uint64_t>(s.compressorBytesOut), s.stream->total_out);
  EXPECT_EQ(s.compressionTiming.count, 2u);

  std::ostringstream os;
  os << s;
  EXPECT_EQ(os.str().substr(0, 32), "in: 2 blocks with 23000 bytes, o");
}

TEST(CompressState, AppendingDeflateNeedsAFlush)
{
  CompressState s;
  ASSERT_EQ(s.initializeCompressionStates(6), Z_OK);
  const std::string a = text(5000), b = text(700);
  MemoryAtomList out;
  ASSERT_EQ(s.deflate(out, listOf(a)), hx::NoError);
  ASSERT_EQ(s.deflate(out, b.data(), static_cast<unsigned>(b.size())), hx::NoError);
  const std::uint32_t beforeFlush = out.size();
  ASSERT_EQ(s.flush(out, Z_SYNC_FLUSH), hx::NoError);
  EXPECT_GT(out.size(), beforeFlush);
  EXPECT_EQ(zlibInflate(bytesOf(out)), a + b);
  // The flush counts its bytes but is no block.
  EXPECT_EQ(s.compressorBlocks, 2);
  EXPECT_EQ(s.compressorBytesIn, 5700);
  EXPECT_EQ(s.compressorBytesOut, static_cast<int>(out.size()));
  // A sync flush keeps the stream.
  EXPECT_EQ(s.compressorResets, 0);
  EXPECT_GT(s.stream->total_out, 0u);
}

TEST(CompressState, InflateRoundTripAndCorruptInput)
{
  CompressState packer, unpacker;
  ASSERT_EQ(packer.initializeCompressionStates(1), Z_OK);
  ASSERT_EQ(unpacker.initializeDecompressionStates(14), Z_OK);
  const std::string original = text(30000);
  MemoryAtomList list = listOf(original);
  ASSERT_EQ(packer.deflate(list), hx::NoError);
  const std::uint32_t packedSize = list.size();
  ASSERT_EQ(unpacker.inflate(list, 0xFFFFFFFFu), hx::NoError);
  EXPECT_EQ(bytesOf(list), original);
  EXPECT_EQ(unpacker.decompressorBlocks, 1);
  EXPECT_EQ(unpacker.decompressorBytesIn, static_cast<int>(packedSize));
  EXPECT_EQ(unpacker.decompressorBytesOut, 30000);
  EXPECT_EQ(unpacker.decompressionTiming.count, 1u);

  norvale::testing::LogCapture log;
  CompressState fresh;
  ASSERT_EQ(fresh.initializeDecompressionStates(14), Z_OK);
  MemoryAtomList garbage = listOf("\x12\x34 not a zlib stream");
  EXPECT_EQ(fresh.inflate(garbage, 21), hx::dl_CompressionError);
  EXPECT_FALSE(log.linesWith("while decompressing").empty());
  EXPECT_EQ(fresh.decompressorBlocks, 1);  // counted whether or not it succeeds
}

TEST(CompressState, WrongDirectionFailsWithoutTouchingZlib)
{
  norvale::testing::LogCapture log;
  CompressState s;
  MemoryAtomList list = listOf("payload");
  EXPECT_EQ(s.deflate(list), hx::dl_CompressionError);
  EXPECT_EQ(bytesOf(list), "payload");
  EXPECT_EQ(s.inflate(list, 7), hx::dl_CompressionError);
  ASSERT_EQ(s.initializeDecompressionStates(15), Z_OK);
  MemoryAtomList out;
  EXPECT_EQ(s.deflate(out, "abc", 3), hx::dl_CompressionError);
  EXPECT_EQ(out.size(), 0u);
  EXPECT_EQ(s.compressorBlocks, 2);
}

TEST(CompressState, FailedOpeningIsLoggedAndLeavesNoStream)
{
  norvale::testing::LogCapture log;
  CompressState s;
  EXPECT_EQ(s.initializeCompressionStates(10), Z_STREAM_ERROR);
  EXPECT_EQ(s.mode, CompressState::NoStream);
  EXPECT_EQ(log.linesWith("deflateInit2 returned error: -2, close the stack!").size(), 1u);
  EXPECT_EQ(s.initializeDecompressionStates(3), Z_STREAM_ERROR);
  EXPECT_EQ(log.linesWith("inflateInit2 returned error: -2").size(), 1u);
  EXPECT_EQ(s.mode, CompressState::NoStream);
  EXPECT_EQ(s.lastOpened, 0);
}

TEST(CompressState, OpeningKeepsAFreshDeflateStream)
{
  CompressState s;
  ASSERT_EQ(s.initializeCompressionStates(1), Z_OK);
  EXPECT_EQ(s.initializeCompressionStates(4), Z_OK);
  EXPECT_EQ(s.configuredLevel, 1u);
  EXPECT_EQ(s.currentLevel, 1u);
  EXPECT_EQ(s.compressorResets, 0);
  // With history, an opening closes and reopens at the new level.
  deflateBlock(s, text(100));
  EXPECT_EQ(s.initializeCompressionStates(4), Z_OK);
  EXPECT_EQ(s.configuredLevel, 4u);
  EXPECT_EQ(s.compressorResets, 1);
  EXPECT_EQ(s.stream->total_out, 0u);
}

TEST(CompressState, InflateOpeningAlwaysReopens)
{
  CompressState s;
  ASSERT_EQ(s.initializeDecompressionStates(14), Z_OK);
  ASSERT_EQ(s.initializeDecompressionStates(14), Z_OK);
  EXPECT_EQ(s.decompressorResets, 1);
  ASSERT_EQ(s.initializeCompressionStates(1), Z_OK);
  EXPECT_EQ(s.decompressorResets, 2);
  EXPECT_EQ(s.mode, CompressState::Deflating);
  s.releaseCompressionStates();
  EXPECT_EQ(s.compressorResets, 1);
  EXPECT_EQ(s.mode, CompressState::NoStream);
}

TEST(CompressState, SufficientStateWithoutHistory)
{
  CompressState s;
  for (const BitArray& set : {BitArray(), peers({}), peers({0, 3})}) EXPECT_FALSE(s.hasSufficientState(set));
  ASSERT_EQ(s.initializeCompressionStates(1), Z_OK);
  EXPECT_TRUE(s.hasSufficientState(BitArray()));
  EXPECT_TRUE(s.hasSufficientState(peers({5, 9})));
}

TEST(CompressState, PeersLoseHistoryWhenTheyMissABlock)
{
  CompressState s;
  ASSERT_EQ(s.initializeCompressionStates(1), Z_OK);
  s.updateConnectedClients(peers({1, 2}));
  deflateBlock(s, text(500));
  EXPECT_TRUE(s.hasSufficientState(peers({2})));
  EXPECT_TRUE(s.hasSufficientState(peers({1, 2})));
  EXPECT_FALSE(s.hasSufficientState(peers({2, 3})));

  s.updateConnectedClients(peers({2}));
  deflateBlock(s, text(500));
  EXPECT_FALSE(s.hasSufficientState(peers({1})));
  EXPECT_TRUE(s.hasSufficientState(peers({2})));

  s.removeClients(peers({2}));
  EXPECT_FALSE(s.hasSufficientState(peers({2})));
  EXPECT_TRUE(s.hasSufficientState(peers({})));
}

TEST(CompressState, NarrowReceiverArrayStillDropsWiderPeers)
{
  CompressState s;
  ASSERT_EQ(s.initializeCompressionStates(1), Z_OK);
  s.updateConnectedClients(peers({1, 40}, 64));
  deflateBlock(s, text(200));
  // The next block goes to peer 1 only, named in an array of 8 peers.
  s.updateConnectedClients(peers({1}, 8));
  deflateBlock(s, text(200));
  EXPECT_TRUE(s.hasSufficientState(peers({1}, 64)));
  EXPECT_FALSE(s.hasSufficientState(peers({40}, 64)));
}

TEST(CompressState, FullFlushAndFinishReopenTheStream)
{
  for (const int mode : {Z_FULL_FLUSH, Z_FINISH}) {
    SCOPED_TRACE(mode);
    CompressState s;
    ASSERT_EQ(s.initializeCompressionStates(3), Z_OK);
    s.updateConnectedClients(peers({1}));
    const std::string block = text(4000);
    MemoryAtomList out;
    ASSERT_EQ(s.deflate(out, block.data(), static_cast<unsigned>(block.size())), hx::NoError);
    ASSERT_EQ(s.flush(out, mode), hx::NoError);
    EXPECT_EQ(zlibInflate(bytesOf(out)), block);
    EXPECT_EQ(s.compressorResets, 1);
    EXPECT_EQ(s.mode, CompressState::Deflating);
    EXPECT_EQ(s.stream->total_out, 0u);
    EXPECT_EQ(s.configuredLevel, 3u);
    EXPECT_TRUE(s.hasSufficientState(peers({7, 8})));
  }
}

TEST(CompressState, SyncFlushKeepsStreamAndPeers)
{
  CompressState s;
  ASSERT_EQ(s.initializeCompressionStates(1), Z_OK);
  s.updateConnectedClients(peers({1}));
  deflateBlock(s, text(300));
  MemoryAtomList out;
  ASSERT_EQ(s.flush(out, Z_SYNC_FLUSH), hx::NoError);
  EXPECT_EQ(s.compressorResets, 0);
  EXPECT_TRUE(s.hasSufficientState(peers({1})));
  EXPECT_FALSE(s.hasSufficientState(peers({2})));
}

TEST(CompressState, FlushWithoutStreamFailsButFullFlushOpensOne)
{
  norvale::testing::LogCapture log;
  CompressState s;
  MemoryAtomList out;
  EXPECT_EQ(s.flush(out, Z_SYNC_FLUSH), hx::dl_CompressionError);
  EXPECT_EQ(s.mode, CompressState::NoStream);
  EXPECT_EQ(s.flush(out, Z_FULL_FLUSH), hx::dl_CompressionError);
  EXPECT_EQ(s.mode, CompressState::Deflating);
  EXPECT_EQ(out.size(), 0u);
}

TEST(CompressState, StoredSectionBetweenDisableAndEnable)
{
  CompressState s;
  ASSERT_EQ(s.initializeCompressionStates(6), Z_OK);
  MemoryAtomList out;
  // Right after the opening the level is the configured one: nothing to do.
  ASSERT_EQ(s.enableCompression(out), hx::NoError);
  EXPECT_EQ(out.size(), 0u);

  const std::string before = text(3000), raw = norvale::testing::noise(20000), after = text(3000);
  ASSERT_EQ(s.deflate(out, before.data(), static_cast<unsigned>(before.size())), hx::NoError);
  ASSERT_EQ(s.disableCompression(out), hx::NoError);
  EXPECT_EQ(s.currentLevel, 0u);
  const std::uint32_t afterFirst = out.size();
  EXPECT_GT(afterFirst, 0u);
  ASSERT_EQ(s.disableCompression(out), hx::NoError);
  EXPECT_EQ(out.size(), afterFirst);  // the second call writes nothing

  ASSERT_EQ(s.deflate(out, raw.data(), static_cast<unsigned>(raw.size())), hx::NoError);
  ASSERT_EQ(s.enableCompression(out), hx::NoError);
  EXPECT_EQ(s.currentLevel, 6u);
  const std::uint32_t storedPart = out.size() - afterFirst;
  // Stored blocks: the raw bytes plus a few bytes of block headers.
  EXPECT_GE(storedPart, raw.size());
  EXPECT_LT(storedPart, raw.size() + 64);

  ASSERT_EQ(s.deflate(out, after.data(), static_cast<unsigned>(after.size())), hx::NoError);
  ASSERT_EQ(s.flush(out, Z_SYNC_FLUSH), hx::NoError);
  EXPECT_EQ(zlibInflate(bytesOf(out)), before + raw + after);
  EXPECT_EQ(s.compressorBytesOut, static_cast<int>(out.size()));
}

TEST(CompressState, DisableWithoutDeflateStreamDoesNothing)
{
  CompressState s;
  MemoryAtomList out;
  EXPECT_EQ(s.disableCompression(out), hx::NoError);
  ASSERT_EQ(s.initializeDecompressionStates(14), Z_OK);
  EXPECT_EQ(s.disableCompression(out), hx::NoError);
  EXPECT_EQ(s.enableCompression(out), hx::NoError);
  EXPECT_EQ(out.size(), 0u);
  EXPECT_EQ(s.compressorBytesOut, 0);
}

TEST(CompressStateSingleton, OneStatePerThread)
{
  CompressState* mine = hx::CompressStateSingleton::get();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(hx::CompressStateSingleton::get(), mine);
  CompressState* other = nullptr;
  CompressState* otherAgain = nullptr;
  std::thread t([&] {
    other = hx::CompressStateSingleton::get();
    otherAgain = hx::CompressStateSingleton::get();
    // The thread's own state is usable there.
    ASSERT_EQ(other->initializeCompressionStates(1), Z_OK);
  });
  t.join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, mine);
  EXPECT_EQ(other, otherAgain);
}

}  // namespace
