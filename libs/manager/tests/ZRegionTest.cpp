// The region algebra against libX11's on random inputs, box for box, first
// inside the 16-bit range libX11 handles and then moved and stretched far
// beyond it.
#include "graphic/ZRegion.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "XRegionReference.h"

namespace {

using hx::Box;
using hx::ZRegion;
using xref::XReg;

std::string describe(const ZRegion& z)
{
  std::ostringstream os;
  os << "extents (" << z.extents.left << "," << z.extents.top << "," << z.extents.right << ","
     << z.extents.bottom << ") boxes";
  for (const Box& b : z.rects) os << " (" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
  return os.str();
}

// The extents of an empty region are no coordinates of any box (they are
// (0, 0, 0, 0), or where offsets moved them), so under a map other than the
// identity only emptiness is compared for them.
void expectSame(const ZRegion& ours, const ZRegion& reference, const std::string& what, bool exactEmptyExtents)
{
  const bool extentsMatter = !reference.rects.empty() || exactEmptyExtents;
  EXPECT_TRUE(ours.rects == reference.rects && (!extentsMatter || ours.extents == reference.extents))
      << what << "\n ours:      " << describe(ours) << "\n reference: " << describe(reference);
}

// A strictly increasing map of coordinates: the region algebra only compares
// coordinates, so mapping every input and the reference result by it must
// give our result. Lengths (offsets, shrink amounts, rectangle sizes) scale
// by `mul` alone.
struct CoordMap {
  const char* name;
  int64_t mul;
  int64_t add;
  int rounds;
  int32_t operator()(int64_t v) const
  {
    const int64_t m = v * mul + add;
    if (m < std::numeric_limits<int32_t>::min() || m > std::numeric_limits<int32_t>::max())
      ADD_FAILURE() << "map leaves 32 bits at " << v;
    return static_cast<int32_t>(m);
  }
  int32_t length(int64_t d) const { return static_cast<int32_t>(d * mul); }
};

void PrintTo(const CoordMap& m, std::ostream* os) { *os << m.name; }

struct Rect4 {
  int x, y, w, h;
};

// A random region: a few rectangles on a coarse lattice so that edges meet
// and bands coalesce often.
std::vector<Rect4> randomRects(std::mt19937& rng)
{
  std::uniform_int_distribution<int> count(0, 24);
  std::uniform_int_distribution<int> unitPick(1, 8);
  const int unit = unitPick(rng);
  std::uniform_int_distribution<int> pos(-30, 30);
  std::uniform_int_distribution<int> size(1, 12);
  std::vector<Rect4> rects(count(rng));
  for (auto& r : rects) r = {pos(rng) * unit, pos(rng) * unit, size(rng) * unit, size(rng) * unit};
  return rects;
}

void build(const std::vector<Rect4>& rects, const CoordMap& map, XReg& x, ZRegion& z)
{
  for (const auto& r : rects) {
    x.addRect(r.x, r.y, r.w, r.h);
    hx::ZUnionBoxWithRegion(Box{map(r.x), map(r.x + r.w), map(r.y), map(r.y + r.h)}, z, z);
  }
}

class ZRegionAgainstLibX11 : public ::testing::TestWithParam<CoordMap> {};

TEST_P(ZRegionAgainstLibX11, RandomAlgebraGivesTheSameBoxes)
{
  const CoordMap map = GetParam();
  auto mapped = [&](Region x) { return xref::readBoxes(x, map); };
  const bool identity = map.mul == 1 && map.add == 0;
  auto expectSame = [identity](const ZRegion& ours, const ZRegion& reference, const std::string& what) {
    ::expectSame(ours, reference, what, identity);
  };
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> small(-6, 6);
  std::uniform_int_distribution<int> coord(-300, 300);
  std::uniform_int_distribution<int> extent(0, 60);

  // Binary operations, both into a fresh region and in place into the first
  // operand (destination aliasing a source).
  struct BinaryOp {
    const char* name;
    std::function<void(const ZRegion&, const ZRegion&, ZRegion&)> ours;
    std::function<int(Region, Region, Region)> reference;
  };
  const BinaryOp ops[] = {
      {"union", hx::ZUnionRegion, XUnionRegion},
      {"intersect", hx::ZIntersectRegion, XIntersectRegion},
      {"subtract", hx::ZSubtractRegion, XSubtractRegion},
      {"xor", hx::ZXorRegion, XXorRegion},
  };

  for (int round = 0; round < map.rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto rectsA = randomRects(rng);
    const auto rectsB = randomRects(rng);
    XReg xa, xb;
    ZRegion a, b;
    build(rectsA, map, xa, a);
    build(rectsB, map, xb, b);
    expectSame(a, mapped(xa.get()), "built a");
    expectSame(b, mapped(xb.get()), "built b");

    for (const auto& op : ops) {
      XReg xr;
      op.reference(xa.get(), xb.get(), xr.get());
      const ZRegion expected = mapped(xr.get());
      ZRegion fresh;
      op.ours(a, b, fresh);
      expectSame(fresh, expected, std::string(op.name) + " into a new region");
      ZRegion inPlace = a;
      op.ours(inPlace, b, inPlace);
      expectSame(inPlace, expected, std::string(op.name) + " in place");
      ZRegion withItself;
      op.ours(a, a, withItself);
      XReg xs;
      op.reference(xa.get(), xa.get(), xs.get());
      expectSame(withItself, mapped(xs.get()), std::string(op.name) + " with itself");
    }

    {
      const int dx = small(rng) * 7, dy = small(rng) * 5;
      ZRegion moved = a;
      hx::ZOffsetRegion(moved, map.length(dx), map.length(dy));
      XReg xm;
      XUnionRegion(xa.get(), xa.get(), xm.get());
      XOffsetRegion(xm.get(), dx, dy);
      // Offsets move by lengths: compare against the reference moved alike.
      expectSame(moved, mapped(xm.get()), "offset");
    }
    {
      const int dx = small(rng), dy = small(rng);
      ZRegion shrunk = a;
      hx::ZShrinkRegion(shrunk, map.length(dx), map.length(dy));
      XReg xs;
      XUnionRegion(xa.get(), xa.get(), xs.get());
      XShrinkRegion(xs.get(), dx, dy);
      expectSame(shrunk, mapped(xs.get()), "shrink by " + std::to_string(dx) + "," + std::to_string(dy));
    }

    EXPECT_EQ(hx::ZEqualRegion(a, b), XEqualRegion(xa.get(), xb.get()) != 0);
    EXPECT_TRUE(hx::ZEqualRegion(a, ZRegion(a)));
    for (int k = 0; k < 8; ++k) {
      const int px = coord(rng), py = coord(rng);
      EXPECT_EQ(hx::ZPointInRegion(a, map(px), map(py)), XPointInRegion(xa.get(), px, py) != 0)
          << "point " << px << "," << py;
      const int w = extent(rng), h = extent(rng);
      EXPECT_EQ(hx::ZRectInRegion(a, map(px), map(py), map.length(w), map.length(h)),
                XRectInRegion(xa.get(), px, py, w, h))
          << "rect " << px << "," << py << " " << w << "x" << h;
    }
  }
}

// Rectangles up to ±300 units of at most 8 pixels, sizes up to 96: every map
// below keeps all coordinates inside 32 bits.
INSTANTIATE_TEST_SUITE_P(Coordinates, ZRegionAgainstLibX11,
                         ::testing::Values(CoordMap{"inside16Bits", 1, 0, 2000},
                                           CoordMap{"stretched", 700000, 12345, 500},
                                           CoordMap{"nearTop", 1, 2147480000, 500},
                                           CoordMap{"nearBottom", 1, -2147480000, 500},
                                           CoordMap{"stretchedAndMoved", 300000, -1400000000, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZRegion, CoversTheWholeCoordinateRange)
{
  const int32_t lo = std::numeric_limits<int32_t>::min();
  const int32_t hi = std::numeric_limits<int32_t>::max();
  ZRegion whole, middle;
  hx::ZUnionBoxWithRegion(Box{lo, hi, lo, hi}, whole, whole);
  hx::ZUnionBoxWithRegion(Box{-5, 5, -5, 5}, middle, middle);

  ZRegion ring;
  hx::ZSubtractRegion(whole, middle, ring);
  ASSERT_EQ(ring.numRects(), 4);
  EXPECT_EQ(ring.rects[0], (Box{lo, hi, lo, -5}));
  EXPECT_EQ(ring.rects[1], (Box{lo, -5, -5, 5}));
  EXPECT_EQ(ring.rects[2], (Box{5, hi, -5, 5}));
  EXPECT_EQ(ring.rects[3], (Box{lo, hi, 5, hi}));
  EXPECT_EQ(ring.extents, (Box{lo, hi, lo, hi}));

  EXPECT_FALSE(hx::ZPointInRegion(ring, 0, 0));
  EXPECT_TRUE(hx::ZPointInRegion(ring, hi - 1, lo));
  EXPECT_EQ(hx::ZRectInRegion(ring, 1000000000, 1000000000, 1000000000, 1000000000), hx::ZRectangleIn);
  EXPECT_EQ(hx::ZRectInRegion(ring, -10, -10, 20, 20), hx::ZRectanglePart);

  ZRegion back;
  hx::ZUnionRegion(ring, middle, back);
  EXPECT_EQ(back.rects, whole.rects);

  ZRegion grown = middle;
  hx::ZShrinkRegion(grown, -1000000000, -3);
  ASSERT_EQ(grown.numRects(), 1);
  EXPECT_EQ(grown.rects[0], (Box{-1000000005, 1000000005, -8, 8}));
}

TEST(ZRegion, EmptyOperandsAndMovedEmptyRegions)
{
  ZRegion empty, box;
  hx::ZUnionBoxWithRegion(Box{0, 10, 0, 10}, box, box);
  hx::ZUnionBoxWithRegion(Box{5, 5, 0, 10}, box, box);  // zero width adds nothing
  ASSERT_EQ(box.numRects(), 1);

  ZRegion out;
  hx::ZIntersectRegion(box, empty, out);
  EXPECT_TRUE(out.rects.empty());
  EXPECT_EQ(out.extents, Box{});

  // A moved empty region keeps its moved extents, as in libX11, yet still
  // equals every other empty region.
  ZRegion moved;
  hx::ZOffsetRegion(moved, 7, 9);
  EXPECT_EQ(moved.extents, (Box{7, 7, 9, 9}));
  EXPECT_TRUE(hx::ZEqualRegion(moved, empty));
  EXPECT_TRUE(hx::ZEqualRegionWOffset(moved, empty, 1, 2));
  EXPECT_FALSE(hx::ZPointInRegion(moved, 7, 9));
}

}  // namespace
