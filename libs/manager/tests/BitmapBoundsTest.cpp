// Random rectangles, regions, points, origins and clips, near and far (up to
// the ends of the 32-bit range), against every bitmap operation that takes
// them: no operation may write outside the pixels of its bitmaps (the guard
// words around lent buffers stay intact) or read outside them (the sanitizer
// build watches the owned source bitmaps), and none may take long.
#include "graphic/Bitmap.h"
#include "graphic/BitmapScaling.h"

#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Region;

constexpr unsigned kGuard = 0xDEADBEEFu;
constexpr std::size_t kGuardWords = 64;

// A bitmap over lent memory with guard words on both sides.
struct GuardedBitmap {
  GuardedBitmap(int w, int h, bool alpha)
      : memory(std::size_t(w) * std::size_t(h) + 2 * kGuardWords, kGuard), bitmap(0, 0, false, false)
  {
    for (std::size_t i = kGuardWords; i < memory.size() - kGuardWords; ++i) memory[i] = unsigned(i * 2654435761u);
    bitmap.Init_wo_Context(memory.data() + kGuardWords, w, h, alpha);
  }
  bool guardsIntact() const
  {
    for (std::size_t i = 0; i < kGuardWords; ++i)
      if (memory[i] != kGuard || memory[memory.size() - 1 - i] != kGuard) return false;
    return true;
  }
  std::vector<unsigned> memory;
  Bitmap bitmap;
};

class Chooser {
public:
  explicit Chooser(unsigned seed) : rng_(seed) {}

  int coord()
  {
    static const int far[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -(1 << 30), 1 << 30, -65536, 65535};
    const int kind = pick(0, 9);
    if (kind == 0) return far[pick(0, 7)];
    return pick(-12, 28);
  }
  Point point() { return Point(coord(), coord()); }
  Rect rect()
  {
    const int a = coord(), b = coord(), c = coord(), d = coord();
    if (pick(0, 3) == 0) return Rect(a, b, c, d);  // possibly inverted
    return Rect(std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d));
  }
  Region region()
  {
    Region r;
    for (int i = pick(0, 3); i > 0; --i) r.AssignUnion(Region(rect()));
    return r;
  }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  unsigned colour() { return std::uniform_int_distribution<unsigned>()(rng_); }

private:
  std::mt19937 rng_;
};

void oneOperation(Chooser& c, Bitmap& dst, const Bitmap& src)
{
  switch (c.pick(0, 23)) {
  case 0: dst.FillRect(c.rect(), c.colour()); break;
  case 1: dst.FillTransparentRect(c.rect(), static_cast<unsigned char>(c.pick(0, 255)), c.colour()); break;
  case 2: dst.FillTransparentRegion(c.region(), 100, c.colour()); break;
  case 3: dst.DrawRect(c.rect(), c.colour()); break;
  case 4: dst.DrawLine(c.point(), c.point(), c.colour()); break;
  case 5: {
    std::lock_guard<Bitmap> hold(dst);
    dst.DrawPixelLocked(c.point(), c.colour());
    break;
  }
  case 6: dst.ReplaceColor(c.rect(), dst.isEmpty() ? 0u : dst.pixels()[0], c.colour()); break;
  case 7: dst.Invert(c.rect(), c.pick(0, 1) == 1, c.pick(0, 1) == 1); break;
  case 8: dst.SetClipping(c.region()); break;
  case 9: dst.SetOrigin(c.point()); break;
  case 10: dst.BitBlt(c.point(), src, c.region(), c.pick(0, 1) == 1); break;
  case 11: dst.BitBlt(c.point(), src, c.region(), 8 * c.pick(0, 3), 8 * c.pick(0, 3)); break;
  case 12: dst.BitBltAlpha(c.point(), src, c.rect()); break;
  case 13: dst.BitBltCopy(c.point(), src, c.rect()); break;
  case 14: dst.BitBltCopyRegionEx(c.point(), src, c.region()); break;
  case 15: dst.ExtractAlpha(c.point(), src, c.region()); break;
  case 16: dst.AddAlphaChannel(c.region(), 0u, c.colour()); break;
  case 17: dst.CopyDelta(c.point(), c.rect(), src); break;
  case 18: (void)dst.GetMainColor(c.region()); break;
  case 19: {
    // Far rectangles have their own test; here the buffers stay small.
    Rect r = c.rect();
    if (!r.isEmpty() && std::int64_t(r.right - std::int64_t(r.left)) * (r.bottom - std::int64_t(r.top)) > 4096)
    {
      const int left = std::min(r.left, INT_MAX - 40), top = std::min(r.top, INT_MAX - 40);
      r = Rect(left, top, left + c.pick(0, 40), top + c.pick(0, 40));
    }
    hx::mem::MemoryAtomList buffer;
    src.BitBlt(buffer, r);
    const std::vector<unsigned char> extra(std::size_t(c.pick(0, 300)), 7);
    buffer.push_back(extra.data(), unsigned(extra.size()));
    dst.BitBlt(c.rect(), buffer);
    break;
  }
  case 20: dst.BitBltCopy(c.point(), dst, c.rect()); break;
  case 21: dst.BitBlt(c.point(), dst, c.region(), false); break;
  case 22: hx::ScaleBitBlt(src, dst, c.rect(), c.rect()); break;
  default: dst.TranslateOrigin(c.point()); break;
  }
}

TEST(BitmapBounds, RandomOperationsStayInsideTheBitmaps)
{
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {7, 3}, {16, 16}, {3, 9}};
  for (unsigned seed = 1; seed <= 200; ++seed) {
    Chooser c(seed);
    const auto& ds = sizes[seed % 4];
    const auto& ss = sizes[(seed / 4) % 4];
    GuardedBitmap dst(ds.w, ds.h, seed % 2 == 0);
    Bitmap src(ss.w, ss.h, seed % 3 == 0, 0x80654321u);
    src.SetOrigin(c.point());
    src.SetClipping(c.region());
    for (int step = 0; step < 300; ++step) {
      oneOperation(c, dst.bitmap, src);
      ASSERT_TRUE(dst.guardsIntact()) << "seed " << seed << " step " << step;
    }
    // An empty bitmap on either side.
    Bitmap empty(0, 0, true, 0u);
    for (int step = 0; step < 40; ++step) {
      oneOperation(c, empty, dst.bitmap);
      oneOperation(c, dst.bitmap, empty);
    }
    ASSERT_TRUE(dst.guardsIntact()) << "seed " << seed;
  }
}

}  // namespace
