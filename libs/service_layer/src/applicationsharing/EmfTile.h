#pragma once
// service::EmfTile: one metafile picture of a metafile window content with
// its placement in the window, given by two corners relative to the
// window's bounding box. A reflected value: it travels as the one byte
// array "mAdapter" ("sl:byteArray") holding the deflated tile.
//
// Byte form (appended by serialize(list), read from the front by
// deserialize(list)), integers little-endian:
//   raw size (4), deflated size n (4), n bytes of one zlib stream (level 1,
//   window bits 14, memory level 7) ended by a sync flush, inflating to the
//   inner block:
//   per corner (top-left, then bottom-right): the horizontal part, vertical
//   part, horizontal offset and vertical offset as their low 16 bits (2
//   each), the vertical anchor (4), the horizontal anchor (4); then the
//   carried byte (1), the drawing flag (1) and the metafile's wire form
//   (count m (4), m bytes). The 16-bit values are sign-extended on reading.
//
// Bad input: a raw size beyond kMaxInnerBytes, counts beyond the bytes
// present, a block that inflates to more or fewer bytes than announced and
// an inner block too short for its fields are refused: the tile decodes as
// a new tile (no metafile, so nothing draws) and sl_DataContentError is
// returned. Nothing is ever read past the data, and no more than
// kMaxInnerBytes are inflated.
//
// A tile has no lock: it is used under the lock of the content holding it.
// The codec uses only the calling thread's compression state, so tiles may
// be coded on several threads at once.
#include "ErrorID.h"
#include "Reflection.h"
#include "delegate/SmartPtr.h"
#include "graphic/Emf.h"
#include "graphic/Rect.h"
#include "graphic/RelativeRectRegion.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IProperty.h"

#include <cstdint>

namespace service {

class EmfTile : public sl::IProperty {
  SL_REFLECTED_CLASS(EmfTile)
  SL_CREATABLE_CLASS(EmfTile)
  using SlBaseClass = sl::IProperty;
  static void reflectClass(sl::ClassRecipe<EmfTile>& recipe);

  // The largest inner block a peer may announce for one tile.
  static constexpr std::uint32_t kMaxInnerBytes = 64u << 20;
  // The inner block's fields before the metafile's bytes.
  static constexpr std::uint32_t kInnerHeadBytes = 38;

  // Both corners zero, carried byte 0, flag false, no metafile, no bytes.
  EmfTile() = default;
  // Every field; the metafile is shared, the bytes are a view of the other's.
  EmfTile(const EmfTile& other);
  EmfTile& operator=(const EmfTile& other);
  ~EmfTile() override;

  const sl::TypeInfo* initTypeInfo() const override;

  // The placement for the reference rectangle (right and bottom exclusive).
  hx::Rect placementRect(const hx::Rect& reference) const { return mPlacement.Absolute(reference); }

  // Appends the byte form.
  void serialize(hx::mem::MemoryAtomList& out) const;
  // Sets every field from the byte form at the front of the buffer; the
  // metafile is a new one. See above for what is refused.
  hx::ErrorID deserialize(hx::mem::MemoryAtomList& in);

  // A fresh "mAdapter" with the byte form, then the reflected property.
  void serialize(sl::Message& message) const override;
  // The reflected property, then the tile out of "mAdapter" (consumed).
  sl::ISerializable* deserialize(sl::Message& message) override;

  hx::RelativeRectRegion mPlacement;
  std::uint8_t mCarriedByte = 0;
  bool mDrawingFlag = false;
  hx::EmfPtr mEmf;
  mutable hx::mem::MemoryAtomList mAdapter;

private:
  void reset();
};

}  // namespace service
