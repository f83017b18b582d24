#pragma once
// hx::RectlistFormat: the compact wire form of a list of rectangles, the one
// definition of it for the whole program (hx::Rectlist::serialize and
// deserialize are built on it). Rectangles that continue the previous one
// downward take one 16-bit word, all others four; words are little-endian.
//
// The stream is a sequence of groups: a head word (bits 15-12 the count, 13
// or more meaning 12 rectangles with another group after them; bits 11-0 one
// flag per rectangle, the first rectangle's at bit count - 1, set for the
// short form), then the rectangles' words. Short form: h (bits 15-12,
// unsigned), dL (11-6) and dR (5-0) as 6-bit two's complement, reading back
// as (prev.left - dL, prev.bottom, prev.right - dR, prev.bottom + h). Full
// form: left, top, right, bottom, each the low 16 bits, read back
// sign-extended. The previous rectangle starts as all 0 and is, on both
// sides, the last rectangle as the reader reads it back.
//
// Stateless; safe from any thread.
#include "graphic/Rect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx {
namespace mem {
class MemoryAtomList;
}

class RectlistFormat {
public:
  // Appends the rectangles, one block per group of at most 12; an empty list
  // is the single head word 0x0000.
  static void serialize(const Rect* rects, std::size_t count, mem::MemoryAtomList& out);
  // Reads groups from the front of the buffer and appends their rectangles
  // to out. False when the buffer ends before a head or inside a rectangle:
  // the complete rectangles read until then are kept, the incomplete bytes
  // stay in the buffer, and nothing is invented.
  static bool deserialize(mem::MemoryAtomList& in, std::vector<Rect>& out);

  // The short-form word for rect after previous, or 0xFFFF when rect cannot
  // take the short form.
  static std::uint16_t EncodeDeltaRect(const Rect& previous, const Rect& rect);
  // The rectangle a short-form word stands for after previous.
  static Rect DecodeDeltaRect(const Rect& previous, std::uint16_t word);
};

}  // namespace hx
