#pragma once
// hx::Rectlist: an ordered list of rectangles, a plain value (the boxes of a
// region, the pieces of a decomposition). Not locked. Its wire form is
// hx::RectlistFormat's.
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "graphic/Rect.h"

namespace hx {

namespace mem {
class MemoryAtomList;
}

class Rectlist : public std::vector<Rect> {
public:
  using std::vector<Rect>::vector;

  // Appends the list in its wire form; returns the buffer.
  mem::MemoryAtomList& serialize(mem::MemoryAtomList& out) const;
  // Reads rectangles from the front of the buffer and appends them; a buffer
  // that ends early leaves the complete rectangles read until then. Returns
  // the buffer.
  mem::MemoryAtomList& deserialize(mem::MemoryAtomList& in);
  // The one-word form of rect after previous, 0xFFFF when it has none.
  static unsigned short EncodeDeltaRect(const Rect& previous, const Rect& rect);
  static Rect DecodeDeltaRect(const Rect& previous, unsigned short word);

  // Replaces the contents with a copy of the vector.
  void CopyFrom(const std::vector<Rect>& rects);
  // Sum of width x height over the non-empty rectangles, wrapping at 32 bits.
  uint32_t Area() const;
};

// For each rectangle: its text (Rect::toString), a line end and a flush.
std::ostream& operator<<(std::ostream& os, const Rectlist& list);

}  // namespace hx
