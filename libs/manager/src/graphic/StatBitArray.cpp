#include "graphic/StatBitArray.h"

#include "log/FullLog.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hx {

StatBitArray::StatBitArray(const Point& size)
{
  mBits.Resize(size);
  mRowCounts.assign(static_cast<std::size_t>(mBits.height()), 0);
}

StatBitArray::StatBitArray(const BitArray& src) : StatBitArray(src.size())
{
  AssignUnion(0, src, 0, height());
}

StatBitArray& StatBitArray::operator=(const BitArray& src)
{
  mBits = src;
  recount();
  return *this;
}

void StatBitArray::recount()
{
  mRowCounts.assign(static_cast<std::size_t>(height()), 0);
  mSumSetPositions = 0;
  for (int y = 0; y < height(); ++y) {
    mRowCounts[y] = static_cast<int>(mBits.countRow(y));
    mSumSetPositions += static_cast<std::uint32_t>(mRowCounts[y]);
  }
}

int StatBitArray::Assign(int dstRow, const StatBitArray& src, int srcRow, int rows)
{
  if (std::min(width(), src.width()) <= 0 || srcRow + rows == 0) return 0;
  if (dstRow < 0 || srcRow < 0 || rows <= 0) return 0;
  const int n = std::min(rows, height() - dstRow);
  const std::uint32_t words = mBits.wordsInWidth();
  const std::int64_t copiedWidth = std::min(width(), src.width());
  int change = 0;
  for (int i = 0; i < n; ++i) {
    std::uint32_t* d = mBits.row(dstRow + i);
    const std::uint32_t srcY = static_cast<std::uint32_t>(srcRow + i);
    for (std::uint32_t w = 0; w < words; ++w) {
      const std::int64_t bits = copiedWidth - static_cast<std::int64_t>(w) * 32;
      const std::uint32_t m = bits >= 32 ? 0xFFFFFFFFu : bits <= 0 ? 0u : (0xFFFFFFFFu >> (32 - bits));
      d[w] = src.mBits.word(w, srcY) & m;
    }
    // The row now equals src's row cut to this width; src's count holds
    // unless src is wider than this matrix.
    const int count = src.width() <= width() ? src.rowCount(srcRow + i) : static_cast<int>(mBits.countRow(dstRow + i));
    change += count - mRowCounts[dstRow + i];
    mRowCounts[dstRow + i] = count;
  }
  mSumSetPositions += static_cast<std::uint32_t>(change);
  return change;
}

unsigned StatBitArray::AssignUnion(int dstRow, const BitArray& src, int srcRow, int rows)
{
  const unsigned n = mBits.unionRows(dstRow, src, srcRow, rows, true, &mRowCounts);
  mSumSetPositions += n;
  return n;
}

int StatBitArray::AssignIntersect(int dstRow, const BitArray& src, int srcRow, int rows)
{
  const unsigned n = mBits.intersectRows(dstRow, src, srcRow, rows, true, &mRowCounts, nullptr);
  mSumSetPositions -= n;
  return -static_cast<int>(n);
}

int StatBitArray::AssignSubtract(int dstRow, const BitArray& src, int srcRow, int rows)
{
  const unsigned n = mBits.subtractRows(dstRow, src, srcRow, rows, &mRowCounts);
  mSumSetPositions -= n;
  return -static_cast<int>(n);
}

unsigned StatBitArray::AssignDownsizedTiles(int dstRow, const BitArray& src, int srcRow, int rows, int fx, int fy)
{
  const unsigned n = mBits.downsize(dstRow, src, srcRow, rows, fx, fy, &mRowCounts);
  mSumSetPositions += n;
  return n;
}

unsigned StatBitArray::Resize(const Point& size)
{
  const unsigned cleared = mBits.Resize(size, true, &mRowCounts);
  mRowCounts.resize(static_cast<std::size_t>(height()), 0);
  mSumSetPositions -= cleared;
  return cleared;
}

void StatBitArray::Reset()
{
  for (int y = 0; y < static_cast<int>(mBits.capacityRows()); ++y)
    std::memset(mBits.row(y), 0, mBits.stride() * sizeof(std::uint32_t));
  std::fill(mRowCounts.begin(), mRowCounts.end(), 0);
  mSumSetPositions = 0;
}

void StatBitArray::Set()
{
  mBits.setRect(Rect(0, 0, width(), height()), nullptr);
  std::fill(mRowCounts.begin(), mRowCounts.end(), width());
  mSumSetPositions = static_cast<std::uint32_t>(width()) * static_cast<std::uint32_t>(height());
}

int StatBitArray::Set(unsigned x, unsigned y)
{
  if (!mBits.Set(x, y)) return 0;
  if (y < mRowCounts.size()) ++mRowCounts[y];
  ++mSumSetPositions;
  return 1;
}

int StatBitArray::Reset(unsigned x, unsigned y)
{
  if (!mBits.Reset(x, y)) return 0;
  if (y < mRowCounts.size()) --mRowCounts[y];
  --mSumSetPositions;
  return -1;
}

unsigned StatBitArray::Set(const Rect& rect)
{
  const unsigned n = mBits.setRect(rect, &mRowCounts);
  mSumSetPositions += n;
  return n;
}

unsigned StatBitArray::Set(const Region& region)
{
  const unsigned n = mBits.setRegion(region, &mRowCounts);
  mSumSetPositions += n;
  return n;
}

unsigned StatBitArray::Reset(const Rect& rect)
{
  const unsigned n = mBits.resetRect(rect, &mRowCounts);
  mSumSetPositions -= n;
  return n;
}

unsigned StatBitArray::Reset(const Region& region)
{
  const unsigned n = mBits.resetRegion(region, &mRowCounts);
  mSumSetPositions -= n;
  return n;
}

void StatBitArray::Negate() { mSumSetPositions = mBits.negate(&mRowCounts); }

bool StatBitArray::equals(const StatBitArray& other) const
{
  if (!(size() == other.size()) || mSumSetPositions != other.mSumSetPositions) return false;
  for (int y = height() - 1; y >= 0; --y)
    if (rowCount(y) != other.rowCount(y)) return false;
  return mBits.equals(other.mBits);
}

int StatBitArray::bitArrayInBitArray(const StatBitArray& other) const
{
  if (other.mSumSetPositions == 0) return 1;
  if (mSumSetPositions == 0) return 0;
  const int rows = std::max(height(), other.height());
  const std::uint32_t words = std::max(mBits.wordsInWidth(), other.mBits.wordsInWidth());
  bool someIn = false;
  bool someOut = false;
  for (int y = 0; y < rows; ++y) {
    if (other.rowCount(y) == 0) continue;
    for (std::uint32_t w = 0; w < words; ++w) {
      const std::uint32_t theirs = other.mBits.word(w, static_cast<std::uint32_t>(y));
      const std::uint32_t mine = mBits.word(w, static_cast<std::uint32_t>(y));
      someIn = someIn || (theirs & mine) != 0;
      someOut = someOut || (theirs & ~mine) != 0;
      if (someIn && someOut) return 2;
    }
  }
  return someOut ? 0 : 1;
}

bool StatBitArray::checkConsistency() const
{
  std::uint32_t sum = 0;
  for (int y = height() - 1; y >= 0; --y) {
    const int recount = static_cast<int>(mBits.countRow(y));
    if (recount != rowCount(y)) {
      HX_LOG(LogError) << "pixelInRow: " << recount << ", current: " << rowCount(y) << " at row = " << y;
      return false;
    }
    sum += static_cast<std::uint32_t>(recount);
  }
  if (sum != mSumSetPositions) {
    HX_LOG(LogError) << "sumPixels: " << sum << ", mSumSetPositions: " << mSumSetPositions;
    return false;
  }
  return true;
}

}  // namespace hx
