#include "bitmap_compression/PixelCloud.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using service::bmp_processing::PixelCloud;
using Frequent = PixelCloud::FrequentColor;

// The frequent-colour rule, entry by entry: the first entry before the
// first empty one that holds the colour counts up; else the first empty
// entry takes it, or, with all four taken, the first of the smallest counts.
void addByTheRule(Frequent (&f)[4], std::uint32_t colour, int count)
{
  const std::uint32_t rgb = colour & 0x00ffffffu;
  int replace = 0;
  for (int i = 0; i < 4; ++i) {
    if (f[i].count != 0 && f[i].colour == rgb) {
      f[i].count += count;
      return;
    }
    if (f[i].count == 0) {
      replace = i;
      break;
    }
    if (f[i].count < f[replace].count) replace = i;
  }
  f[replace] = {count, rgb};
}

// Fixed cases: the colour found behind a taken entry, an empty entry before
// a later copy of the colour (which it hides), ties among the smallest
// counts, and a count equal to the colour's value.
TEST(PixelCloudTest, FrequentColoursFollowTheEntryWalk)
{
  struct Case {
    Frequent before[4];
    std::uint32_t colour;
    int count;
    Frequent after[4];
  };
  const std::vector<Case> cases = {
      {{{3, 0x10}, {5, 0x20}, {0, 0}, {0, 0}}, 0xff000020u, 2, {{3, 0x10}, {7, 0x20}, {0, 0}, {0, 0}}},
      {{{3, 0x10}, {5, 0x20}, {0, 0}, {0, 0}}, 0x30u, 1, {{3, 0x10}, {5, 0x20}, {1, 0x30}, {0, 0}}},
      {{{3, 0x10}, {0, 0x30}, {4, 0x30}, {0, 0}}, 0x30u, 2, {{3, 0x10}, {2, 0x30}, {4, 0x30}, {0, 0}}},
      {{{4, 0x10}, {2, 0x20}, {9, 0x30}, {2, 0x40}}, 0x50u, 1, {{4, 0x10}, {1, 0x50}, {9, 0x30}, {2, 0x40}}},
      {{{4, 0x10}, {6, 0x20}, {9, 0x30}, {5, 0x40}}, 0x40u, 3, {{4, 0x10}, {6, 0x20}, {9, 0x30}, {8, 0x40}}},
      {{{0x60, 0x10}, {2, 0x60}, {1, 0x30}, {7, 0x40}}, 0x60u, 1, {{0x60, 0x10}, {3, 0x60}, {1, 0x30}, {7, 0x40}}},
      {{{2, 0x60}, {2, 0x60}, {1, 0x30}, {7, 0x40}}, 0x60u, 1, {{3, 0x60}, {2, 0x60}, {1, 0x30}, {7, 0x40}}},
      {{{-1, 0x10}, {2, 0x20}, {1, 0x30}, {7, 0x40}}, 0x50u, 4, {{4, 0x50}, {2, 0x20}, {1, 0x30}, {7, 0x40}}},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    PixelCloud cloud;
    for (int i = 0; i < 4; ++i) cloud.mFrequent[i] = cases[n].before[i];
    cloud.AddPixelsRgb(cases[n].colour, 0, cases[n].count);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(cloud.mFrequent[i].count, cases[n].after[i].count) << "case " << n << " entry " << i;
      EXPECT_EQ(cloud.mFrequent[i].colour, cases[n].after[i].colour) << "case " << n << " entry " << i;
    }
  }
}

// Random entries (empty ones anywhere, repeated colours, any counts) and
// colours from a small set, so that hits, misses and replacements all
// happen, against the rule above; the sums and counts grow with each run.
TEST(PixelCloudTest, RunsOfPixelsAgreeWithTheRuleFromAnyEntries)
{
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    PixelCloud cloud;
    Frequent expected[4];
    for (int i = 0; i < 4; ++i) {
      const int count = static_cast<int>(random() % 5) - (random() % 8 == 0 ? 2 : 0);
      cloud.mFrequent[i] = expected[i] = {count, static_cast<std::uint32_t>(random() % 6)};
    }
    for (int step = 0; step < 6; ++step) {
      const std::uint32_t colour = static_cast<std::uint32_t>(random() % 6) | (random() % 2 != 0 ? 0x7f000000u : 0u);
      const int count = 1 + static_cast<int>(random() % 3);
      const std::int32_t pixels = cloud.mPixelCount, blue = cloud.mSumBlue;
      cloud.AddPixelsRgb(colour, 1, count);
      addByTheRule(expected, colour, count);
      ASSERT_EQ(cloud.mPixelCount, pixels + count);
      ASSERT_EQ(cloud.mSumBlue, blue + static_cast<std::int32_t>(colour & 0xff) * count);
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cloud.mFrequent[i].count, expected[i].count) << "round " << round << " entry " << i;
        ASSERT_EQ(cloud.mFrequent[i].colour, expected[i].colour) << "round " << round << " entry " << i;
      }
    }
  }
}

// Fixed cases: an empty entry taken although a smaller count lies before
// it, ties among the smallest, an incoming count no entry lies below, and
// the same colour entered twice (entries are not combined).
TEST(PixelCloudTest, MergedFrequentColoursFollowTheEntryWalk)
{
  struct Case {
    Frequent ours[4];
    Frequent theirs[4];
    Frequent after[4];
  };
  const std::vector<Case> cases = {
      {{{1, 0x10}, {0, 0}, {0, 0}, {0, 0}}, {{5, 0x20}, {0, 0}, {0, 0}, {0, 0}}, {{1, 0x10}, {5, 0x20}, {0, 0}, {0, 0}}},
      {{{4, 0x10}, {2, 0x20}, {2, 0x30}, {9, 0x40}}, {{3, 0x50}, {0, 0}, {0, 0}, {0, 0}}, {{4, 0x10}, {3, 0x50}, {2, 0x30}, {9, 0x40}}},
      {{{4, 0x10}, {2, 0x20}, {2, 0x30}, {9, 0x40}}, {{2, 0x50}, {0, 0}, {0, 0}, {0, 0}}, {{4, 0x10}, {2, 0x20}, {2, 0x30}, {9, 0x40}}},
      {{{4, 0x10}, {2, 0x20}, {2, 0x30}, {9, 0x40}}, {{3, 0x50}, {3, 0x60}, {5, 0x10}, {0, 0x70}},
       {{4, 0x10}, {5, 0x10}, {3, 0x60}, {9, 0x40}}},
      {{{3, 0x10}, {0, 0x20}, {1, 0x30}, {0, 0}}, {{2, 0x10}, {7, 0x10}, {0, 0}, {0, 0}}, {{3, 0x10}, {2, 0x10}, {1, 0x30}, {7, 0x10}}},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    PixelCloud ours, theirs;
    for (int i = 0; i < 4; ++i) {
      ours.mFrequent[i] = cases[n].ours[i];
      theirs.mFrequent[i] = cases[n].theirs[i];
    }
    ours.Merge(theirs);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ours.mFrequent[i].count, cases[n].after[i].count) << "case " << n << " entry " << i;
      EXPECT_EQ(ours.mFrequent[i].colour, cases[n].after[i].colour) << "case " << n << " entry " << i;
    }
  }
}

// A run that founds a cloud: the cloud as one pixel founded it and the
// run's other pixels were added, whatever its earlier life left behind
// (indices, frequent colours, sums, a palette colour, known).
TEST(PixelCloudTest, FoundingFromARunSetsEveryFieldOnce)
{
  struct Case {
    std::uint32_t colour;
    int edges, count, index;
    std::int32_t red, green, blue;
  };
  const std::vector<Case> cases = {
      {0x102030u, 0, 1, 0, 0x10, 0x20, 0x30},
      {0x102030u, 2, 3, 7, 3 * 0x10, 3 * 0x20, 3 * 0x30},
      {0xff00ffu, 256, 256, 15, 256 * 0xff, 0, 256 * 0xff},
      {0x000001u, 1, 9, 3, 0, 0, 9},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    PixelCloud cloud;
    // An earlier life of the pool cloud.
    cloud.mPaletteIndices = {4, 5};
    cloud.mFrequent[0] = {6, c.colour};
    cloud.mFrequent[1] = {2, 0x777777u};
    cloud.mFrequent[3] = {1, 0x888888u};
    cloud.mSumRed = cloud.mSumGreen = cloud.mSumBlue = cloud.mSumAlpha = 99;
    cloud.mEdgeCount = cloud.mPixelCount = 50;
    cloud.mPaletteColor = 0x123456u;
    cloud.mKnown = true;
    cloud.ResetRun(hx::RGBQUAD(c.colour), c.edges, c.count, c.index);
    SCOPED_TRACE("case " + std::to_string(n));
    EXPECT_EQ(cloud.mRepresentativeColor, c.colour);
    EXPECT_EQ(cloud.mFirstColor, c.colour);
    EXPECT_EQ(cloud.mPaletteIndices, std::vector<std::int32_t>{c.index});
    EXPECT_EQ(cloud.mPaletteColor, service::bmp_processing::TRANSPARENT_STAMP);
    EXPECT_FALSE(cloud.mKnown);
    EXPECT_EQ(cloud.mSumRed, c.red);
    EXPECT_EQ(cloud.mSumGreen, c.green);
    EXPECT_EQ(cloud.mSumBlue, c.blue);
    EXPECT_EQ(cloud.mSumAlpha, 0);
    EXPECT_EQ(cloud.mEdgeCount, c.edges);
    EXPECT_EQ(cloud.mPixelCount, c.count);
    EXPECT_EQ(cloud.mFrequent[0].count, c.count);
    EXPECT_EQ(cloud.mFrequent[0].colour, c.colour);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(cloud.mFrequent[i].count, 0) << "entry " << i;
    // The same cloud reached through one founding pixel and the others added.
    PixelCloud stepwise;
    stepwise.Reset(hx::RGBQUAD(c.colour), c.edges > 0, c.index);
    if (c.count > 1) stepwise.AddPixelsRgb(c.colour, c.edges - (c.edges > 0 ? 1 : 0), c.count - 1);
    EXPECT_EQ(stepwise.mSumRed, cloud.mSumRed);
    EXPECT_EQ(stepwise.mEdgeCount, cloud.mEdgeCount);
    EXPECT_EQ(stepwise.mFrequent[0].count, cloud.mFrequent[0].count);
  }
}

}  // namespace
