#include "files/PngPicture.h"

#include <zlib.h>

namespace nsvc {

namespace {

void put32(std::string& out, std::uint32_t value)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

void chunk(std::string& out, const char* type, const std::string& data)
{
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  put32(out, static_cast<std::uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::string solidPng(unsigned width, unsigned height, std::uint32_t rgb)
{
  if (width < 1 || height < 1 || width > 4096 || height > 4096)
    return {};
  std::string rows;
  rows.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
  for (unsigned y = 0; y < height; ++y) {
    rows += '\0';  // no filter
    for (unsigned x = 0; x < width; ++x) {
      rows += static_cast<char>((rgb >> 16) & 0xff);
      rows += static_cast<char>((rgb >> 8) & 0xff);
      rows += static_cast<char>(rgb & 0xff);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  packed.resize(packedSize);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, width);
  put32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  return png;
}

}  // namespace nsvc
