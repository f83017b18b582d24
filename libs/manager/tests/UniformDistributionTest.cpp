#include "time/UniformDistribution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hx::time::UniformDistribution;

UniformDistribution latency1000()
{
  return UniformDistribution(0, 1000, 100, 10, "desktopsharing - latency, from 0 - 1000 ms , in 10 steps",
                             "desktopsharing_1000ms");
}

std::vector<std::uint32_t> counts(const UniformDistribution& d)
{
  std::vector<std::uint32_t> all{d.lower_range()};
  for (std::uint32_t c : d.range()) all.push_back(c);
  all.push_back(d.upper_range());
  return all;
}

std::vector<std::string> names(const std::vector<UniformDistribution>& found)
{
  std::vector<std::string> out;
  for (const auto& d : found) out.emplace_back(d.name());
  return out;
}

TEST(UniformDistribution, PrintsHeadAndCounts)
{
  UniformDistribution d = latency1000();
  for (float probe : {50.f, 250.f, 250.f, 1200.f}) d.addprobe(probe);
  std::ostringstream os;
  os << d;
  EXPECT_EQ(os.str(),
            "desktopsharing - latency, from 0 - 1000 ms , in 10 steps, exeeds lower bound (<0),10 probe segments, "
            "exeeds upper bound (>= 1000)\n"
            "0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1");

  UniformDistribution undescribed(0, 10, 1, 10, nullptr, "x");
  std::ostringstream bad;
  bad << undescribed;
  EXPECT_TRUE(bad.bad());
}

TEST(UniformDistribution, ProbesFallIntoBucketsCutTowardZero)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int slot;  // 0 below, 1..10 bucket + 1, 11 above
  } cases[] = {
      {0, 1},      {-50, 1},  {-100, 0}, {-100.5f, 0}, {99.99f, 1}, {100, 2},
      {999.9f, 10}, {1000, 11}, {1e30f, 11}, {inf, 11}, {-inf, 0}, {nan, 0},
  };
  for (const Case& c : cases) {
    UniformDistribution d = latency1000();
    d.addprobe(c.value);
    std::vector<std::uint32_t> expected(12, 0);
    expected[static_cast<size_t>(c.slot)] = 1;
    EXPECT_EQ(counts(d), expected) << c.value;
  }
}

TEST(UniformDistribution, OddShapesCountWithoutTouchingMissingBuckets)
{
  UniformDistribution zeroWidth(0, 0, 0, 4, "d", "zeroWidth");
  zeroWidth.addprobe(0);   // 0 / 0
  zeroWidth.addprobe(1);   // + infinity
  zeroWidth.addprobe(-1);  // - infinity
  EXPECT_EQ(counts(zeroWidth), (std::vector<std::uint32_t>{2, 0, 0, 0, 0, 1}));

  UniformDistribution negative(0, 10, 1, -3, "d", "negative");
  negative.addprobe(1);
  EXPECT_TRUE(negative.range().empty());
  EXPECT_EQ(negative.upper_range(), 1u);
}

TEST(UniformDistribution, ResetClearsCounts)
{
  UniformDistribution d = latency1000();
  for (float probe : {-1.f, 5.f, 5000.f}) d.addprobe(probe);
  d.reset();
  EXPECT_EQ(counts(d), std::vector<std::uint32_t>(12, 0));
}

TEST(UniformDistribution, RegistryFindsByWildcardOnceEach)
{
  auto a = std::make_unique<UniformDistribution>(0, 10, 1, 10, "a", "reg_test_a1");
  auto b = std::make_unique<UniformDistribution>(0, 10, 1, 10, "b", "reg_test_b22");
  UniformDistribution unregistered(0, 10, 1, 10, "c", "reg_test_c");
  a->registerSelf();
  a->registerSelf();
  UniformDistribution::insert(b.get());
  a->addprobe(3);

  struct Case {
    const char* pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"reg_test_a1", {"reg_test_a1"}},
      {"reg_test_?1", {"reg_test_a1"}},
      {"reg_test_?2", {}},
      {"reg_*2", {"reg_test_b22"}},
      {"*_b*", {"reg_test_b22"}},
      {"reg_test_A*", {}},
      {"reg_test_c", {}},
  };
  for (const Case& c : cases) {
    std::vector<UniformDistribution> found;
    UniformDistribution::find(&found, c.pattern);
    EXPECT_EQ(names(found), c.found) << c.pattern;
  }

  std::vector<UniformDistribution> both;
  UniformDistribution::find(&both, "reg_test_*");
  ASSERT_EQ(both.size(), 2u);
  const bool aFirst = a.get() < b.get();
  EXPECT_EQ(std::string(both[aFirst ? 0 : 1].name()), "reg_test_a1");
  EXPECT_EQ(both[aFirst ? 0 : 1].range()[3], 1u) << "a copy carries the counts";
  UniformDistribution::find(nullptr, "*");

  UniformDistribution::erase(b.get());
  a.reset();  // leaves the registry as it ends
  std::vector<UniformDistribution> none;
  UniformDistribution::find(&none, "reg_test_*");
  EXPECT_TRUE(none.empty());
}

TEST(UniformDistribution, SumsUpBucketWise)
{
  EXPECT_TRUE(UniformDistribution::sum_up({}).range().empty());
  EXPECT_EQ(UniformDistribution::sum_up({}).name(), nullptr);

  UniformDistribution a = latency1000();
  for (float probe : {-500.f, 50.f, 950.f, 2000.f}) a.addprobe(probe);
  const UniformDistribution single = UniformDistribution::sum_up({a});
  EXPECT_EQ(counts(single), counts(a));
  EXPECT_EQ(single.name(), a.name());
  EXPECT_EQ(single.description(), a.description());
  EXPECT_EQ(single.lowerBound(), a.lowerBound());
  EXPECT_EQ(single.upperBound(), a.upperBound());
  EXPECT_EQ(single.width(), a.width());
  EXPECT_EQ(single.segments(), a.segments());

  UniformDistribution shorter(0, 300, 100, 3, "short", "short");
  for (float probe : {-101.f, 150.f, 150.f, 400.f}) shorter.addprobe(probe);
  const UniformDistribution sum = UniformDistribution::sum_up({shorter, a});
  EXPECT_EQ(sum.range(), (std::vector<std::uint32_t>{1, 2, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(sum.lower_range(), 2u);
  EXPECT_EQ(sum.upper_range(), 2u);
  EXPECT_STREQ(sum.name(), "short");
  EXPECT_EQ(sum.segments(), 3);
}

}  // namespace
