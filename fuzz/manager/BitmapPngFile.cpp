// PNG files through the bitmap loader: any bytes must load or be refused,
// with no access outside the buffers and no allocation beyond the size
// limit.
#include "BitmapFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = bitmapfuzz::inputPath(".png");
  bitmapfuzz::writeInput(path, data, size);
  hx::Bitmap b(1, 1, false, 0x00ABCDEFu);
  const hx::ErrorID rc = b.LoadPNGFile(path);
  bitmapfuzz::checkLoaded(b);
  if (rc == hx::NoError && b.isEmpty()) std::abort();
  return 0;
}
