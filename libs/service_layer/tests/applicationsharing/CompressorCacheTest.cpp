#include "applicationsharing/CompressorCache.h"

#include "graphic/BitArray.h"
#include "log/FullLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>

namespace {

using service::CompressorCache;

constexpr int cIds = CompressorCache::cCompressorIds;

hx::StatBitArray peers(std::initializer_list<unsigned> bits)
{
  hx::StatBitArray set(hx::Point(32, 1));
  for (unsigned bit : bits) set.Set(bit, 0);
  return set;
}

void openAll(CompressorCache& cache)
{
  for (hx::CompressState& state : cache.mCompressors) ASSERT_EQ(state.initializeCompressionStates(6), Z_OK);
  for (hx::CompressState& state : cache.mDecompressors) ASSERT_EQ(state.initializeDecompressionStates(14), Z_OK);
}

TEST(CompressorCache, RemovedPeersLeaveEverySixteenStates)
{
  CompressorCache cache;
  openAll(cache);
  for (hx::CompressState& state : cache.mCompressors) state.updateConnectedClients(peers({3, 5}).bits());
  for (hx::CompressState& state : cache.mDecompressors) state.updateConnectedClients(peers({3, 5}).bits());

  cache.removeClients(peers({3}).bits());
  for (int id = 0; id < cIds; ++id) {
    for (const hx::CompressState* state : {&cache.mCompressors[id], &cache.mDecompressors[id]}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(state->connectedPeers.test(3, 0));
      EXPECT_TRUE(state->connectedPeers.test(5, 0));
    }
  }
}

TEST(CompressorCache, ResetCountsTakeOnlyStatesOpenInTheirDirection)
{
  CompressorCache cache;
  // Reopened: one reset, deflating again, counted.
  cache.mCompressors[1].initializeCompressionStates(6);
  cache.mCompressors[1].releaseCompressionStates();
  cache.mCompressors[1].initializeCompressionStates(6);
  // Released and left closed: not counted.
  cache.mCompressors[2].initializeCompressionStates(6);
  cache.mCompressors[2].releaseCompressionStates();
  // Two resets, inflating again.
  for (int i = 0; i < 3; ++i) cache.mDecompressors[4].initializeDecompressionStates(14);
  cache.mDecompressors[5].initializeDecompressionStates(14);
  cache.mDecompressors[5].releaseCompressionStates();
  // An inflating compressor adds to neither count.
  for (int i = 0; i < 2; ++i) cache.mCompressors[6].initializeDecompressionStates(14);

  EXPECT_EQ(cache.GetNumberCompressorReset(), 1u);
  EXPECT_EQ(cache.GetNumberDecompressorReset(), 2u);
}

TEST(CompressorCache, TimesAddUpOverTheStatesOfTheirDirection)
{
  CompressorCache cache;
  for (int id = 0; id < cIds; ++id) {
    cache.mCompressors[id].compressionTiming.total = 1000u * (id + 1);
    cache.mDecompressors[id].decompressionTiming.total = 10u * (id + 1);
  }
  cache.mCompressors[3].decompressionTiming.total = 5000000;
  cache.mDecompressors[3].compressionTiming.total = 7000000;
  EXPECT_EQ(cache.GetTimeCompressingQs(), 36000u);
  EXPECT_EQ(cache.GetTimeDecompressingQs(), 360u);
}

TEST(CompressorCache, ReleaseClosesEveryStream)
{
  CompressorCache cache;
  openAll(cache);
  cache.releaseCompressionStates();
  for (int id = 0; id < cIds; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(cache.mCompressors[id].mode, hx::CompressState::NoStream);
    EXPECT_EQ(cache.mCompressors[id].compressorResets, 1);
    EXPECT_EQ(cache.mDecompressors[id].mode, hx::CompressState::NoStream);
    EXPECT_EQ(cache.mDecompressors[id].decompressorResets, 1);
  }
}

TEST(CompressorCache, TextFormListsTheCompressorsOneStepDeeper)
{
  CompressorCache cache;
  cache.mCompressors[1].initializeCompressionStates(6);
  cache.mCompressors[1].releaseCompressionStates();
  cache.mCompressors[1].initializeCompressionStates(6);
  cache.mCompressors[2].compressorBlocks = 4;
  cache.mDecompressors[0].initializeDecompressionStates(14);
  cache.mDecompressors[0].initializeDecompressionStates(14);

  const float tabBefore = hx::FullLog::getTab();
  std::ostringstream text;
  text << cache;
  EXPECT_EQ(hx::FullLog::getTab(), tabBefore);

  std::string expected = " reset compressor: 1, reset decompressor: 1\n";
  for (int id = 0; id < cIds; ++id) {
    std::ostringstream state;
    state << cache.mCompressors[id];
    expected += "    compressor (" + std::to_string(id) + ") " + state.str() + "\n";
  }
  EXPECT_EQ(text.str(), expected);
  EXPECT_NE(expected.find("compressor (2) in: 4 blocks"), std::string::npos);
}

}  // namespace
