#include "remoteAccess/support/ImagePatterns.h"

#include <QImage>

#include <sstream>

namespace service::testing {

std::uint32_t fewColours(int x, int y)
{
  if (y >= 40) return 0x000000;
  if (x < 32 && y < 20) return 0xFF0000;
  if (x >= 32 && y < 20) return 0x00FF00;
  if (x < 32) return 0x0000FF;
  return 0xFFFFFF;
}

std::string mismatchOf(const QImage* image, int w, int h, std::uint32_t (*pixel)(int, int))
{
  if (image == nullptr) return "no image";
  if (image->width() != w || image->height() != h) return "another size";
  std::ostringstream os;
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((image->pixel(x, y) & 0xFFFFFF) != pixel(x, y)) {
        if (wrong++ < 4)
          os << "at " << x << "," << y << ": " << std::hex << (image->pixel(x, y) & 0xFFFFFF) << " for " << pixel(x, y)
             << std::dec << "; ";
      }
  if (wrong > 0) os << wrong << " pixels differ";
  return os.str();
}

bool imageEquals(const QImage* image, int w, int h, std::uint32_t (*pixel)(int, int))
{
  return mismatchOf(image, w, h, pixel).empty();
}

}  // namespace service::testing
