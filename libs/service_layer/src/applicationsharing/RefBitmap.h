#pragma once
// service::app_sharing::RefBitmap: a 16-bit value per pixel of a screen
// area, recording a hash of the colour last taken over, or flags that
// exclude the pixel. It tells whether an area of a new picture differs from
// what was recorded, records areas, and clears or sets flags over
// rectangles. A classifier variant reads and updates it
// (ClassifyTile::analyzeRects); nothing else in the program makes one.
//
// Values: 0 nothing recorded; bit 0 the pixel is fixed (never recorded over
// or compared); bit 1 in key-colour mode the pixel had the key colour (the
// value 2), in plain mode a second excluding flag; bits 2 to 15 the colour
// hash, so a recorded colour is at least 4 with bits 0 and 1 clear. Rows
// hold the width rounded up to a multiple of 8 values.
//
// Modes of recording, checking and cleaning: key-colour mode (true) lets
// only bit 0 exclude and records the key colour (RGB) as 2; plain mode
// (false) lets bits 0 and 1 exclude.
//
// Bad input: every operation that pairs the map with a bitmap, another map
// or a rectangle list clips to both, and an area that clips to nothing
// changes nothing. Only the unchecked_ operations trust their rectangles
// and points. Thread rule: no lock; one thread at a time.
#include "delegate/Obj.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hx {
class BitArray;
class Bitmap;
class Rectlist;
}  // namespace hx

namespace service::app_sharing {

class RefBitmap : public hx::smart_ptr::Obj {
public:
  // All values 0.
  explicit RefBitmap(const hx::Point& size = hx::Point());
  ~RefBitmap() override;
  RefBitmap(const RefBitmap&) = delete;
  RefBitmap& operator=(const RefBitmap&) = delete;

  // The colour hash of a colour whose alpha the caller cleared: at least 4,
  // bits 0 and 1 clear.
  static std::uint16_t argb2ref(std::uint32_t colour);
  // The picture of a value (alpha 0); the position does not count.
  static std::uint32_t toRgb(std::uint16_t value, int x, int y);

  const hx::Point& size() const { return mSize; }
  // Values per row: the width rounded up to a multiple of 8.
  int rowLength() const { return mRowLength; }
  // The value at a position inside the map.
  std::uint16_t value(int x, int y) const { return mValues[index(x, y)]; }

  // ---- size
  // A new size keeps the values of the shared area and zeroes the rest.
  void resize(const hx::Point& size);
  void lazy_resize(const hx::Point& size, std::uint32_t margin);
  void union_resize(const hx::Point& size, std::uint32_t margin);

  // ---- copying: the source rectangle's values land with their top-left
  // corner on the destination point, clipped to both maps.
  void copy(const hx::Point& destination, const RefBitmap& source, const hx::Rect& sourceRect);

  // ---- rectangles (right and bottom exclusive)
  void unchecked_fill(const hx::Rect& rect, std::uint16_t value);
  void unchecked_and(const hx::Rect& rect, std::uint16_t mask);
  void unchecked_or(const hx::Rect& rect, std::uint16_t bits);
  void unchecked_set_bit_mask(std::uint32_t x, std::uint32_t y, std::uint16_t andMask, std::uint16_t orBits);
  void fill(const hx::Rectlist& rects, std::uint16_t value);
  void set_bit_mask(const hx::Rectlist& rects, std::uint16_t andMask, std::uint16_t orBits);

  // ---- recording: the bitmap's source rectangle into the map at the
  // destination point. 0 when pixels were written and none was fixed (or
  // nothing clipped in), 1 when some were fixed too, 2 when none was written.
  int ccCopy(const hx::Point& destination, const hx::Bitmap& bitmap, const hx::Rect& sourceRect, bool keyMode,
             std::uint32_t keyColour);
  // For each set bit (x, y): the square (16x + offset, 16y + offset) into
  // the map at (16x, 16y). True when any square gave a non-zero result.
  bool ccCopy(const hx::BitArray& tiles, const hx::Bitmap& bitmap, const hx::Point& offset, bool keyMode,
              std::uint32_t keyColour);

  // ---- checking: true at the first pixel whose value differs from what
  // recording it would write.
  bool areaNeedUpdate(const hx::Point& destination, const hx::Bitmap& bitmap, const hx::Rect& sourceRect,
                      bool keyMode, std::uint32_t keyColour) const;
  // Sets the bit of every clear tile of the rectangle (tiles) whose square
  // differs; the squares lie at the same position in bitmap and map.
  void areaNeedUpdate(hx::BitArray& tiles, const hx::Bitmap& bitmap, const hx::Rect& tileRect, bool keyMode,
                      std::uint32_t keyColour) const;

  // ---- cleaning: walks the tile rectangle's pixels; with strip, flagged
  // values keep only their flags. 0 when only unflagged pixels were found
  // (or none), 1 when both kinds, 2 when no unflagged one.
  int cleanUp(const hx::Rect& tileRect, bool keyMode, bool strip);

  // ---- showing
  void copyOut(hx::Bitmap& bitmap, const hx::Point& destination, const hx::Rect& sourceRect) const;
  // "size: " and the size's point text.
  std::string toString() const;

private:
  std::size_t index(int x, int y) const
  {
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(mRowLength);
  }
  std::uint16_t* row(int y) { return mValues.data() + index(0, y); }
  const std::uint16_t* row(int y) const { return mValues.data() + index(0, y); }
  // The rectangle limited to the map; empty when nothing is left.
  hx::Rect limited(const hx::Rect& rect) const;

  std::vector<std::uint16_t> mValues;
  hx::Point mSize;
  int mRowLength = 0;
};

}  // namespace service::app_sharing
