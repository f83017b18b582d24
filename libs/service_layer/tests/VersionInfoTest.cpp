#include "startup/VersionInfo.h"

#include "support/VersionParts.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace {

using tirem::VersionInfo;

using service::testing::parts;

struct ReadCase {
  const char* text;
  std::vector<int> read;
  std::vector<int> min;
  std::vector<int> max;
};

constexpr int kMax = 2147483647;

TEST(VersionInfo, ReadsTextsAloneAndUnderBothFillers)
{
  const ReadCase cases[] = {
      {"1.2", {1, 2, -1, -1}, {1, 2, 0, 0}, {1, 2, kMax, kMax}},
      {" * ", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"*", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"", {-1, -1, -1, -1}, {-1, 0, 0, 0}, {-1, kMax, kMax, kMax}},
      {"v1.2", {-1, -1, -1, -1}, {-1, 0, 0, 0}, {-1, kMax, kMax, kMax}},
      {"1.2.3.4.5", {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"15.0.0.1", {15, 0, 0, 1}, {15, 0, 0, 1}, {15, 0, 0, 1}},
      // Blanks before a number are read over, blanks before a full stop end it.
      {" 1. 2.3", {1, 2, 3, -1}, {1, 2, 3, 0}, {1, 2, 3, kMax}},
      {"1 .2", {1, -1, -1, -1}, {1, 0, 0, 0}, {1, kMax, kMax, kMax}},
      {"1..2", {1, -1, -1, -1}, {1, 0, 0, 0}, {1, kMax, kMax, kMax}},
      {"2.x.3", {2, -1, -1, -1}, {2, 0, 0, 0}, {2, kMax, kMax, kMax}},
      {"1.2.3.4rc", {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"* 1", {-1, -1, -1, -1}, {-1, 0, 0, 0}, {-1, kMax, kMax, kMax}},
      // Blanks at either end are trimmed; only blanks are no number.
      {"   ", {-1, -1, -1, -1}, {-1, 0, 0, 0}, {-1, kMax, kMax, kMax}},
      {"  1.4  ", {1, 4, -1, -1}, {1, 4, 0, 0}, {1, 4, kMax, kMax}},
      {"\t1.4", {1, 4, -1, -1}, {1, 4, 0, 0}, {1, 4, kMax, kMax}},
      {"*  ", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // A number keeps its low 32 bits as a signed value.
      {"2147483648.4294967295.4294967297", {-2147483647 - 1, -1, 1, -1}, {-2147483647 - 1, 0, 1, 0},
       {-2147483647 - 1, kMax, 1, kMax}},
  };
  for (const ReadCase& c : cases) {
    VersionInfo read;
    read.readVersion(c.text);
    EXPECT_EQ(parts(read), c.read) << '"' << c.text << '"';
    EXPECT_EQ(parts(VersionInfo::createMinVersion(c.text)), c.min) << '"' << c.text << '"';
    EXPECT_EQ(parts(VersionInfo::createMaxVersion(c.text)), c.max) << '"' << c.text << '"';
    EXPECT_EQ(parts(VersionInfo(c.text)), c.min) << '"' << c.text << '"';
  }
}

TEST(VersionInfo, ReadingForgetsThePreviousVersion)
{
  VersionInfo version("1.2.3.4");
  version.readVersion("7");
  EXPECT_EQ(parts(version), (std::vector<int>{7, -1, -1, -1}));
  EXPECT_EQ(parts(VersionInfo(nullptr)), (std::vector<int>{-1, 0, 0, 0}));
}

TEST(VersionInfo, TextFormAndClassification)
{
  struct Case {
    const char* text;
    const char* printed;
    bool any;
    bool valid;
    bool precise;
  };
  const Case cases[] = {
      {"*", "*", true, true, false},
      {"0.0.0.1", "0.0.0.1", false, true, true},
      {"1.2", "1.2.0.0", false, true, true},
      {"", "-1.0.0.0", false, false, false},
  };
  for (const Case& c : cases) {
    const VersionInfo version(c.text);
    EXPECT_EQ(version.asString(), c.printed) << c.text;
    std::ostringstream os;
    os << version;
    EXPECT_EQ(os.str(), c.printed) << c.text;
    EXPECT_EQ(version.isAny(), c.any) << c.text;
    EXPECT_EQ(version.isValid(), c.valid) << c.text;
    EXPECT_EQ(version.isPrecise(), c.precise) << c.text;
  }
  VersionInfo readOnly;
  readOnly.readVersion("1.2");
  EXPECT_EQ(readOnly.asString(), "1.2.-1.-1");
  EXPECT_FALSE(readOnly.isValid());
  EXPECT_FALSE(readOnly.isPrecise());
  VersionInfo unset;
  EXPECT_EQ(unset.asString(), "-1.-1.-1.-1");
  EXPECT_EQ(VersionInfo::asString(0, 0, 0, 0), "0.0.0.0");
  EXPECT_EQ(VersionInfo::asString(-1, 2, 2147483647, 4), "-1.2.2147483647.4");
}

TEST(VersionInfo, OrdersPartByPartAsSignedNumbers)
{
  const std::pair<const char*, const char*> ascending[] = {
      {"1.9.0.0", "1.10.0.0"}, {"1.99.99.99", "2.0.0.0"}, {"1.2.3.4", "1.2.3.5"},
      {"1.2.3.9", "1.2.4.0"},  {"*", "0.0.0.1"},          {"", "*"},
  };
  for (const auto& [lower, higher] : ascending) {
    EXPECT_TRUE(VersionInfo(lower).less(VersionInfo(higher))) << lower << " < " << higher;
    EXPECT_FALSE(VersionInfo(higher).less(VersionInfo(lower))) << higher << " !< " << lower;
  }
  const VersionInfo same("3.1.4.1");
  EXPECT_FALSE(same.less(same));
  EXPECT_FALSE(same.less(VersionInfo("3.1.4.1")));

  // Ordered containers keyed by version use less.
  const auto byLess = [](const VersionInfo& a, const VersionInfo& b) { return a.less(b); };
  std::map<VersionInfo, int, decltype(byLess)> byVersion(byLess);
  byVersion[VersionInfo("2.0")] = 2;
  byVersion[VersionInfo("1.10")] = 1;
  byVersion[VersionInfo("2.0.0.0")] = 3;
  ASSERT_EQ(byVersion.size(), 2u);
  EXPECT_EQ(byVersion.begin()->second, 1);
  EXPECT_EQ(byVersion.rbegin()->second, 3);
}

TEST(VersionInfo, SetResetAndCopy)
{
  VersionInfo version("1.2.3.4");
  version.set(0, 9);
  version.set(3, 4294967295u);
  version.set(4, 7);  // no fifth part
  EXPECT_EQ(parts(version), (std::vector<int>{9, 2, 3, -1}));
  version.reset();
  EXPECT_EQ(parts(version), (std::vector<int>{-1, -1, -1, -1}));

  std::vector<int> six(6, 42);
  VersionInfo("5.6.7.8").copy(&six);
  EXPECT_EQ(six, (std::vector<int>{5, 6, 7, 8}));
  std::vector<int> empty;
  VersionInfo("5.6").copy(&empty);
  EXPECT_EQ(empty, (std::vector<int>{5, 6, 0, 0}));
  VersionInfo("5.6").copy(nullptr);
}

}  // namespace
