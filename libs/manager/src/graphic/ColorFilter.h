#pragma once
// hx::ColorFilter: a per-channel offset and scale attached to a window of a
// shared screen. Nested windows combine their filters down the window tree
// (AssignCombination); peers receive a filter in the compact form below,
// which is the content of the reflected colour-filter value.
//
// Each half has a switch: with the offsets off they are not in force and not
// sent, likewise the scales. The normal form has the offsets off when all
// four are 0 and the scaling off when all four scales are 256 (1.0); the
// constructor, AssignCombination and deserialize restore it.
//
// Compact form (1, 9 or 17 bytes): a flag byte (2 when the offsets are on,
// plus 1 when the scaling is on), then the blue, green, red and alpha offsets
// as 16-bit signed little-endian numbers when the offsets are on, then the
// four scales in the same order as 16-bit unsigned little-endian numbers
// when the scaling is on. A reader takes offsets when the flag byte is 2 or
// more and scales when its bit 0 is set.
//
// A plain value without locking.
#include "ErrorID.h"

#include <cstdint>
#include <iosfwd>

namespace hx {

namespace mem {
class MemoryAtomList;
}

class ColorFilter {
public:
  enum Channel { Blue = 0, Green = 1, Red = 2, Alpha = 3 };
  static constexpr std::uint16_t kUnitScale = 256;

  // The identity: both halves off.
  ColorFilter() = default;
  // Offsets as given; each scale becomes the low 16 bits of
  // trunc(scale x 256 + 0.5). The switches follow the normal form.
  ColorFilter(short redOffset, float redScale, short greenOffset, float greenScale, short blueOffset, float blueScale,
              short alphaOffset, float alphaScale);

  std::int16_t offset(Channel c) const { return mOffsets[c]; }
  std::uint16_t scale(Channel c) const { return mScales[c]; }
  bool offsetsOn() const { return mOffsetsOn; }
  bool scalingOn() const { return mScalingOn; }

  // Switch the offsets off when they are on and all 0.
  void CheckOffsetFilter();
  // Switch the scaling off when it is on and all scales are 256.
  void CheckScalingFilter();

  // Combines other into this filter. Offsets add and are held to 0...255;
  // scales multiply ((a x b) >> 8, computed in 32 bits and held to 65535).
  // A half that is off counts as the identity (offsets 0, scales 256).
  void AssignCombination(const ColorFilter& other);

  // Both switches equal, and the halves that are on equal.
  bool equals(const ColorFilter& other) const;

  // Appends the compact form.
  void serialize(mem::MemoryAtomList& out) const;
  // Reads the compact form from the front of the buffer. A half that is not
  // in the stream keeps its values with its switch off. A form the buffer
  // does not hold whole (no flag byte, or fewer bytes than the flag byte
  // announces) is refused: the rest of the buffer is taken, the filter
  // becomes the identity and sl_DataContentError is returned (missing scales
  // read as 0 would paint the window black).
  ErrorID deserialize(mem::MemoryAtomList& in);

private:
  bool anyOffset() const;
  bool anyScale() const;

  std::int16_t mOffsets[4] = {0, 0, 0, 0};
  std::uint16_t mScales[4] = {kUnitScale, kUnitScale, kUnitScale, kUnitScale};
  bool mOffsetsOn = false;
  bool mScalingOn = false;
};

// The log text: "red, offset: R, scaling: r; green, ..." for the halves that
// are on, or "color filter is disabled." when neither is.
std::ostream& operator<<(std::ostream& os, const ColorFilter& f);

}  // namespace hx
