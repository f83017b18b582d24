#pragma once
// service::bmp_processing::MicroTile: one 16×16 square of a screen picture
// in one representation, numbered by COLOR_GROUP: one colour, a palette of
// 2, 4 or 16 colours over the adaptive palette, 32-bit true colour,
// quantised DCT coefficients, or a 2-bit luminance fingerprint.
//
// Tiles come from per-class pools: make them with Create and destroy them
// with Delete, which chooses the class by kind. A tile has no lock and is
// used by one thread at a time; the pools lock, so tiles may be made and
// deleted on any thread.
//
// Pixel pointers address the tile's top-left pixel in a bitmap of 32-bit
// pixels whose row y starts stride·y pixels later; the caller makes sure
// that 16 rows of 16 pixels lie there. The mask selects the pixels an
// operation touches (PixelMask.h).
#include <cstdint>

namespace hx {
class ColorFilter;
class Crc16;
}  // namespace hx

namespace service {
template <int W, int H>
class PixelMask;
}

namespace service::bmp_processing {

using TileMask = service::PixelMask<16, 16>;

enum COLOR_GROUP : int {
  SINGLE_COLOR = 0,
  PALETTE_2_COLORS = 1,
  PALETTE_4_COLORS = 2,
  PALETTE_16_COLORS = 3,
  TRUE_COLOR = 4,
  TRUE_COLOR_EX = 5,  // made as a true-colour tile, whose kind reads 4
  DCT_COEFFICIENTS = 6,
  REFERENCE = 7,
  COLOR_GROUP_COUNT = 8,
};

class MicroTile {
public:
  // Base: does nothing. True colour and reference tiles copy pixels in.
  virtual void CopyIn(const std::uint32_t* pixels, int stride, const TileMask& mask);
  virtual void CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
                       const hx::ColorFilter& filter) const = 0;
  virtual bool equals(const MicroTile& other, const TileMask& mask) const = 0;
  // A new tile of the same kind (destroy it with Delete).
  virtual MicroTile* Clone() const = 0;
  virtual COLOR_GROUP GetType() const = 0;
  // Feeds the tile's content to the running checksum.
  virtual void UpdateHash(hx::Crc16& crc) const = 0;
  virtual bool checkConsistency() const = 0;

  // A new tile of the kind, or null for a value outside 0..7.
  static MicroTile* Create(int kind);
  // Destroys a tile made by Create (or Clone); null does nothing.
  static void Delete(MicroTile* tile);

protected:
  MicroTile() = default;
  MicroTile(const MicroTile&) = default;
  MicroTile& operator=(const MicroTile&) = default;
  ~MicroTile() = default;
};

// There is no accelerated copy path: false, and AsmCopyOut does nothing and
// returns 0.
bool HasMMXSupport();
int AsmCopyOut(int kind, std::uint32_t* destination, int stride, const std::uint32_t* indices,
               const std::uint32_t* colours, const std::uint32_t* secondSource, const std::uint64_t* maskWords,
               const std::int16_t* offsets, const std::uint16_t* scales);

}  // namespace service::bmp_processing
