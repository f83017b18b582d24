// BMP files: any bytes must load, be refused or be reported short, with the
// process alive, no access outside the buffers and no allocation beyond the
// size limit. The first byte chooses the alignments and alpha inversion.
#include "BitmapFileFuzzing.h"

#include <algorithm>

namespace {

// Under the address sanitizer a pixel buffer costs time in proportion to its
// size whether or not the file fills it: its shadow is poisoned when it is
// mapped, when it is freed and when it is unmapped, some 30 ms for a buffer
// near the size limit. Mutations of a short file's size fields made such
// buffers in most of the run's time, for rows that the file never fills.
// Sizes the loader accepts above this many pixels therefore reach no other
// code; smaller ones run the same row loops, and sizes above the limit (or
// not positive) still go to the loader, which refuses them before any
// allocation.
constexpr std::int64_t kFuzzedPixels = std::int64_t(1) << 20;

std::int32_t le32(const std::uint8_t* p)
{
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                    (std::uint32_t(p[3]) << 24));
}

std::int64_t alignedUp(std::int64_t v, int align)
{
  const std::int64_t a = std::max(align, 1);
  return (a + v - 1) - (a + v - 1) % a;
}

// True when the header's size would be accepted and gives a bitmap above
// kFuzzedPixels.
bool largeAcceptedSize(const std::uint8_t* file, std::size_t size, int alignWidth, int alignHeight)
{
  if (size < 54) return false;
  const std::int64_t width = le32(file + 18);
  const std::int64_t height = le32(file + 22);
  const std::int64_t rows = height < 0 ? -height : height;
  if (width <= 0 || rows == 0) return false;
  const std::int64_t pixels = alignedUp(width, alignWidth) * alignedUp(rows, alignHeight);
  return pixels > kFuzzedPixels && pixels <= hx::Bitmap::kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0) return 0;
  const int alignWidth = data[0] & 7;
  const int alignHeight = (data[0] >> 3) & 7;
  if (largeAcceptedSize(data + 1, size - 1, alignWidth, alignHeight)) return 0;
  static const std::string path = bitmapfuzz::inputPath(".bmp");
  bitmapfuzz::writeInput(path, data + 1, size - 1);
  hx::Bitmap b(2, 2, false, 0x00123456u);
  const hx::ErrorID rc = b.LoadBMPFile(path, alignWidth, alignHeight, (data[0] & 0x80) != 0);
  bitmapfuzz::checkLoaded(b);
  const bool unchanged = b.width() == 2 && b.height() == 2 && b.getPixel(1, 1).value == 0x00123456u;
  if ((rc == hx::hx_WrongFormat || (rc == hx::hx_CouldNotReadFile && size - 1 < 54)) && !unchanged) std::abort();
  return 0;
}
