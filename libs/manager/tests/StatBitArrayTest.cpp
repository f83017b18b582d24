#include "graphic/StatBitArray.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using hx::BitArray;
using hx::Point;
using hx::Rect;
using hx::StatBitArray;

// The plain model: one bool per bit.
struct BitModel {
  int w = 0;
  int h = 0;
  std::vector<std::vector<bool>> bits;

  void resize(int nw, int nh)
  {
    bits.resize(nh);
    for (auto& row : bits) row.resize(nw, false);
    for (auto& row : bits)
      for (int x = nw; x < static_cast<int>(row.size()); ++x) row[x] = false;
    w = nw;
    h = nh;
  }
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && bits[y][x]; }
  unsigned total() const
  {
    unsigned n = 0;
    for (const auto& row : bits)
      for (bool b : row) n += b;
    return n;
  }
};

void expectSame(const StatBitArray& a, const BitModel& m, const char* step)
{
  ASSERT_EQ(a.width(), m.w) << step;
  ASSERT_EQ(a.height(), m.h) << step;
  ASSERT_TRUE(a.checkConsistency()) << step;
  ASSERT_EQ(a.sumSetPositions(), m.total()) << step;
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) ASSERT_EQ(a.test(x, y), m.at(x, y)) << step << " at " << x << "," << y;
    // Bits beyond the width stay clear.
    for (std::uint32_t word = 0; word < a.bits().stride(); ++word) {
      const int first = static_cast<int>(word * 32);
      const std::uint32_t beyond = first >= m.w ? 0xFFFFFFFFu : m.w - first >= 32 ? 0u : ~0u << (m.w - first);
      ASSERT_EQ(a.bits().word(word, y) & beyond, 0u) << step;
    }
  }
}

TEST(StatBitArray, CountsSingleBits)
{
  StatBitArray a(Point(10, 2));
  EXPECT_EQ(a.Set(3, 1), 1);
  EXPECT_EQ(a.Set(3, 1), 0);
  EXPECT_EQ(a.rowCounts(), (std::vector<int>{0, 1}));
  EXPECT_EQ(a.sumSetPositions(), 1u);
  EXPECT_EQ(a.Reset(3, 1), -1);
  EXPECT_EQ(a.Reset(3, 1), 0);
  EXPECT_EQ(a.sumSetPositions(), 0u);
}

TEST(StatBitArray, ResizeClearsAndCounts)
{
  StatBitArray a(Point(64, 4));
  a.Set();
  EXPECT_EQ(a.sumSetPositions(), 256u);
  EXPECT_EQ(a.Resize(Point(32, 2)), 192u);
  EXPECT_EQ(a.sumSetPositions(), 64u);
  EXPECT_EQ(a.rowCounts(), (std::vector<int>{32, 32}));
  EXPECT_EQ(a.Resize(Point(40, 3)), 0u);
  EXPECT_EQ(a.rowCounts(), (std::vector<int>{32, 32, 0}));
  EXPECT_TRUE(a.checkConsistency());
  a.Reset();
  EXPECT_EQ(a.sumSetPositions(), 0u);
  EXPECT_TRUE(a.checkConsistency());
}

TEST(StatBitArray, Containment)
{
  const Point size(40, 3);
  auto with = [&](std::initializer_list<Point> bits) {
    StatBitArray m(size);
    for (const Point& p : bits) m.Set(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
    return m;
  };
  const Point a(1, 0), b(35, 2), c(7, 1);
  const StatBitArray ab = with({a, b});
  EXPECT_EQ(ab.bitArrayInBitArray(with({a})), 1);
  EXPECT_EQ(ab.bitArrayInBitArray(with({a, c})), 2);
  EXPECT_EQ(ab.bitArrayInBitArray(with({c})), 0);
  EXPECT_EQ(ab.bitArrayInBitArray(with({})), 1);
  EXPECT_EQ(with({}).bitArrayInBitArray(with({a})), 0);
}

TEST(StatBitArray, EqualityAndCopies)
{
  BitArray plain;
  plain.Resize(Point(50, 4));
  plain.Set(Rect(10, 1, 45, 3));
  const StatBitArray counted(plain);
  EXPECT_EQ(counted.sumSetPositions(), 70u);
  EXPECT_EQ(counted.rowCounts(), (std::vector<int>{0, 35, 35, 0}));
  StatBitArray assigned;
  assigned = plain;
  EXPECT_TRUE(assigned.equals(counted));
  assigned.Reset(10u, 1u);
  EXPECT_FALSE(assigned.equals(counted));

  StatBitArray rows(Point(50, 4));
  EXPECT_EQ(rows.Assign(0, counted, 1, 2), 70);
  EXPECT_EQ(rows.rowCounts(), (std::vector<int>{35, 35, 0, 0}));
  EXPECT_EQ(rows.Assign(1, counted, 3, 5), -35);  // src rows it lacks copy as empty
  EXPECT_EQ(rows.rowCounts(), (std::vector<int>{35, 0, 0, 0}));
  EXPECT_EQ(rows.Assign(0, counted, 0, 0), 0);  // srcRow + rows == 0
  EXPECT_TRUE(rows.checkConsistency());
}

// Random operations against the plain model, every count checked after each.
TEST(StatBitArray, RandomOperationsMatchModel)
{
  std::mt19937 rng(42);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  StatBitArray a(Point(70, 9));
  BitModel m;
  m.resize(70, 9);
  for (int step = 0; step < 3000; ++step) {
    const int op = pick(0, 10);
    const Rect r(pick(-5, m.w + 5), pick(-3, m.h + 3), pick(-5, m.w + 5), pick(-3, m.h + 3));
    // A second matrix, sometimes of another width, for the row operations.
    const int ow = pick(0, 3) == 0 ? pick(1, 100) : m.w;
    const int oh = pick(1, 12);
    BitArray other;
    other.Resize(Point(ow, oh));
    BitModel om;
    om.resize(ow, oh);
    for (int k = pick(0, 60); k > 0; --k) {
      const int x = pick(0, ow - 1), y = pick(0, oh - 1);
      other.Set(x, y);
      om.bits[y][x] = true;
    }
    const int dst = pick(0, m.h), src = pick(0, oh), rows = pick(0, 12);
    const int common = std::min(m.w, ow);
    switch (op) {
      case 0: {
        const int x = pick(0, m.w - 1), y = pick(0, m.h - 1);
        const int change = a.Set(x, y);
        ASSERT_EQ(change, m.bits[y][x] ? 0 : 1);
        m.bits[y][x] = true;
        break;
      }
      case 1: {
        const int x = pick(0, m.w - 1), y = pick(0, m.h - 1);
        ASSERT_EQ(a.Reset(x, y), m.bits[y][x] ? -1 : 0);
        m.bits[y][x] = false;
        break;
      }
      case 2:
      case 3: {
        const bool set = op == 2;
        unsigned changed = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, m.h); ++y)
          for (int x = std::max(r.left, 0); x < std::min(r.right, m.w); ++x) {
            changed += m.bits[y][x] != set;
            m.bits[y][x] = set;
          }
        ASSERT_EQ(set ? a.Set(r) : a.Reset(r), changed);
        break;
      }
      case 4: {
        unsigned added = 0;
        for (int i = 0; i < rows && dst + i < m.h; ++i)
          for (int x = 0; x < common; ++x)
            if (om.at(x, src + i) && !m.bits[dst + i][x]) {
              m.bits[dst + i][x] = true;
              ++added;
            }
        ASSERT_EQ(a.AssignUnion(dst, other, src, rows), added);
        break;
      }
      case 5:
      case 6: {
        const bool intersect = op == 5;
        int change = 0;
        for (int i = 0; i < rows && dst + i < m.h; ++i)
          for (int x = 0; x < common; ++x) {
            const bool gone = m.bits[dst + i][x] && (intersect ? !om.at(x, src + i) : om.at(x, src + i));
            if (gone) {
              m.bits[dst + i][x] = false;
              --change;
            }
          }
        ASSERT_EQ(intersect ? a.AssignIntersect(dst, other, src, rows) : a.AssignSubtract(dst, other, src, rows),
                  change);
        break;
      }
      case 7: {
        const int fx = pick(1, 4), fy = pick(1, 3);
        unsigned added = 0;
        for (int i = 0; i < rows; ++i)
          for (int k = 0; k < ow; ++k) {
            const int x = k / fx, y = dst + i / fy;
            if (om.at(k, src + i) && x < m.w && y < m.h && !m.bits[y][x]) {
              m.bits[y][x] = true;
              ++added;
            }
          }
        ASSERT_EQ(a.AssignDownsizedTiles(dst, other, src, rows, fx, fy), added);
        break;
      }
      case 8: {
        a.Negate();
        for (auto& row : m.bits)
          for (int x = 0; x < m.w; ++x) row[x] = !row[x];
        break;
      }
      case 9: {
        const int nw = pick(1, 130), nh = pick(1, 20);
        unsigned cleared = 0;
        for (int y = 0; y < m.h; ++y)
          for (int x = 0; x < m.w; ++x) cleared += m.bits[y][x] && (x >= nw || y >= nh);
        ASSERT_EQ(a.Resize(Point(nw, nh)), cleared);
        m.resize(nw, nh);
        break;
      }
      default: {
        // The iterator walks exactly the model's set bits.
        std::vector<Point> seen;
        for (BitArray::iterator it(Point(0, 0), a.bits()); !it.atEnd(); ++it) seen.emplace_back(it.x(), it.y());
        std::vector<Point> expected;
        for (int y = 0; y < m.h; ++y)
          for (int x = 0; x < m.w; ++x)
            if (m.bits[y][x]) expected.emplace_back(x, y);
        ASSERT_EQ(seen, expected);
      }
    }
    expectSame(a, m, "random step");
  }
}

}  // namespace
