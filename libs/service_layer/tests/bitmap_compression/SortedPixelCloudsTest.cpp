#include "bitmap_compression/SortedPixelClouds.h"

#include "CloudTesting.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/ShiftedColorTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace service::bmp_processing;
using bmp_testing::adaptivePalette;
using bmp_testing::cloudOf;
using bmp_testing::mappedCloud;

class SortedPixelCloudsTest : public ::testing::Test {
protected:
  void SetUp() override { InitializeShiftedColorTable(); }
};

TEST_F(SortedPixelCloudsTest, ColorKeyInterleavesTheChannels)
{
  EXPECT_EQ(gShiftedColorTable[3], 0x11u);
  EXPECT_EQ(gShiftedColorTable[255], 0x11111111u);
  EXPECT_EQ(ColorKey(0x010000), 0x4u);         // red bit 0 at bit 2
  EXPECT_EQ(ColorKey(0x000100), 0x2u);         // green bit 0 at bit 1
  EXPECT_EQ(ColorKey(0x800000), 0x40000000u);  // red bit 7 at bit 30
  EXPECT_EQ(ColorKey(0xff123456), ColorKey(0x00123456));
}

struct Case {
  std::string name;
  std::function<void()> run;
};

class CloudCases : public SortedPixelCloudsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CloudCases, Holds) { GetParam().run(); }

// Grey levels are ordered by key like their values.
std::uint32_t grey(std::uint32_t v) { return v << 16 | v << 8 | v; }

const Case kCases[] = {
    {"OneColour",
     [] {
       SortedPixelClouds set(16);
       set.Restart();
       for (int i = 0; i < 256; ++i) ASSERT_EQ(set.InsertPixel(0x00336699, 0), 0);
       ASSERT_EQ(set.map().size(), 1u);
       const PixelCloud* cloud = set.map().begin()->second;
       EXPECT_EQ(cloud->mPixelCount, 256);
       EXPECT_EQ(cloud->mFrequent[0].count, 256);
       EXPECT_EQ(cloud->mFrequent[0].colour, 0x00336699u);
       EXPECT_EQ(cloud->GetNumberColors(), 1);
     }},
    {"Distance49JoinsTheLastCloud",
     [] {
       SortedPixelClouds set(16);
       set.InsertPixel(0x000000, 0);
       EXPECT_EQ(set.InsertPixel(0x000007, 0), 0);  // 7² = 49
       ASSERT_EQ(set.map().size(), 1u);
       EXPECT_EQ(set.map().begin()->second->mPixelCount, 2);
     }},
    {"Distance50StartsASearch",
     [] {
       SortedPixelClouds set(16);
       set.InsertPixel(0x000000, 0);
       EXPECT_EQ(set.InsertPixel(0x000107, 0), 1);  // 1² + 7² = 50: a cloud of its own
       EXPECT_EQ(set.map().size(), 2u);
     }},
    {"SeventeenthColourMergesTheLightestPair",
     [] {
       SortedPixelClouds set(16);
       // Greys 0, 16, ..., 224 and 232: only 224 and 232 lie close (3 × 8²).
       for (std::uint32_t v = 0; v <= 224; v += 16) set.InsertPixel(grey(v), 0);
       set.InsertPixel(grey(232), 0);
       ASSERT_EQ(set.map().size(), 16u);
       set.InsertPixel(0xff0000, 0);
       EXPECT_EQ(set.map().size(), 16u);
       EXPECT_EQ(mappedCloud(set, grey(232)), nullptr);
       ASSERT_NE(mappedCloud(set, grey(224)), nullptr);
       EXPECT_EQ(mappedCloud(set, grey(224))->mPixelCount, 2);
       EXPECT_NE(mappedCloud(set, 0xff0000), nullptr);
       for (std::uint32_t v = 0; v < 224; v += 16) EXPECT_NE(mappedCloud(set, grey(v)), nullptr) << v;
     }},
    {"StampColoursAreReplacedWhenTheCycleFinishes",
     [] {
       for (std::uint32_t stamp : {TRANSPARENT_STAMP, EMPTY_STAMP}) {
         auto palette = adaptivePalette();
         palette->SetState(SortedPixelClouds::CYCLE_OPEN);
         palette->InsertPixelSet(cloudOf(stamp, 3));
         palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
         ASSERT_EQ(palette->map().size(), 1u);
         EXPECT_EQ(palette->map().begin()->second->mPaletteColor, STAMP_REPLACEMENT) << std::hex << stamp;
         EXPECT_EQ(palette->paletteUpdate().mSecondMap.begin()->second, STAMP_REPLACEMENT);
       }
     }},
    {"RemovingTheLastPixelsReleasesTheCloud",
     [] {
       auto palette = adaptivePalette();
       palette->SetState(SortedPixelClouds::CYCLE_OPEN);
       palette->InsertPixelSet(cloudOf(0x102030, 5));
       palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
       const int slot = palette->map().begin()->second->mSlot;
       palette->RemovePixels(slot, 4);
       EXPECT_EQ(palette->map().size(), 1u);
       palette->RemovePixels(slot, 1);
       EXPECT_TRUE(palette->map().empty());
       EXPECT_EQ(palette->inUse(), 0);
       // A second removal finds the cloud free and leaves the stack alone.
       palette->RemovePixels(slot, 1);
       EXPECT_EQ(palette->inUse(), 0);
       EXPECT_EQ(palette->cloudAt(slot)->mPixelCount, 0);
     }},
    {"CyclesRecordFoundedAndMergedSlots",
     [] {
       auto palette = adaptivePalette();
       palette->SetState(SortedPixelClouds::CYCLE_OPEN);
       palette->InsertPixelSet(cloudOf(0x000000, 1));
       palette->InsertPixelSet(cloudOf(0xc0c0c0, 1));
       palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
       const int black = mappedCloud(*palette, 0x000000)->mSlot;
       const int silver = mappedCloud(*palette, 0xc0c0c0)->mSlot;
       const PaletteUpdate::ColorMap founded = {{black, 0x000000}, {silver, 0xc0c0c0}};
       EXPECT_EQ(palette->paletteUpdate().mSecondMap, founded);
       EXPECT_TRUE(palette->paletteUpdate().mMerges.empty());

       // Next cycle: a larger cloud one step from the known silver one
       // absorbs it; the known black cloud stays.
       palette->SetState(SortedPixelClouds::CYCLE_OPEN);
       palette->InsertPixelSet(cloudOf(0xc0c0c1, 10));
       palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
       const PixelCloud* target = mappedCloud(*palette, 0xc0c0c1);
       ASSERT_NE(target, nullptr);
       EXPECT_EQ(mappedCloud(*palette, 0xc0c0c0), nullptr);
       EXPECT_EQ(target->mPixelCount, 11);
       const PaletteUpdate::MergeList merged = {{silver, target->mSlot}};
       EXPECT_EQ(palette->paletteUpdate().mMerges, merged);
       const PaletteUpdate::ColorMap newOnes = {{target->mSlot, 0xc0c0c1}};
       EXPECT_EQ(palette->paletteUpdate().mSecondMap, newOnes);
       EXPECT_EQ(palette->cycleCount(), 2);
     }},
    {"PackingOneCloudDoesNothing",
     [] {
       SortedPixelClouds set(16);
       set.InsertPixel(0x123456, 0);
       set.PackClouds(500, 1);
       EXPECT_EQ(set.map().size(), 1u);
     }},
    {"OneWantedMergeMergesTwoFarClouds",
     [] {
       SortedPixelClouds set(16);
       set.InsertPixel(0x000000, 0);
       set.InsertPixel(0xffffff, 0);
       set.PackClouds(500, 1);
       ASSERT_EQ(set.map().size(), 1u);
       EXPECT_EQ(set.map().begin()->second->mPixelCount, 2);
       EXPECT_EQ(set.inUse(), 1);
     }},
    {"LargeCloudsAtDistance1024StayApart",
     [] {
       // 2^22 pixels × 1024 is 2^32: a weight that 32 bits would take for 0.
       auto palette = adaptivePalette();
       palette->InsertPixelSet(cloudOf(0x000000, 1 << 22));
       palette->InsertPixelSet(cloudOf(0x000020, 1 << 22));
       palette->PackClouds(500, 0);
       EXPECT_EQ(palette->map().size(), 2u);
     }},
    {"ASmallCloudMergesIntoALargeOne",
     [] {
       auto palette = adaptivePalette();
       palette->InsertPixelSet(cloudOf(0x000000, 1 << 22));
       palette->InsertPixelSet(cloudOf(0x000020, 1));
       palette->PackClouds(500, 1);
       ASSERT_EQ(palette->map().size(), 1u);
       EXPECT_EQ(palette->map().begin()->second->mRepresentativeColor, 0x000000u);
       EXPECT_EQ(palette->map().begin()->second->mPixelCount, (1 << 22) + 1);
     }},
    {"WantedMergesRaiseTheThresholdUntilDone",
     [] {
       SortedPixelClouds set(16);
       for (std::uint32_t v = 0; v <= 240; v += 16) set.InsertPixel(grey(v), 0);
       ASSERT_EQ(set.map().size(), 16u);
       set.PackClouds(500, 8);
       EXPECT_LE(set.map().size(), 8u);
       EXPECT_EQ(set.GetNumberPixels(), 16);
       EXPECT_EQ(static_cast<int>(set.map().size()), set.inUse());
     }},
    {"AColourWhoseCloudWasMergedAwayFindsNoStaleCloud",
     [] {
       SortedPixelClouds set(16);
       for (std::uint32_t v = 0; v <= 224; v += 16) set.InsertPixel(grey(v), 0);
       set.InsertPixel(grey(232), 0);
       // Red merges 232 into 224 and takes the freed cloud.
       set.InsertPixel(0xff0000, 0);
       ASSERT_EQ(mappedCloud(set, grey(232)), nullptr);
       set.InsertPixel(grey(0), 0);
       const int index = set.InsertPixel(grey(232), 0);
       const PixelCloud* red = mappedCloud(set, 0xff0000);
       ASSERT_NE(red, nullptr);
       EXPECT_EQ(red->mPixelCount, 1);
       const PixelCloud* own = mappedCloud(set, grey(232));
       ASSERT_NE(own, nullptr);
       EXPECT_EQ(set.cloudOfIndex(index), own);
       EXPECT_EQ(own->mPixelCount, 1);
     }},
    {"ARunCountsAsItsPixelsOneByOne",
     [] {
       // Runs of 1 to 8 pixels of 40 colours, some edge pixels, into a set
       // pixel by pixel and into a twin set run by run.
       SortedPixelClouds single(16), runs(16);
       std::uint32_t state = 99;
       auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
       for (int r = 0; r < 200; ++r) {
         const std::uint32_t colour = 0x010203u * (next() % 40) + (next() % 3 == 0 ? 0xff000000u : 0u);
         const int length = 1 + static_cast<int>(next() % 8);
         int first = 0, more = 0, index = -2;
         for (int i = 0; i < length; ++i) {
           const int edge = next() % 4 == 0 ? 1 : 0;
           (i == 0 ? first : more) += edge;
           const int own = single.InsertPixel(colour, edge);
           if (i == 0) index = own;
           ASSERT_EQ(own, index) << r;
         }
         ASSERT_EQ(runs.InsertPixels(colour, first, more, length - 1), index) << r;
       }
       bmp_testing::expectSameClouds(runs, single);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, CloudCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST_F(SortedPixelCloudsTest, ComparePixelCountReportsDifferences)
{
  auto palette = adaptivePalette();
  palette->SetState(SortedPixelClouds::CYCLE_OPEN);
  palette->InsertPixelSet(cloudOf(0x445566, 7));
  palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
  std::vector<PixelColorCount> expected(255, PixelColorCount{EMPTY_STAMP, 0});
  const int slot = palette->map().begin()->second->mSlot;
  expected[slot] = {0x445566, 7};
  EXPECT_TRUE(palette->ComparePixelCount(expected.data()));
  expected[slot].count = 6;
  EXPECT_FALSE(palette->ComparePixelCount(expected.data()));
  expected[slot] = {0x445567, 7};
  EXPECT_FALSE(palette->ComparePixelCount(expected.data()));
}

// The pack walk written plainly over a tree map of (colour, pixels) per key:
// rate each window pair, merge the lighter cloud of the best pair up to the
// threshold into its neighbour, and raise the threshold by the histogram of
// the pairs' weights until enough merges are done.
struct RefCloud {
  std::uint32_t colour = 0;
  std::uint64_t pixels = 0;
  int index = 0;  // the first palette index, which a target keeps
  // Every palette index that leads to the cloud, its own first, then those
  // of the clouds merged into it in the order of the merges.
  std::vector<int> indices;
};
using RefMap = std::map<std::uint32_t, RefCloud>;
constexpr std::uint64_t kRefNoWeight = std::numeric_limits<std::uint64_t>::max();

struct RefPair {
  std::uint64_t weight = kRefNoWeight;
  RefMap::iterator source, target;
};

RefPair refRate(RefMap::iterator a, RefMap::iterator b)
{
  std::uint64_t d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = int((a->second.colour >> shift) & 0xff) - int((b->second.colour >> shift) & 0xff);
    d += std::uint64_t(c * c);
  }
  const std::uint64_t first = a->second.pixels * d, second = b->second.pixels * d;
  if (second <= first) return {second, b, a};
  return {first, a, b};
}

void refMerge(RefMap& map, const RefPair& pair)
{
  pair.target->second.pixels += pair.source->second.pixels;
  auto& indices = pair.target->second.indices;
  indices.insert(indices.end(), pair.source->second.indices.begin(), pair.source->second.indices.end());
  map.erase(pair.source);
}

void refPack(RefMap& map, std::uint64_t threshold, int wanted)
{
  for (;;) {
    if (map.size() < 2) return;
    std::uint32_t histogram[20] = {};
    int merges = 0;
    RefPair best;
    auto x = map.begin(), y = std::next(x), z = y;
    bool wrapping = false;
    auto placeZ = [&] {
      z = std::next(y);
      wrapping = z == map.end();
      if (wrapping) z = y;
    };
    placeZ();
    for (;;) {
      const RefPair first = refRate(x, y), second = refRate(x, z);
      if (first.weight < best.weight) best = first;
      if (second.weight < best.weight) best = second;
      if (best.weight <= threshold) {
        const auto target = best.target;
        const bool targetWasZ = target == z && z != y;
        refMerge(map, best);
        x = targetWasZ ? std::prev(target) : target;
        y = std::next(x);
        if (y == map.end() || wrapping) return;
        placeZ();
        ++merges;
        best = RefPair{};
        continue;
      }
      if (wanted >= 2) {
        const std::uint64_t smaller = std::min(first.weight, second.weight);
        const std::uint64_t bucket = threshold == 0 ? 19 : smaller / threshold;
        ++histogram[std::min<std::uint64_t>(bucket, 19)];
      }
      if (wrapping) break;
      x = y;
      y = z;
      placeZ();
    }
    if (best.weight == kRefNoWeight || merges >= wanted) return;
    if (wanted < 2) {
      refMerge(map, best);
      return;
    }
    const int remaining = wanted - merges;
    int m = 0;
    std::uint64_t sum = 0;
    for (int k = 1; k <= 18; ++k) {
      sum += histogram[k];
      if (sum >= std::uint64_t(remaining)) {
        m = k;
        break;
      }
    }
    const std::uint64_t base = threshold == 0 ? 1 : threshold, factor = m != 0 ? std::uint64_t(m + 1) : 20;
    threshold = base > kRefNoWeight / factor ? kRefNoWeight : base * factor;
    wanted = remaining;
  }
}

// The plain walk's view of a set: each cloud's colour, pixels and index list.
RefMap referenceOf(const SortedPixelClouds& set)
{
  RefMap reference;
  for (const auto& entry : set.map()) {
    const PixelCloud& cloud = *entry.second;
    reference[entry.first] = {cloud.mRepresentativeColor, std::uint64_t(cloud.mPixelCount),
                              cloud.mPaletteIndices.front(), cloud.mPaletteIndices};
  }
  return reference;
}

// Random sets of clouds, packed with thresholds and merge counts from none
// to many: the clouds left and their pixels are the plain walk's, so the
// merges hit the same neighbours in the same order.
TEST_F(SortedPixelCloudsTest, PackingMatchesAPlainWalk)
{
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    const int capacity = round % 3 == 0 ? 253 : 16;
    SortedPixelClouds set(capacity);
    const int clouds = 2 + static_cast<int>(random() % static_cast<unsigned>(capacity - 1));
    // Colours near each other in places (small steps), far apart in others.
    std::uint32_t colour = random() & 0xffffffu;
    // Every other round has clouds of a few pixels, as a tile's are, which
    // merge often within one pass.
    const unsigned most = round % 2 == 0 ? 300 : 3;
    for (int c = 0; c < clouds; ++c) {
      colour = (random() % 4 == 0 ? random() : colour + (random() % 0x030303u)) & 0xffffffu;
      set.InsertPixelSet(cloudOf(colour, 1 + static_cast<int>(random() % most)));
    }
    RefMap reference = referenceOf(set);
    const std::uint32_t threshold = std::array<std::uint32_t, 4>{0, 500, 5000, 200000}[random() % 4];
    const int wanted = static_cast<int>(random() % static_cast<unsigned>(clouds + 2));
    set.PackClouds(threshold, wanted);
    refPack(reference, threshold, wanted);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> got, expected;
    for (const auto& entry : set.map()) {
      EXPECT_EQ(entry.first, ColorKey(entry.second->mRepresentativeColor));
      // The packing pass reads the colour kept in the entry.
      EXPECT_EQ(entry.colour, entry.second->mRepresentativeColor);
      got.emplace_back(entry.second->mRepresentativeColor, std::uint64_t(entry.second->mPixelCount));
    }
    for (const auto& entry : reference) expected.emplace_back(entry.second.colour, entry.second.pixels);
    ASSERT_EQ(got, expected) << "round " << round << ", " << clouds << " clouds, threshold " << threshold
                             << ", wanted " << wanted;
    EXPECT_EQ(set.inUse(), static_cast<int>(set.map().size()));
  }
}

// The clouds of the plain walk (or of a set, through referenceOf) with
// their index lists, whose order is the order of the merges.
using IndexedClouds = std::vector<std::tuple<std::uint32_t, std::uint64_t, std::vector<int>>>;

IndexedClouds indexedClouds(const RefMap& reference)
{
  IndexedClouds clouds;
  for (const auto& entry : reference)
    clouds.emplace_back(entry.second.colour, entry.second.pixels, entry.second.indices);
  return clouds;
}

// Tile-sized sets of clouds of one to three pixels along a ramp of close
// colours, so that many windows of a pass merge, some several times over
// and some at the wrapping end; packed again and again as a tile's set is
// between foundings. Each cloud's index list, which records which clouds
// went into it and in which order, is the plain walk's.
TEST_F(SortedPixelCloudsTest, RepeatedPacksMergeInThePlainWalksOrder)
{
  std::mt19937 random(23);
  for (int round = 0; round < 400; ++round) {
    SortedPixelClouds set(16);
    std::uint32_t colour = random() & 0xffffffu;
    const std::uint32_t step = std::array<std::uint32_t, 3>{0x020202u, 0x060606u, 0x0c0c0cu}[round % 3];
    for (int pack = 0; pack < 6; ++pack) {
      while (set.map().size() < 16) {
        colour = (random() % 6 == 0 ? random() : colour + random() % step) & 0xffffffu;
        if (mappedCloud(set, colour) != nullptr) continue;
        set.InsertPixelSet(cloudOf(colour, 1 + static_cast<int>(random() % 3)));
      }
      RefMap reference = referenceOf(set);
      const int wanted = std::array<int, 4>{1, 1, 0, 3}[random() % 4];
      set.PackClouds(SortedPixelClouds::kPackThreshold, wanted);
      refPack(reference, SortedPixelClouds::kPackThreshold, wanted);
      ASSERT_EQ(indexedClouds(referenceOf(set)), indexedClouds(reference)) << "round " << round << ", pack " << pack
                                                               << ", wanted " << wanted;
      ASSERT_EQ(set.inUse(), static_cast<int>(set.map().size()));
    }
  }
}

// Fixed chains of clouds whose mergeable windows sit where the walk turns:
// only at the wrapping end, at the wrapping end after an earlier merge, at
// a pair (x, z) whose target z sends the walk back to the cloud before it,
// next to each other, or nowhere (one wanted merge then takes the lightest
// pair, the first of equals; more wanted merges raise the threshold).
TEST_F(SortedPixelCloudsTest, PacksAroundTheWalksTurnsMatchThePlainWalk)
{
  struct Chain {
    const char* name;
    std::vector<std::pair<std::uint32_t, int>> clouds;  // {colour, pixels}, in key order
    std::uint32_t threshold;
    int wanted;
  };
  const auto grey = [](std::uint32_t v) { return v * 0x010101u; };
  const std::vector<Chain> chains = {
      {"OnlyTheWrappingWindow", {{grey(0), 9}, {grey(40), 9}, {grey(80), 9}, {grey(120), 9}, {grey(125), 1}}, 500, 1},
      {"TheWrappingWindowAfterAMerge",
       {{grey(0), 9}, {grey(40), 9}, {grey(43), 1}, {grey(83), 9}, {grey(123), 9}, {grey(128), 1}},
       500,
       1},
      // 0x000000 lies nearer 0x200000 than 0x001f1f, which lies between
      // them in key order: 0x000000 goes into the later cloud, and the walk
      // goes back to 0x001f1f, whose window then merges it into 0x200000 too.
      {"ATargetZ", {{0x000000, 1}, {0x001f1f, 1}, {0x200000, 9}, {0x600000, 9}}, 3000, 0},
      {"EveryWindow",
       {{grey(0), 1}, {grey(2), 1}, {grey(4), 1}, {grey(6), 1}, {grey(8), 1}, {grey(10), 1}, {grey(12), 1}},
       500,
       1},
      {"NoWindowEqualPairs", {{grey(0), 9}, {grey(40), 9}, {grey(80), 9}, {grey(120), 9}, {grey(160), 9}}, 500, 1},
      {"NoWindowHistogramRounds",
       {{grey(0), 9}, {grey(40), 9}, {grey(70), 9}, {grey(120), 9}, {grey(140), 9}, {grey(185), 9}},
       500,
       3},
      {"TwoClouds", {{grey(0), 1}, {grey(90), 1}}, 500, 1},
  };
  for (const Chain& chain : chains) {
    SortedPixelClouds set(16);
    for (const auto& [colour, pixels] : chain.clouds) set.InsertPixelSet(cloudOf(colour, pixels));
    RefMap reference = referenceOf(set);
    ASSERT_EQ(reference.size(), chain.clouds.size()) << chain.name;
    set.PackClouds(chain.threshold, chain.wanted);
    refPack(reference, chain.threshold, chain.wanted);
    EXPECT_LT(reference.size(), chain.clouds.size()) << chain.name;
    EXPECT_EQ(indexedClouds(referenceOf(set)), indexedClouds(reference)) << chain.name;
  }
}

// One pass (no or one wanted merge) over maps of every size around the
// edges of 16 clouds and of 64-position words, whose windows are rated all
// at once before the walk: light windows from the first to the wrapping
// end, light windows only here and there, and none (one wanted merge then
// takes the lightest pair). The merges and their order are the plain walk's.
TEST_F(SortedPixelCloudsTest, SinglePassesOfEverySizeMatchThePlainWalk)
{
  struct Kind {
    const char* name;
    std::uint32_t step;  // colour step between neighbouring clouds
    unsigned pixels;     // 1 + random % pixels per cloud
    unsigned lightOne;   // one cloud in lightOne has one pixel (0: none)
  };
  const std::vector<Kind> kinds = {
      {"CloseFewPixels", 0x020202u, 3, 0},
      {"FarHeavyHereAndThereLight", 0x141414u, 40, 5},
      {"FarHeavy", 0x1e1e1eu, 60, 0},
  };
  std::mt19937 random(41);
  for (const Kind& kind : kinds) {
    for (const int clouds : {2, 3, 4, 15, 16, 17, 18, 63, 64, 65, 66, 67, 127, 128, 129, 130, 200}) {
      for (const int wanted : {0, 1}) {
        for (const std::uint32_t threshold : {0u, 500u, 5000u}) {
          SortedPixelClouds set(clouds <= 16 ? 16 : 253);
          std::uint32_t colour = random() & 0xffffffu;
          while (static_cast<int>(set.map().size()) < clouds) {
            colour = (colour + 1 + random() % kind.step) & 0xffffffu;
            if (mappedCloud(set, colour) != nullptr) continue;
            const bool one = kind.lightOne != 0 && random() % kind.lightOne == 0;
            set.InsertPixelSet(cloudOf(colour, one ? 1 : 1 + static_cast<int>(random() % kind.pixels)));
          }
          RefMap reference = referenceOf(set);
          set.PackClouds(threshold, wanted);
          refPack(reference, threshold, wanted);
          ASSERT_EQ(indexedClouds(referenceOf(set)), indexedClouds(reference))
              << kind.name << ", " << clouds << " clouds, wanted " << wanted << ", threshold " << threshold;
          ASSERT_EQ(set.inUse(), static_cast<int>(set.map().size()));
        }
      }
    }
  }
}

}  // namespace

namespace {

std::uint32_t refDistance(std::uint32_t a, std::uint32_t b)
{
  std::uint32_t d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
    d += std::uint32_t(c * c);
  }
  return d;
}

// A cloud set's pixel path written plainly over a tree map: the last cloud
// takes a pixel of the last colour or within the join distance; otherwise
// the walk over up to three clouds from the last key not above the pixel's
// (from the first with three or fewer) returns the exact key when it meets
// it, else the first of the nearest below the join distance; otherwise a
// cloud is founded, after a pack with one wanted merge when the set is full
// (a set of one cloud gives the pixel to that cloud).
class RefSet {
public:
  explicit RefSet(std::size_t capacity) : mCapacity(capacity) {}

  int insert(std::uint32_t colour, int pixels)
  {
    const std::uint32_t rgb = colour & 0xffffffu;
    if (mLast != mMap.end() &&
        (colour == mLastColour || refDistance(rgb, mLast->second.colour) < SortedPixelClouds::kJoinDistance)) {
      mLast->second.pixels += std::uint64_t(pixels);
      return mLast->second.index;
    }
    mLastColour = colour;
    const std::uint32_t key = ColorKey(colour);
    auto found = nearest(rgb, key);
    if (found == mMap.end()) {
      if (mMap.size() >= mCapacity) {
        refPack(mMap, SortedPixelClouds::kPackThreshold, 1);
        mLast = mMap.end();
      }
      if (mMap.size() >= mCapacity) {
        if (mMap.empty()) return -1;
        found = mMap.begin();
      } else {
        found = mMap.emplace(key, RefCloud{rgb, 0, mNextIndex++, {}}).first;
      }
    }
    mLast = found;
    found->second.pixels += std::uint64_t(pixels);
    return found->second.index;
  }

  const RefMap& map() const { return mMap; }

private:
  RefMap::iterator nearest(std::uint32_t rgb, std::uint32_t key)
  {
    if (mMap.empty()) return mMap.end();
    auto at = mMap.begin();
    if (mMap.size() > 3) {
      at = mMap.upper_bound(key);
      if (at != mMap.begin()) --at;
    }
    auto best = mMap.end();
    std::uint32_t bestDistance = SortedPixelClouds::kJoinDistance;
    for (int looked = 0; looked < 3 && at != mMap.end(); ++looked, ++at) {
      if (at->first == key) return at;
      const std::uint32_t d = refDistance(rgb, at->second.colour);
      if (d < bestDistance) {
        bestDistance = d;
        best = at;
      }
    }
    return best;
  }

  std::size_t mCapacity;
  RefMap mMap;
  RefMap::iterator mLast = mMap.end();
  std::uint32_t mLastColour = 0;
  int mNextIndex = 0;
};

// Tiles of pixels from a few colours with many shades between them (an
// antialiased glyph's), runs of one colour among them, and colours with
// alpha: every pixel goes to the same cloud (by index) as in the plain
// model, and every tile leaves the same clouds, for sets of 1 to 4 clouds
// (where the walk starts at the first cloud) and of 16.
TEST_F(SortedPixelCloudsTest, InsertingMatchesAPlainModel)
{
  std::mt19937 random(11);
  for (const int capacity : {16, 1, 2, 3, 4, 16}) {
    SortedPixelClouds set(capacity);
    for (int tile = 0; tile < 120; ++tile) {
      set.Restart();
      RefSet model(static_cast<std::size_t>(capacity));
      std::uint32_t ends[2] = {std::uint32_t(random() & 0xffffffu), std::uint32_t(random() & 0xffffffu)};
      if (tile % 3 == 0) ends[1] = ends[0] ^ 0x0a0b0cu;  // two close colours
      for (int n = 0; n < 256;) {
        std::uint32_t colour;
        switch (random() % 5) {
          case 0: colour = ends[random() % 2]; break;
          case 1: colour = random() & 0xffffffu; break;
          default: {
            // A shade between the two, or a small step from one of them.
            const std::uint32_t t = random() % 17;
            colour = 0;
            for (int shift = 0; shift < 24; shift += 8) {
              const std::uint32_t a = (ends[0] >> shift) & 0xff, b = (ends[1] >> shift) & 0xff;
              colour |= ((a * (16 - t) + b * t) / 16) << shift;
            }
            if (random() % 4 == 0) colour ^= random() % 4;
          }
        }
        if (random() % 9 == 0) colour |= 0x80000000u;
        const int length = random() % 3 == 0 ? 1 + static_cast<int>(random() % 5) : 1;
        const int expected = model.insert(colour, length);
        const int got = length == 1 ? set.InsertPixel(colour, 0) : set.InsertPixels(colour, 0, 0, length - 1);
        ASSERT_EQ(got, expected) << "capacity " << capacity << ", tile " << tile << ", pixel " << n;
        n += length;
      }
      std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, int>> got, expected;
      for (const auto& entry : set.map())
        got.emplace_back(entry.first, entry.second->mRepresentativeColor, std::uint64_t(entry.second->mPixelCount),
                         entry.second->mPaletteIndices.front());
      for (const auto& [key, cloud] : model.map()) expected.emplace_back(key, cloud.colour, cloud.pixels, cloud.index);
      ASSERT_EQ(got, expected) << "capacity " << capacity << ", tile " << tile;
      EXPECT_EQ(set.inUse(), static_cast<int>(set.map().size()));
    }
  }
}

// A colour's note leads to its cloud only while that cloud stays mapped,
// whichever other clouds leave meanwhile: here the noted cloud is packed
// away and its slot founds another colour, and the colour's next pixel must
// not join that cloud. Then a note that outlives other clouds' departures
// still finds its own cloud.
TEST_F(SortedPixelCloudsTest, ColourNotesFollowTheirCloudsLife)
{
  // Colours whose notes lie apart (the byte hash of each is another).
  constexpr std::uint32_t kA = 0x000001, kB = 0x000022, kC = 0x800003, kD = 0xfffff4;
  SortedPixelClouds set(3);
  const int a = set.InsertPixel(kA, 0);
  set.InsertPixels(kB, 0, 0, 99);
  set.InsertPixels(kD, 0, 0, 99);
  PixelCloud* const noted = set.cloudOfIndex(a);
  ASSERT_NE(noted, nullptr);
  // The full set packs: the lone pixel of A is the lightest pair's lighter
  // side and goes into B; C takes the slot A's cloud had.
  const int c = set.InsertPixel(kC, 0);
  ASSERT_EQ(set.cloudOfIndex(c), noted);
  ASSERT_EQ(noted->mRepresentativeColor, kC);
  const int again = set.InsertPixel(kA, 0);
  const PixelCloud* const joined = set.cloudOfIndex(again);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->mRepresentativeColor, kA);
  EXPECT_EQ(joined->mPixelCount, 1);
  // C's pixel went into B to make room for A; A's new note holds across
  // that departure and the next pixel of A joins A's cloud.
  std::vector<std::uint32_t> colours;
  for (const auto& entry : set.map()) colours.push_back(entry.second->mRepresentativeColor);
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{kA, kB, kD}));
  set.InsertPixel(kD, 0);  // the last cloud is another one
  EXPECT_EQ(set.cloudOfIndex(set.InsertPixel(kA, 0)), joined);
  EXPECT_EQ(joined->mPixelCount, 2);
}

// A colour's note leads to its cloud only while that cloud is mapped,
// whichever way the cloud leaves: released when its last pixels go, merged
// into another cloud, or with the whole set restarted; in a tile's set and
// in an adaptive palette. Each time another colour then takes the pool
// cloud that left, and the noted colour must found a cloud of its own
// again rather than join the newcomer.
TEST_F(SortedPixelCloudsTest, ColourNotesDieWithTheirCloud)
{
  // Colours whose notes lie apart in tables of 16, 64 and 256 notes, and
  // far from each other (no joins).
  constexpr std::uint32_t kA = 0x102031, kB = 0xc0c0c4, kC = 0x405068;
  struct Way {
    const char* name;
    std::function<void(SortedPixelClouds&, PixelCloud*, PixelCloud*)> leave;
  };
  const Way ways[] = {
      {"released", [](SortedPixelClouds& set, PixelCloud* a, PixelCloud*) { set.RemovePixels(a->mSlot, a->mPixelCount); }},
      {"merged",
       [](SortedPixelClouds& set, PixelCloud* a, PixelCloud* b) {
         set.MergeInternalClouds(set.map().find(ColorKey(b->mRepresentativeColor)), a);
       }},
      {"restarted", [](SortedPixelClouds& set, PixelCloud*, PixelCloud*) { set.Restart(); }},
  };
  for (const Way& way : ways) {
    for (const bool palette : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (palette ? " palette" : " tile set"));
      SortedPixelClouds set(palette ? 253 : 16);
      const auto insert = [&](std::uint32_t colour, int pixels) {
        return palette ? set.InsertPixelSet(cloudOf(colour, pixels)) : set.InsertPixels(colour, 0, 0, pixels - 1);
      };
      insert(kA, 5);
      insert(kB, 7);
      // Once more, so that A's note is the one its search made.
      insert(kA, 1);
      auto* const a = const_cast<PixelCloud*>(mappedCloud(set, kA));
      auto* const b = const_cast<PixelCloud*>(mappedCloud(set, kB));
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      const int slot = a->mSlot;
      way.leave(set, a, b);
      ASSERT_EQ(mappedCloud(set, kA), nullptr);
      insert(kC, 3);
      const PixelCloud* const c = mappedCloud(set, kC);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(c->mSlot, slot) << "C takes the pool cloud that A's note names";
      insert(kA, 2);
      const PixelCloud* const again = mappedCloud(set, kA);
      ASSERT_NE(again, nullptr);
      EXPECT_NE(again, c);
      EXPECT_EQ(again->mPixelCount, 2);
      EXPECT_EQ(c->mPixelCount, 3);
      EXPECT_EQ(c->mRepresentativeColor, kC);
    }
  }
}

// The walk's choices on fixed clouds: equidistant clouds go to the first in
// key order, a nearer cloud before the walk's start is not seen, and in a
// set of three the exact key wins over an earlier near cloud.
TEST_F(SortedPixelCloudsTest, NearestCloudChoicesOnFixedClouds)
{
  const auto colourAt = [](SortedPixelClouds& set, std::uint32_t pixel) -> std::int64_t {
    const auto at = set.FindNearestCloud(pixel, ColorKey(pixel));
    return at == set.map().end() ? -1 : std::int64_t(at->second->mRepresentativeColor);
  };
  SortedPixelClouds greys(16);
  // Greys are ordered by key like their values.
  for (std::uint32_t v : {0u, 16u, 32u, 48u, 100u, 106u, 200u}) greys.InsertPixel(grey(v), 0);
  ASSERT_EQ(greys.map().size(), 7u);
  EXPECT_EQ(colourAt(greys, grey(103)), grey(100));  // 27 from both
  EXPECT_EQ(colourAt(greys, grey(106)), grey(106));
  EXPECT_EQ(colourAt(greys, grey(105)), grey(106));  // 3 against 75
  EXPECT_EQ(colourAt(greys, grey(160)), -1);
  EXPECT_EQ(colourAt(greys, grey(20)), grey(16));
  EXPECT_EQ(colourAt(greys, 0xffffffu), -1);  // past every key: the last grey only
  EXPECT_EQ(colourAt(greys, grey(203)), grey(200));

  // 0x0f0f0f lies 3 from 0x101010, but 0x000010's key lies between theirs,
  // so the walk for 0x101010 starts there.
  SortedPixelClouds behind(16);
  for (std::uint32_t c : {0x000000u, 0x0f0f0fu, 0x000010u, 0x808080u, 0xffffffu}) behind.InsertPixel(c, 0);
  ASSERT_EQ(behind.map().size(), 5u);
  ASSERT_LT(ColorKey(0x0f0f0fu), ColorKey(0x000010u));
  ASSERT_LT(ColorKey(0x000010u), ColorKey(0x101010u));
  EXPECT_EQ(colourAt(behind, 0x101010u), -1);
  EXPECT_EQ(colourAt(behind, 0x0e0f0fu), 0x0f0f0fu);  // its key lies before 0x0f0f0f's

  // Clouds taken as they are (no join distance between them).
  SortedPixelClouds three(16);
  for (std::uint32_t v : {100u, 103u, 150u}) three.InsertPixelSet(cloudOf(grey(v), 1));
  ASSERT_EQ(three.map().size(), 3u);
  EXPECT_EQ(colourAt(three, grey(103)), grey(103));  // not 100, 27 away and met first
  EXPECT_EQ(colourAt(three, grey(101)), grey(100));  // 3 against 12
}

// Pixels leave a cloud by its slot only while the cloud is mapped: after it
// left the map (every way), a removal changes no count and no free stack;
// while mapped, the removal takes the pixels whether or not the colour's
// note still names the cloud (another colour of the same note place came
// after it).
TEST_F(SortedPixelCloudsTest, RemovingPixelsTakesThemFromMappedCloudsOnly)
{
  // A's and B's notes share a place in a table of 256 (and of 64); A's
  // neighbour lies one step from A, so a pack merges it into A (fewer
  // pixels).
  constexpr std::uint32_t kA = 0x102030, kB = 0x302010, kNear = 0x102031;
  ASSERT_EQ((kA ^ kA >> 8 ^ kA >> 16) & 0xff, (kB ^ kB >> 8 ^ kB >> 16) & 0xff);
  struct Way {
    const char* name;
    // Brings the set into the case's state and returns the slot to remove
    // from; removed: the pixels the removal must take (0: none).
    std::function<int(SortedPixelClouds&)> prepare;
    int removed;
  };
  const auto slotOf = [](SortedPixelClouds& set, std::uint32_t colour) {
    const PixelCloud* cloud = mappedCloud(set, colour);
    return cloud != nullptr ? cloud->mSlot : -1;
  };
  const Way ways[] = {
      {"noted", [&](SortedPixelClouds& set) { return slotOf(set, kA); }, 2},
      {"note taken by another colour",
       [&](SortedPixelClouds& set) {
         set.InsertPixelSet(cloudOf(kB, 4));
         return slotOf(set, kA);
       },
       2},
      {"released",
       [&](SortedPixelClouds& set) {
         const int slot = slotOf(set, kA);
         set.RemovePixels(slot, 5);
         return slot;
       },
       0},
      {"merged by packing",
       [&](SortedPixelClouds& set) {
         set.InsertPixelSet(cloudOf(kNear, 1));
         const int slot = slotOf(set, kNear);
         set.PackClouds(SortedPixelClouds::kPackThreshold, 1);
         return mappedCloud(set, kNear) == nullptr ? slot : -1;
       },
       0},
      {"merged into another",
       [&](SortedPixelClouds& set) {
         set.InsertPixelSet(cloudOf(kB, 4));
         const int slot = slotOf(set, kB);
         set.MergeInternalClouds(set.map().find(ColorKey(kA)), set.cloudAt(slot));
         return slot;
       },
       0},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    auto palette = adaptivePalette();
    palette->SetState(SortedPixelClouds::CYCLE_OPEN);
    palette->InsertPixelSet(cloudOf(kA, 5));
    const int slot = way.prepare(*palette);
    ASSERT_GE(slot, 0);
    std::vector<int> before;
    for (int s = 0; s < palette->capacity(); ++s) before.push_back(palette->cloudAt(s)->mPixelCount);
    const int inUse = palette->inUse();
    const std::size_t mapped = palette->map().size();
    palette->RemovePixels(slot, 2);
    for (int s = 0; s < palette->capacity(); ++s)
      EXPECT_EQ(palette->cloudAt(s)->mPixelCount, before[static_cast<std::size_t>(s)] - (s == slot ? way.removed : 0))
          << "slot " << s;
    EXPECT_EQ(palette->inUse(), inUse);
    EXPECT_EQ(palette->map().size(), mapped);
  }
}

}  // namespace
