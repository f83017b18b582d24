#pragma once
// Helpers of the bitmap tests.
#include "graphic/Bitmap.h"

#include <vector>

namespace bitmaptest {

// Every pixel, row by row.
inline std::vector<unsigned> pixelsOf(const hx::Bitmap& b)
{
  const unsigned* p = b.pixels();
  return std::vector<unsigned>(p, p + std::size_t(b.width()) * std::size_t(b.height()));
}

}  // namespace bitmaptest
