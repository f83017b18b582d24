#include "bitmap_compression/ShiftedColorTable.h"

namespace service::bmp_processing {

std::uint32_t gShiftedColorTable[256];

void InitializeShiftedColorTable()
{
  for (std::uint32_t v = 0; v < 256; ++v) {
    std::uint32_t spread = 0;
    for (int i = 0; i < 8; ++i) spread |= ((v >> i) & 1u) << (4 * i);
    gShiftedColorTable[v] = spread;
  }
}

}  // namespace service::bmp_processing
