#include "bitmap_compression/PixelMask.h"

#include "graphic/Rect.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"

#include <algorithm>

namespace service {

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr int kBitsOfNibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

constexpr PixelMask<16, 16> makeFull()
{
  PixelMask<16, 16> m;
  for (std::uint64_t& w : m.mBits) w = kAllOnes;
  return m;
}

}  // namespace

constinit PixelMask<16, 16> PixelMask<16, 16>::g_allSet = makeFull();

const PixelMask<16, 16>& PixelMask<16, 16>::full()
{
  if (g_allSet.isEmpty()) g_allSet.setAll();
  return g_allSet;
}

int PixelMask<16, 16>::AddMask(const hx::Region& region)
{
  // Only a region that is exactly the tile takes the short way: another
  // single rectangle of 256 pixels (32×8, or one shifted off the tile) covers
  // other pixels and must be clipped like any region.
  if (region.NumRects() == 1) {
    const hx::Rect box = region.GetRgnBox();
    if (box.left == 0 && box.top == 0 && box.right == 16 && box.bottom == 16) {
      setAll();
      return 256;
    }
  }
  clear();
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  int area = 0;
  for (const hx::Rect& r : rects) {
    const int left = std::clamp(r.left, 0, 16);
    const int right = std::clamp(r.right, 0, 16);
    const int top = std::clamp(r.top, 0, 16);
    const int bottom = std::clamp(r.bottom, 0, 16);
    if (left >= right || top >= bottom) continue;
    // The row's bits left..right-1 as one 16-bit run.
    const std::uint64_t run = ((std::uint64_t{1} << (right - left)) - 1) << left;
    for (int y = top; y < bottom; ++y) mBits[y >> 2] |= run << (16 * (y & 3));
    area += (right - left) * (bottom - top);
  }
  return area;
}

bool PixelMask<16, 16>::isFull() const
{
  return this == &g_allSet || (mBits[0] & mBits[1] & mBits[2] & mBits[3]) == kAllOnes;
}

int PixelMask<16, 16>::count() const
{
  int n = 0;
  for (std::uint64_t w : mBits)
    for (; w != 0; w >>= 4) n += kBitsOfNibble[w & 15];
  return n;
}

bool PixelMask<16, 16>::test(int x, int y) const
{
  if (x < 0 || x > 15 || y < 0 || y > 15) return false;
  return testBit(16 * y + x);
}

void PixelMask<16, 16>::set(int x, int y)
{
  if (x < 0 || x > 15 || y < 0 || y > 15) return;
  const int n = 16 * y + x;
  mBits[n >> 6] |= std::uint64_t{1} << (n & 63);
}

void PixelMask<16, 16>::reset(int x, int y)
{
  if (x < 0 || x > 15 || y < 0 || y > 15) return;
  const int n = 16 * y + x;
  mBits[n >> 6] &= ~(std::uint64_t{1} << (n & 63));
}

void PixelMask<16, 16>::setAll()
{
  for (std::uint64_t& w : mBits) w = kAllOnes;
}

void PixelMask<16, 16>::clear()
{
  for (std::uint64_t& w : mBits) w = 0;
}

bool PixelMask<16, 16>::operator==(const PixelMask& other) const
{
  return std::equal(std::begin(mBits), std::end(mBits), std::begin(other.mBits));
}

}  // namespace service
