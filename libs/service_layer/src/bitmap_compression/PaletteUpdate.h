#pragma once
// service::bmp_processing::PaletteUpdate: how an adaptive palette changed in
// one update cycle, for the receivers of the picture: the slots that received
// a colour (two colour maps; the palette fills the second) and the slots
// merged into others (old slot, new slot).
//
// Two forms. The byte form (appended by serialize(list), read from the
// front by deserialize(list)), multi-byte values little-endian:
//   section 1, first map:  count (1), one slot step per entry (1 each),
//                          colours (4 each), in ascending slot order;
//   section 2, second map: count (1), run count (1), runs (step, length) of
//                          equal slot steps (2 each), colours (4 each);
//   section 3, merges:     pair count (1), pairs (old, new; 1 byte each).
// Slot steps are taken from the previous slot (the first from 0) modulo 256;
// every count is written modulo 256. The reflected form "PaletteUpdate"
// carries the byte form as its one property "mAdapter" ("sl:byteArray").
//
// A record is used by one thread at a time; its type record is built once
// under the reflection lock.
#include "Reflection.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IProperty.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace service::bmp_processing {

class PaletteUpdate : public sl::IProperty {
  SL_REFLECTED_CLASS(PaletteUpdate)
  SL_CREATABLE_CLASS(PaletteUpdate)
  using SlBaseClass = sl::IProperty;
  static void reflectClass(sl::ClassRecipe<PaletteUpdate>& recipe);

  using ColorMap = std::map<std::uint32_t, std::uint32_t>;
  using MergeList = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

  // The largest byte form: both maps with 255 entries and 255 merge pairs.
  static constexpr unsigned kMaxByteFormSize = (1 + 255 + 255 * 4) + (2 + 255 * 2 + 255 * 4) + (1 + 255 * 2);

  PaletteUpdate() = default;
  PaletteUpdate(const PaletteUpdate& other);
  PaletteUpdate& operator=(const PaletteUpdate& other);

  const sl::TypeInfo* initTypeInfo() const override;

  // Appends the byte form.
  void serialize(hx::mem::MemoryAtomList& out) const;
  // Clears the record and reads the byte form from the front of the buffer.
  // A form that is shorter than its counts say, or whose runs cover fewer
  // entries than its count, is refused whole: false, the record stays
  // empty and the buffer keeps every byte.
  bool deserialize(hx::mem::MemoryAtomList& in);

  // The reflected form: the byte form in "mAdapter". A property that holds
  // no valid byte form leaves the record empty (logged).
  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  // Both maps and the merge list empty.
  void clear();
  bool empty() const { return mFirstMap.empty() && mSecondMap.empty() && mMerges.empty(); }

  ColorMap mFirstMap;
  ColorMap mSecondMap;
  MergeList mMerges;
  mutable hx::mem::MemoryAtomList mAdapter;
};

}  // namespace service::bmp_processing
