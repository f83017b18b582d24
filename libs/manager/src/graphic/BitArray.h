#pragma once
// hx::BitArray: a two-dimensional matrix of bits addressed by column and row
// (the changed-tile maps of the shared screen, subscriber maps, the free
// slots of the class pools). Bit (x, y) is bit x % 32 of word
// y * stride + x / 32; reading a word outside the array gives 0, and bits
// beyond the width or height are kept 0.
//
// A value type without locking: one thread at a time, or the owner locks.
// Single-bit operations only refuse positions outside the allocated array;
// callers keep them inside the logical size. Row combinations of matrices of
// different widths work on the columns below the smaller width only.
#include "graphic/Point.h"
#include "graphic/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx {

class Region;
class StatBitArray;

class BitArray {
public:
  // Walks the set bits row by row, left to right; stands on a set bit or at
  // the end, which is (0, height).
  class iterator {
  public:
    iterator() = default;
    iterator(const Point& start, const BitArray& array);
    iterator& operator++();

    int x() const { return mX; }
    int y() const { return mY; }
    bool atEnd() const { return mArray == nullptr || mY >= mArray->height(); }
    bool operator==(const iterator& other) const = default;

  private:
    void seek(int x, int y);

    const BitArray* mArray = nullptr;
    int mX = 0;
    int mY = 0;
  };

  BitArray() = default;
  BitArray(const BitArray& other);
  BitArray(BitArray&& other) noexcept;
  BitArray& operator=(const BitArray& other);
  BitArray& operator=(BitArray&& other) noexcept;
  ~BitArray();

  const Point& size() const { return mSize; }
  int width() const { return mSize.x; }
  int height() const { return mSize.y; }
  std::uint32_t stride() const { return mStride; }
  std::uint32_t capacityRows() const { return mCapacityRows; }
  // The word at that index of that row; 0 outside the array.
  std::uint32_t word(std::uint32_t index, std::uint32_t row) const;
  bool test(unsigned x, unsigned y) const { return (word(x / 32, y) >> (x % 32)) & 1u; }

  // Grows the array when needed (by at least half, at most 16 words or 256
  // rows at a time), clears the set bits of the old area outside the new
  // size and takes the new size; never frees memory. With count it returns
  // the number of bits cleared and subtracts them from rowCounts row by row,
  // else it returns 0xFFFFFFFF.
  unsigned Resize(const Point& size, bool count = false, std::vector<int>* rowCounts = nullptr);

  // True when the bit changed.
  bool Set(unsigned x, unsigned y);
  bool Reset(unsigned x, unsigned y);
  // Every bit of the rectangle (right and bottom exclusive), clipped to the matrix.
  void Set(const Rect& rect);
  void Reset(const Rect& rect);
  void Set(const Region& region);
  void Reset(const Region& region);
  // Clear as above; return the bits that were set and subtract each row's
  // share from rowCounts.
  unsigned ResetWCount(const Rect& rect, std::vector<int>& rowCounts);
  unsigned ResetWCount(const Region& region, std::vector<int>& rowCounts);
  // Inverts every bit inside width x height.
  void Negate();

  // Row combinations: rows srcRow.. of src with rows dstRow.. of this, as
  // many as the smallest of rows, this height and src's height (and never
  // beyond this matrix), over the columns below the smaller width.
  void AssignUnion(int dstRow, const BitArray& src, int srcRow, int rows);
  // True when the rows were equal to those of src before the operation.
  bool AssignIntersect(int dstRow, const BitArray& src, int srcRow, int rows);
  // Clears the bits set in src, over exactly rows rows (within this matrix).
  void AssignSubtract(int dstRow, const BitArray& src, int srcRow, int rows);
  // ORs src scaled down: every fx x fy block of src bits lands on one bit.
  void AssignDownsizedTiles(int dstRow, const BitArray& src, int srcRow, int rows, int fx, int fy);
  // Sets bit (y, x) for every set bit (x, y) of src; bits already set stay.
  void assignRotated90(const BitArray& src);

  bool equals(const BitArray& other) const;
  bool equals(const Region& region) const;
  // Empties r and adds a 1 x 1 rectangle for every set bit.
  void GetRgn(Region& r) const;
  // Bounding rectangle of the set bits and their number; an empty matrix
  // gives (width, height, 0, 0) and 0.
  std::pair<Rect, unsigned> GetRgnBox() const;

  // Horizontal bands of rows with set bits, separated by more than gap empty rows.
  static void getConcatenatedStripes(std::vector<Rect>& out, const BitArray& src, unsigned gap);
  // The non-empty crossings of the row bands and the column bands of src.
  static void getConcatenatedRects(std::vector<Rect>& out, const BitArray& src, unsigned gap);

  bool checkConsistency() const { return true; }
  std::string toString() const;

private:
  friend class StatBitArray;

  // Set or clear the clipped rectangle; return the bits that changed and
  // add (set) or subtract (clear) them in rowCounts when given.
  unsigned setRect(const Rect& rect, std::vector<int>* rowCounts);
  unsigned resetRect(const Rect& rect, std::vector<int>* rowCounts);
  unsigned setRegion(const Region& region, std::vector<int>* rowCounts);
  unsigned resetRegion(const Region& region, std::vector<int>* rowCounts);
  // The row combinations with counting; `rows` rows are bounded by this
  // matrix only when exact, else also by both heights.
  unsigned unionRows(int dstRow, const BitArray& src, int srcRow, int rows, bool exact, std::vector<int>* rowCounts);
  unsigned intersectRows(int dstRow, const BitArray& src, int srcRow, int rows, bool exact,
                         std::vector<int>* rowCounts, bool* equalBefore);
  unsigned subtractRows(int dstRow, const BitArray& src, int srcRow, int rows, std::vector<int>* rowCounts);
  // The skeleton of the three: combine(word, src word, mask) changes a word
  // and returns the bits it changed, counted into rowCounts with sign.
  template <class Combine>
  unsigned combineRows(int dstRow, const BitArray& src, int srcRow, int rows, bool exact, int sign,
                       std::vector<int>* rowCounts, Combine combine);
  unsigned downsize(int dstRow, const BitArray& src, int srcRow, int rows, int fx, int fy, std::vector<int>* rowCounts);
  unsigned negate(std::vector<int>* rowCounts);
  unsigned countRow(int y) const;
  std::uint32_t* row(int y) { return mWords.get() + static_cast<std::size_t>(y) * mStride; }
  const std::uint32_t* row(int y) const { return mWords.get() + static_cast<std::size_t>(y) * mStride; }
  std::uint32_t wordsInWidth() const { return (static_cast<std::uint32_t>(mSize.x) + 31) / 32; }

  std::unique_ptr<std::uint32_t[]> mWords;
  Point mSize;
  std::uint32_t mStride = 0;
  std::uint32_t mCapacityRows = 0;
};

}  // namespace hx
