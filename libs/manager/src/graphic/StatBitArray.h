#pragma once
// hx::StatBitArray: a hx::BitArray that also keeps the number of set bits of
// every row and of the whole matrix, updated by every operation, so asking
// whether anything is set, how many bits are set or whether a row is empty
// costs nothing. A value type without locking.
#include "graphic/BitArray.h"

#include <cstdint>
#include <vector>

namespace hx {

class StatBitArray {
public:
  StatBitArray() = default;
  // ceil(width / 32) words per row and height rows, all clear.
  explicit StatBitArray(const Point& size);
  // The same size as src and a counted copy of its bits.
  explicit StatBitArray(const BitArray& src);
  StatBitArray& operator=(const BitArray& src);

  const BitArray& bits() const { return mBits; }
  const Point& size() const { return mBits.size(); }
  int width() const { return mBits.width(); }
  int height() const { return mBits.height(); }
  std::uint32_t sumSetPositions() const { return mSumSetPositions; }
  int rowCount(int row) const { return row >= 0 && row < static_cast<int>(mRowCounts.size()) ? mRowCounts[row] : 0; }
  const std::vector<int>& rowCounts() const { return mRowCounts; }
  bool test(unsigned x, unsigned y) const { return mBits.test(x, y); }

  // Copies whole rows of src (bits and count) over this matrix's rows; rows
  // src does not have copy as empty. Returns the change of the total;
  // nothing happens when the smaller width is 0 or srcRow + rows is 0.
  int Assign(int dstRow, const StatBitArray& src, int srcRow, int rows);
  // As hx::BitArray's, over exactly rows rows of this matrix (src rows it
  // does not have read as empty). Union and downsizing return the bits newly
  // set, intersection and subtraction the change of the total (0 or less).
  unsigned AssignUnion(int dstRow, const BitArray& src, int srcRow, int rows);
  int AssignIntersect(int dstRow, const BitArray& src, int srcRow, int rows);
  int AssignSubtract(int dstRow, const BitArray& src, int srcRow, int rows);
  unsigned AssignDownsizedTiles(int dstRow, const BitArray& src, int srcRow, int rows, int fx, int fy);

  // hx::BitArray::Resize with counting; returns the number of bits cleared.
  unsigned Resize(const Point& size);
  // Clears every bit / sets every bit inside the size.
  void Reset();
  void Set();
  // One bit; the result is the change of the total (1 or 0, -1 or 0).
  int Set(unsigned x, unsigned y);
  int Reset(unsigned x, unsigned y);
  int Reset(int x, int y) { return Reset(static_cast<unsigned>(x), static_cast<unsigned>(y)); }
  // The number of bits newly set / cleared.
  unsigned Set(const Rect& rect);
  unsigned Set(const Region& region);
  unsigned Reset(const Rect& rect);
  unsigned Reset(const Region& region);
  void Negate();

  bool equals(const StatBitArray& other) const;
  // 1 when every set bit of other is set here (also when other is empty), 0
  // when none is, 2 when some are and some are not.
  int bitArrayInBitArray(const StatBitArray& other) const;
  // Recounts every row; logs and returns false at the first count that differs.
  bool checkConsistency() const;

private:
  void recount();

  std::vector<int> mRowCounts;
  std::uint32_t mSumSetPositions = 0;
  BitArray mBits;
};

}  // namespace hx
