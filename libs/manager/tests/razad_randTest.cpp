#include "razad_rand.h"

#include "graphic/Rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned long kModulus = 2147483647;

// The state after seeding with 0 or 1 is 16807; these are the draws that follow.
constexpr unsigned long kSeedOneDraws[] = {282475249, 1622650073, 984943658, 1144108930, 470211272, 101027544};

TEST(razad_rand, StepsAreTheMinimalStandardSequence)
{
  // std::minstd_rand0 is the same generator computed with a division.
  for (const unsigned long state : {1ul, 2ul, 16807ul, 12345ul, 1043618065ul, kModulus - 1}) {
    hx::razad_rand generator(1);
    generator.slongrand(state);
    std::minstd_rand0 reference(static_cast<std::uint_fast32_t>(state));
    for (int i = 0; i < 2000; ++i) {
      const unsigned long expected = reference();
      ASSERT_EQ(generator.getRand(), expected) << "state " << state << " draw " << i;
    }
    EXPECT_EQ(hx::razad_rand::nextlongrand(static_cast<long>(state)), static_cast<long>(std::minstd_rand0(state)()));
  }
}

TEST(razad_rand, SelfTestPrintsKnownStateAndKeepsIt)
{
  hx::razad_rand generator(99);
  ::testing::internal::CaptureStdout();
  const long result = generator.chkrnd();
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "seed 1 for 10000 reps...\n1043618065\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(generator.getRand(), static_cast<unsigned long>(hx::razad_rand::nextlongrand(1043618065)));
}

TEST(razad_rand, SeedsFoldBelowTwoToTheTwentyThree)
{
  const struct {
    unsigned long seed;
    float folded;
  } cases[] = {
      {0, 0.0f},
      {1, 1.0f},
      {0x800000, 1.0f},
      {0x7FFFFF, 8388607.0f},
      {12345678901234567890ul, 5160534.0f},
      {ULONG_MAX, 262143.0f},  // 0x3FFFF: only the top bits shifted down by 46 remain
  };
  for (const auto& c : cases)
    EXPECT_EQ(hx::razad_rand::createValidSeed(c.seed), c.folded) << c.seed;
  EXPECT_LT(hx::razad_rand::createValidSeed(ULONG_MAX), 8388608.0f);
}

TEST(razad_rand, EverySeedingFormGivesTheSameSequence)
{
  for (const unsigned long seed : {0ul, 1ul, 0x800000ul}) {
    hx::razad_rand constructed(seed);
    hx::razad_rand created = hx::razad_rand::createWithSeed(seed);
    auto shared = hx::razad_rand::createPtrWithSeed(seed);
    ASSERT_TRUE(shared);
    for (const unsigned long expected : kSeedOneDraws) {
      EXPECT_EQ(constructed.getRand(), expected) << seed;
      EXPECT_EQ(created.getRand(), expected) << seed;
      EXPECT_EQ(static_cast<unsigned long>(shared->longrand()), expected) << seed;
    }
  }
}

TEST(razad_rand, InitGeneratorTakesTheIntegerPartAndAvoidsFixedPoints)
{
  const struct {
    float seed;
    unsigned long firstDraw;
  } cases[] = {
      {5.9f, 1412376245},  // integer part 5: 5 * 16807^2 mod 2^31 - 1
      {0.0f, kSeedOneDraws[0]},
      {-1.0f, kSeedOneDraws[0]},           // low 31 bits all set: a fixed point
      {2147483648.0f, kSeedOneDraws[0]},   // low 31 bits clear
      {1e30f, kSeedOneDraws[0]},
      {std::numeric_limits<float>::quiet_NaN(), kSeedOneDraws[0]},
      {std::numeric_limits<float>::infinity(), kSeedOneDraws[0]},
  };
  for (const auto& c : cases) {
    hx::razad_rand generator(7);
    generator.initGenerator(c.seed);
    EXPECT_EQ(generator.getRand(), c.firstDraw) << c.seed;
  }
}

TEST(razad_rand, SlongrandSetsTheLow31BitsWithoutAStep)
{
  const struct {
    unsigned long seed;
    unsigned long first;
    unsigned long second;
  } cases[] = {
      {0, 16807, 282475249},
      {0x100000005ul, 84035, 1412376245},
      {0x80000000ul, 0, 0},               // 0 is a fixed point of the step
      {kModulus, kModulus, kModulus},     // so is 2^31 - 1
  };
  for (const auto& c : cases) {
    hx::razad_rand generator(3);
    generator.slongrand(c.seed);
    EXPECT_EQ(generator.getRand(), c.first) << c.seed;
    EXPECT_EQ(generator.getRand(), c.second) << c.seed;
  }
  EXPECT_EQ(hx::razad_rand::nextlongrand(0), 0);
  EXPECT_EQ(hx::razad_rand::nextlongrand(static_cast<long>(kModulus)), static_cast<long>(kModulus));
}

TEST(razad_rand, CopiesContinueTheSameSequence)
{
  hx::razad_rand original(42);
  original.getRand();
  hx::razad_rand copy(original);
  hx::razad_rand assigned(1);
  assigned = original;
  for (int i = 0; i < 100; ++i) {
    const unsigned long expected = original.getRand();
    EXPECT_EQ(copy.getRand(), expected);
    EXPECT_EQ(assigned.getRand(), expected);
  }
}

TEST(razad_rand, GaussianPairsShareOneDrawAndAreStandardNormal)
{
  hx::razad_rand generator(2024);
  generator.getGasDev();
  hx::razad_rand afterFirst(generator);
  generator.getGasDev();  // the spare: no draw
  EXPECT_EQ(generator.getRand(), afterFirst.getRand());

  hx::razad_rand sampler(77);
  constexpr int kCount = 40000;
  double sum = 0;
  double squares = 0;
  for (int i = 0; i < kCount; ++i) {
    const double v = sampler.getGasDev();
    sum += v;
    squares += v * v;
  }
  const double mean = sum / kCount;
  EXPECT_NEAR(mean, 0.0, 0.03);
  EXPECT_NEAR(squares / kCount - mean * mean, 1.0, 0.05);
}

TEST(razad_rand, StandardDeviationFromLevel)
{
  const struct {
    float levelDb;
    float rate;
    float expected;
  } cases[] = {
      {0.0f, 0.5f, 1.0f},
      {10.0f, 0.5f, 0.31622777f},
      {-20.0f, 2.0f, 5.0f},
  };
  hx::razad_rand generator(1);
  for (const auto& c : cases) {
    generator.setStandardDerivation(c.levelDb, c.rate);
    EXPECT_NEAR(generator.getStandardDerivation(), c.expected, 1e-5f) << c.levelDb << " " << c.rate;
  }
  generator.setStandardDerivation(3.0f, 0.0f);
  EXPECT_TRUE(std::isinf(generator.getStandardDerivation()));
}

TEST(razad_rand, RandomRectangleDrawsInOrderInsideTheRectangle)
{
  hx::razad_rand seeded(1);
  // x = 282475249 % 100, y = 1622650073 % 100, dw = 984943658 % 51, dh = 1144108930 % 27
  const hx::Rect fixed = seeded(hx::Rect{0, 0, 100, 100});
  EXPECT_EQ(fixed.left, 49);
  EXPECT_EQ(fixed.top, 73);
  EXPECT_EQ(fixed.right, 49 + 38);
  EXPECT_EQ(fixed.bottom, 73 + 22);

  hx::razad_rand generator(5);
  const hx::Rect bounds[] = {{-10, 5, 20, 9}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {7, -3, 8, 40}};
  for (const hx::Rect& r : bounds) {
    for (int i = 0; i < 500; ++i) {
      const hx::Rect inner = generator(r);
      ASSERT_GE(inner.left, r.left);
      ASSERT_GE(inner.top, r.top);
      ASSERT_LE(inner.left, inner.right);
      ASSERT_LE(inner.top, inner.bottom);
      ASSERT_LT(inner.right, r.right);
      ASSERT_LT(inner.bottom, r.bottom);
      if (static_cast<std::int64_t>(r.right) - r.left == 1) {
        ASSERT_EQ(inner.left, r.left);
        ASSERT_EQ(inner.right, r.left);
      }
    }
  }
}

TEST(razad_rand, EmptyRectangleComesBackWithoutADraw)
{
  const hx::Rect empties[] = {{0, 0, 0, 10}, {5, 5, 10, 5}, {10, 0, 3, 8}};
  for (const hx::Rect& r : empties) {
    hx::razad_rand generator(9);
    hx::razad_rand untouched(generator);
    const hx::Rect result = generator(r);
    EXPECT_EQ(result.left, r.left);
    EXPECT_EQ(result.top, r.top);
    EXPECT_EQ(result.right, r.right);
    EXPECT_EQ(result.bottom, r.bottom);
    EXPECT_EQ(generator.getRand(), untouched.getRand());
  }
}

TEST(razad_rand, ThreadsSharingOneGeneratorDrawTheSequenceOnce)
{
  constexpr int kThreads = 8;
  constexpr int kDraws = 20000;
  hx::razad_rand shared(31337);
  hx::razad_rand reference(shared);
  std::vector<std::vector<unsigned long>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&shared, &out = drawn[t]] {
      out.reserve(kDraws);
      for (int i = 0; i < kDraws; ++i)
        out.push_back(shared.getRand());
    });
  for (auto& thread : threads)
    thread.join();

  std::vector<unsigned long> all;
  for (const auto& part : drawn)
    all.insert(all.end(), part.begin(), part.end());
  std::vector<unsigned long> expected;
  for (int i = 0; i < kThreads * kDraws; ++i)
    expected.push_back(reference.getRand());
  // Each thread's own draws keep the sequence's order.
  std::unordered_map<unsigned long, std::size_t> position;
  for (std::size_t i = 0; i < expected.size(); ++i)
    position.emplace(expected[i], i);
  for (const auto& part : drawn)
    for (std::size_t i = 1; i < part.size(); ++i)
      ASSERT_LT(position.at(part[i - 1]), position.at(part[i]));
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

TEST(razad_rand, ThreadsSharingGaussianSparesGetFiniteDeviates)
{
  hx::razad_rand shared(8);
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&shared, &count = bad[t]] {
      for (int i = 0; i < 5000; ++i)
        if (!std::isfinite(shared.getGasDev()))
          ++count;
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
