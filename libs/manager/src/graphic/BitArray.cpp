#include "graphic/BitArray.h"

#include "graphic/Rectlist.h"
#include "graphic/Region.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace hx {
namespace {

constexpr std::uint32_t kAll = 0xFFFFFFFFu;

// Bits from column k up to (not including) column f of one word, 0 <= k < f <= 32.
std::uint32_t mask(unsigned k, unsigned f) { return (kAll >> ((32 - f) % 32)) & (kAll << (k % 32)); }

// Mask of the columns below `width` inside word `index`.
std::uint32_t widthMask(std::uint32_t index, std::int64_t width)
{
  const std::int64_t bits = width - static_cast<std::int64_t>(index) * 32;
  if (bits >= 32) return kAll;
  if (bits <= 0) return 0;
  return mask(0, static_cast<unsigned>(bits));
}

void addCount(std::vector<int>* counts, int y, int delta)
{
  if (counts && y >= 0 && static_cast<std::size_t>(y) < counts->size()) (*counts)[y] += delta;
}

struct Clip {
  int left, top, right, bottom;
  bool empty() const { return left >= right || top >= bottom; }
};

Clip clip(const Rect& r, const Point& size)
{
  return Clip{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, size.x), std::min(r.bottom, size.y)};
}

// Calls visit(word, mask, row) for every word the clipped rectangle touches.
template <class Visit>
void forEachWord(std::uint32_t* words, std::uint32_t stride, const Clip& c, Visit visit)
{
  if (c.empty()) return;
  const unsigned firstWord = static_cast<unsigned>(c.left) / 32;
  const unsigned lastWord = static_cast<unsigned>(c.right - 1) / 32;
  for (int y = c.top; y < c.bottom; ++y) {
    std::uint32_t* row = words + static_cast<std::size_t>(y) * stride;
    for (unsigned w = firstWord; w <= lastWord; ++w) {
      const unsigned k = w == firstWord ? static_cast<unsigned>(c.left) % 32 : 0;
      const unsigned f = w == lastWord ? static_cast<unsigned>(c.right) - w * 32 : 32;
      visit(row[w], mask(k, f), y);
    }
  }
}

// Sums f(rect) over the rectangles of the region.
template <class F>
unsigned forEachRect(const Region& region, F f)
{
  Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  unsigned changed = 0;
  for (const Rect& r : rects) changed += f(r);
  return changed;
}

}  // namespace

// ---- iterator ----

BitArray::iterator::iterator(const Point& start, const BitArray& array) : mArray(&array)
{
  seek(std::max(start.x, 0), std::min(std::max(start.y, 0), array.height()));
}

BitArray::iterator& BitArray::iterator::operator++()
{
  if (!atEnd()) seek(mX + 1, mY);
  return *this;
}

void BitArray::iterator::seek(int x, int y)
{
  const int width = mArray->width();
  const int height = mArray->height();
  for (; y < height; ++y, x = 0) {
    if (x >= width) continue;
    std::uint32_t index = static_cast<std::uint32_t>(x) / 32;
    std::uint32_t bits = mArray->word(index, y) & (kAll << (x % 32));
    while (true) {
      if (bits) {
        const int column = static_cast<int>(index * 32 + std::countr_zero(bits));
        if (column >= width) break;
        mX = column;
        mY = y;
        return;
      }
      if ((++index) * 32 >= static_cast<std::uint32_t>(width)) break;
      bits = mArray->word(index, y);
    }
  }
  mX = 0;
  mY = height;
}

// ---- value semantics ----

BitArray::BitArray(const BitArray& other) { *this = other; }

BitArray::BitArray(BitArray&& other) noexcept
    : mWords(std::move(other.mWords)), mSize(other.mSize), mStride(other.mStride), mCapacityRows(other.mCapacityRows)
{
  other.mSize = Point();
  other.mStride = other.mCapacityRows = 0;
}

BitArray& BitArray::operator=(const BitArray& other)
{
  if (this == &other) return *this;
  const std::size_t n = static_cast<std::size_t>(other.mStride) * other.mCapacityRows;
  mWords.reset(n ? new std::uint32_t[n] : nullptr);
  if (n) std::memcpy(mWords.get(), other.mWords.get(), n * sizeof(std::uint32_t));
  mSize = other.mSize;
  mStride = other.mStride;
  mCapacityRows = other.mCapacityRows;
  return *this;
}

BitArray& BitArray::operator=(BitArray&& other) noexcept
{
  if (this == &other) return *this;
  mWords = std::move(other.mWords);
  mSize = std::exchange(other.mSize, Point());
  mStride = std::exchange(other.mStride, 0);
  mCapacityRows = std::exchange(other.mCapacityRows, 0);
  return *this;
}

BitArray::~BitArray() = default;

std::uint32_t BitArray::word(std::uint32_t index, std::uint32_t row) const
{
  if (index >= mStride || row >= mCapacityRows) return 0;
  return mWords[static_cast<std::size_t>(row) * mStride + index];
}

unsigned BitArray::countRow(int y) const
{
  unsigned n = 0;
  if (y < 0 || y >= mSize.y) return 0;
  const std::uint32_t* r = row(y);
  for (std::uint32_t w = 0; w < wordsInWidth(); ++w) n += std::popcount(r[w]);
  return n;
}

// ---- size ----

unsigned BitArray::Resize(const Point& newSize, bool count, std::vector<int>* rowCounts)
{
  const std::uint32_t width = static_cast<std::uint32_t>(std::max(newSize.x, 0));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(newSize.y, 0));
  std::uint32_t stride = mStride;
  std::uint32_t capacity = mCapacityRows;
  if (width > static_cast<std::uint64_t>(mStride) * 32)
    stride = std::max((width + 31) / 32, std::min(mStride * 3 / 2, mStride + 16));
  if (height > mCapacityRows) capacity = std::max(height, std::min(mCapacityRows * 3 / 2, mCapacityRows + 256));
  if (stride != mStride || capacity != mCapacityRows) {
    const std::size_t n = static_cast<std::size_t>(stride) * capacity;
    std::unique_ptr<std::uint32_t[]> words(new std::uint32_t[n]());
    // Rows of no width hold no words to keep (and no storage to copy from).
    for (std::uint32_t y = 0; mStride != 0 && y < mCapacityRows; ++y)
      std::memcpy(words.get() + static_cast<std::size_t>(y) * stride, row(static_cast<int>(y)),
                  mStride * sizeof(std::uint32_t));
    mWords = std::move(words);
    mStride = stride;
    mCapacityRows = capacity;
  }
  // What lies in the old size but outside the new one: the columns right of
  // the new width in the rows both share, and every row below the new height.
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  unsigned cleared = resetRect(Rect(w, 0, mSize.x, std::min(mSize.y, h)), rowCounts);
  cleared += resetRect(Rect(0, h, mSize.x, mSize.y), rowCounts);
  mSize = Point(w, h);
  return count ? cleared : 0xFFFFFFFFu;
}

// ---- single bits ----

bool BitArray::Set(unsigned x, unsigned y)
{
  if (x / 32 >= mStride || y >= mCapacityRows) return false;
  std::uint32_t& w = row(static_cast<int>(y))[x / 32];
  const std::uint32_t bit = 1u << (x % 32);
  if (w & bit) return false;
  w |= bit;
  return true;
}

bool BitArray::Reset(unsigned x, unsigned y)
{
  if (x / 32 >= mStride || y >= mCapacityRows) return false;
  std::uint32_t& w = row(static_cast<int>(y))[x / 32];
  const std::uint32_t bit = 1u << (x % 32);
  if (!(w & bit)) return false;
  w &= ~bit;
  return true;
}

// ---- rectangles and regions ----

unsigned BitArray::setRect(const Rect& rect, std::vector<int>* rowCounts)
{
  unsigned changed = 0;
  forEachWord(mWords.get(), mStride, clip(rect, mSize), [&](std::uint32_t& w, std::uint32_t m, int y) {
    const int n = std::popcount(m & ~w);
    w |= m;
    changed += n;
    addCount(rowCounts, y, n);
  });
  return changed;
}

unsigned BitArray::resetRect(const Rect& rect, std::vector<int>* rowCounts)
{
  unsigned changed = 0;
  forEachWord(mWords.get(), mStride, clip(rect, mSize), [&](std::uint32_t& w, std::uint32_t m, int y) {
    const int n = std::popcount(m & w);
    w &= ~m;
    changed += n;
    addCount(rowCounts, y, -n);
  });
  return changed;
}

unsigned BitArray::setRegion(const Region& region, std::vector<int>* rowCounts)
{
  return forEachRect(region, [&](const Rect& r) { return setRect(r, rowCounts); });
}

unsigned BitArray::resetRegion(const Region& region, std::vector<int>* rowCounts)
{
  return forEachRect(region, [&](const Rect& r) { return resetRect(r, rowCounts); });
}

void BitArray::Set(const Rect& rect) { setRect(rect, nullptr); }
void BitArray::Reset(const Rect& rect) { resetRect(rect, nullptr); }
void BitArray::Set(const Region& region) { setRegion(region, nullptr); }
void BitArray::Reset(const Region& region) { resetRegion(region, nullptr); }
unsigned BitArray::ResetWCount(const Rect& rect, std::vector<int>& rowCounts) { return resetRect(rect, &rowCounts); }
unsigned BitArray::ResetWCount(const Region& region, std::vector<int>& rowCounts)
{
  return resetRegion(region, &rowCounts);
}

unsigned BitArray::negate(std::vector<int>* rowCounts)
{
  unsigned set = 0;
  for (int y = 0; y < mSize.y; ++y) {
    std::uint32_t* r = row(y);
    int before = 0;
    int after = 0;
    for (std::uint32_t w = 0; w < wordsInWidth(); ++w) {
      before += std::popcount(r[w]);
      r[w] = ~r[w] & widthMask(w, mSize.x);
      after += std::popcount(r[w]);
    }
    set += after;
    addCount(rowCounts, y, after - before);
  }
  return set;
}

void BitArray::Negate() { negate(nullptr); }

// ---- row combinations ----

namespace {

// Rows a combination covers: within this matrix always, within src's and
// this matrix's heights too unless exact (src rows outside read as 0).
int rowsToCombine(int dstRow, int srcRow, int rows, int dstHeight, int srcHeight, bool exact)
{
  if (dstRow < 0 || srcRow < 0 || rows <= 0) return 0;
  int n = std::min(rows, dstHeight - dstRow);
  if (!exact) n = std::min({n, dstHeight, srcHeight});
  return std::max(n, 0);
}

}  // namespace

template <class Combine>
unsigned BitArray::combineRows(int dstRow, const BitArray& src, int srcRow, int rows, bool exact, int sign,
                               std::vector<int>* rowCounts, Combine combine)
{
  const int n = rowsToCombine(dstRow, srcRow, rows, mSize.y, src.mSize.y, exact);
  const int width = std::min(mSize.x, src.mSize.x);
  const std::uint32_t words = (static_cast<std::uint32_t>(std::max(width, 0)) + 31) / 32;
  unsigned changed = 0;
  for (int i = 0; i < n; ++i) {
    std::uint32_t* d = row(dstRow + i);
    int rowChanged = 0;
    for (std::uint32_t w = 0; w < words; ++w) {
      const std::uint32_t m = widthMask(w, width);
      rowChanged += combine(d[w], src.word(w, static_cast<std::uint32_t>(srcRow + i)) & m, m);
    }
    changed += rowChanged;
    addCount(rowCounts, dstRow + i, sign * rowChanged);
  }
  return changed;
}

unsigned BitArray::unionRows(int dstRow, const BitArray& src, int srcRow, int rows, bool exact,
                             std::vector<int>* rowCounts)
{
  return combineRows(dstRow, src, srcRow, rows, exact, 1, rowCounts, [](std::uint32_t& d, std::uint32_t s, std::uint32_t) {
    const int added = std::popcount(s & ~d);
    d |= s;
    return added;
  });
}

unsigned BitArray::intersectRows(int dstRow, const BitArray& src, int srcRow, int rows, bool exact,
                                 std::vector<int>* rowCounts, bool* equalBefore)
{
  bool equal = true;
  const unsigned changed = combineRows(dstRow, src, srcRow, rows, exact, -1, rowCounts,
                                       [&](std::uint32_t& d, std::uint32_t s, std::uint32_t m) {
                                         if ((d & m) != s) equal = false;
                                         const std::uint32_t gone = d & m & ~s;
                                         d &= ~gone;
                                         return std::popcount(gone);
                                       });
  if (equalBefore) *equalBefore = equal;
  return changed;
}

unsigned BitArray::subtractRows(int dstRow, const BitArray& src, int srcRow, int rows, std::vector<int>* rowCounts)
{
  return combineRows(dstRow, src, srcRow, rows, true, -1, rowCounts, [](std::uint32_t& d, std::uint32_t s, std::uint32_t) {
    const std::uint32_t gone = d & s;
    d &= ~gone;
    return std::popcount(gone);
  });
}

unsigned BitArray::downsize(int dstRow, const BitArray& src, int srcRow, int rows, int fx, int fy,
                            std::vector<int>* rowCounts)
{
  if (fx <= 0 || fy <= 0 || dstRow < 0 || srcRow < 0) return 0;
  unsigned changed = 0;
  const std::uint32_t srcWords = (static_cast<std::uint32_t>(std::max(src.mSize.x, 0)) + 31) / 32;
  for (int i = 0; i < rows; ++i) {
    const int y = dstRow + i / fy;
    if (y >= mSize.y) break;
    for (std::uint32_t w = 0; w < srcWords; ++w) {
      std::uint32_t bits = src.word(w, static_cast<std::uint32_t>(srcRow + i)) & widthMask(w, src.mSize.x);
      while (bits) {
        const int column = static_cast<int>(w * 32 + std::countr_zero(bits));
        bits &= bits - 1;
        const int x = column / fx;
        if (x >= mSize.x) break;
        if (Set(static_cast<unsigned>(x), static_cast<unsigned>(y))) {
          ++changed;
          addCount(rowCounts, y, 1);
        }
      }
    }
  }
  return changed;
}

void BitArray::AssignUnion(int dstRow, const BitArray& src, int srcRow, int rows)
{
  unionRows(dstRow, src, srcRow, rows, false, nullptr);
}

bool BitArray::AssignIntersect(int dstRow, const BitArray& src, int srcRow, int rows)
{
  bool equal = true;
  intersectRows(dstRow, src, srcRow, rows, false, nullptr, &equal);
  return equal;
}

void BitArray::AssignSubtract(int dstRow, const BitArray& src, int srcRow, int rows)
{
  subtractRows(dstRow, src, srcRow, rows, nullptr);
}

void BitArray::AssignDownsizedTiles(int dstRow, const BitArray& src, int srcRow, int rows, int fx, int fy)
{
  downsize(dstRow, src, srcRow, rows, fx, fy, nullptr);
}

void BitArray::assignRotated90(const BitArray& src)
{
  for (iterator it(Point(0, 0), src); !it.atEnd(); ++it)
    if (it.y() < mSize.x && it.x() < mSize.y) Set(static_cast<unsigned>(it.y()), static_cast<unsigned>(it.x()));
}

// ---- comparisons and regions ----

bool BitArray::equals(const BitArray& other) const
{
  if (!(mSize == other.mSize)) return false;
  for (int y = 0; y < mSize.y; ++y)
    for (std::uint32_t w = 0; w < wordsInWidth(); ++w)
      if (row(y)[w] != other.row(y)[w]) return false;
  return true;
}

bool BitArray::equals(const Region& region) const
{
  BitArray other;
  other.Resize(mSize);
  other.Set(region);
  return equals(other);
}

void BitArray::GetRgn(Region& r) const
{
  r.Clear();
  for (int y = mSize.y - 1; y >= 0; --y)
    for (int w = static_cast<int>(wordsInWidth()) - 1; w >= 0; --w) {
      std::uint32_t bits = row(y)[w];
      while (bits) {
        const int bit = 31 - std::countl_zero(bits);
        bits &= ~(1u << bit);
        const int x = w * 32 + bit;
        r.AddRect(Rect(x, y, x + 1, y + 1));
      }
    }
}

std::pair<Rect, unsigned> BitArray::GetRgnBox() const
{
  Rect box(mSize.x, mSize.y, 0, 0);
  unsigned count = 0;
  for (int y = 0; y < mSize.y; ++y)
    for (std::uint32_t w = 0; w < wordsInWidth(); ++w) {
      const std::uint32_t bits = row(y)[w];
      if (!bits) continue;
      count += std::popcount(bits);
      box.left = std::min(box.left, static_cast<int>(w * 32 + std::countr_zero(bits)));
      box.right = std::max(box.right, static_cast<int>(w * 32 + 32 - std::countl_zero(bits)));
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
    }
  return {box, count};
}

void BitArray::getConcatenatedStripes(std::vector<Rect>& out, const BitArray& src, unsigned gap)
{
  out.clear();
  bool open = false;
  Rect current;
  // All bits of a row join the same rectangle, so rows can be taken whole.
  for (int y = 0; y < src.mSize.y; ++y) {
    int left = -1;
    int right = -1;
    for (std::uint32_t w = 0; w < src.wordsInWidth(); ++w) {
      const std::uint32_t bits = src.row(y)[w];
      if (!bits) continue;
      if (left < 0) left = static_cast<int>(w * 32 + std::countr_zero(bits));
      right = static_cast<int>(w * 32 + 32 - std::countl_zero(bits));
    }
    if (left < 0) continue;
    if (open && static_cast<std::int64_t>(y) <= static_cast<std::int64_t>(current.bottom) + gap) {
      current.left = std::min(current.left, left);
      current.right = std::max(current.right, right);
      current.bottom = y + 1;
      continue;
    }
    if (open) out.push_back(current);
    current = Rect(left, y, right, y + 1);
    open = true;
  }
  if (open) out.push_back(current);
}

void BitArray::getConcatenatedRects(std::vector<Rect>& out, const BitArray& src, unsigned gap)
{
  std::vector<Rect> rows;
  getConcatenatedStripes(rows, src, gap);
  BitArray transposed;
  transposed.Resize(Point(src.mSize.y, src.mSize.x));
  transposed.assignRotated90(src);
  std::vector<Rect> columns;
  getConcatenatedStripes(columns, transposed, gap);
  out.clear();
  for (const Rect& r : rows)
    for (const Rect& t : columns) {
      // t is in transposed coordinates: its x is src's y and its y src's x.
      const Rect c(std::max(r.left, t.top), std::max(r.top, t.left), std::min(r.right, t.bottom),
                   std::min(r.bottom, t.right));
      if (c.left < c.right && c.top < c.bottom) out.push_back(c);
    }
}

std::string BitArray::toString() const
{
  char text[512];
  std::snprintf(text, sizeof text, "logical size: %s, physical size: %s", mSize.toString().c_str(),
                Point(static_cast<int>(mStride), static_cast<int>(mCapacityRows)).toString().c_str());
  return text;
}

}  // namespace hx
