#pragma once
// The bit-interleaved colour key that orders colour clouds: the colour cube
// walked in Z-order, so that clouds of similar colour tend to be neighbours.
// gShiftedColorTable[v] spreads the 8 bits of v to every fourth bit (bit i
// to bit 4·i); the key of a colour holds red bit i at bit 4i+2, green bit i
// at 4i+1 and blue bit i at 4i. Alpha does not enter, so equal keys mean
// equal RGB values.
//
// InitializeShiftedColorTable fills the table; the service layer's start
// calls it once before any cloud set is used. It may be called again (it
// writes the same values) but not while other threads read the table.
#include <cstdint>

namespace service::bmp_processing {

extern std::uint32_t gShiftedColorTable[256];

void InitializeShiftedColorTable();

inline std::uint32_t ColorKey(std::uint32_t colour)
{
  return (gShiftedColorTable[(colour >> 16) & 0xff] << 2) | (gShiftedColorTable[(colour >> 8) & 0xff] << 1) |
         gShiftedColorTable[colour & 0xff];
}

}  // namespace service::bmp_processing
