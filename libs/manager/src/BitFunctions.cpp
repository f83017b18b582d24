#include "BitFunctions.h"

#include <bit>
#include <cstdint>

namespace std {

int distance(unsigned long value) { return std::popcount(static_cast<std::uint32_t>(value)); }

int leadingOne(unsigned long value) { return value <= 1 ? 0 : static_cast<int>(std::bit_width(value)) - 1; }

int lowestOne(unsigned long value)
{
  if (value == 0)
    return -1;
  const unsigned long low = value & 0x7FFFFFFFul;
  return low == 0 ? 31 : std::countr_zero(low);
}

}  // namespace std
