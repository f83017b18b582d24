#pragma once
// Helpers of the bitmap tests.
#include "graphic/Bitmap.h"

#include "TestFolders.h"
#include "support/FileTesting.h"

#include <string>
#include <vector>

namespace bitmaptest {

// Every pixel, row by row.
inline std::vector<unsigned> pixelsOf(const hx::Bitmap& b)
{
  const unsigned* p = b.pixels();
  return std::vector<unsigned>(p, p + std::size_t(b.width()) * std::size_t(b.height()));
}

// A path in the running test's folder.
inline std::string pathIn(const std::string& name) { return norvale::testing::testFolder() + "/" + name; }

using norvale::testing::readFile;
using norvale::testing::writeFile;

// A picture whose pixels differ in every channel.
inline void paintGradient(hx::Bitmap& b)
{
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      b.row(y)[x] = (unsigned(x * 255 / std::max(1, b.width() - 1)) << 16) |
                    (unsigned(y * 255 / std::max(1, b.height() - 1)) << 8) | unsigned((x * 7 + y * 13) & 0xFF);
}

}  // namespace bitmaptest
