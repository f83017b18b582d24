// JPEG files: any bytes must load or be refused with the process alive (a
// fatal libjpeg error included), no access outside the buffers and no
// allocation beyond the size limit.
#include "BitmapFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const std::string path = bitmapfuzz::inputPath(".jpg");
  bitmapfuzz::writeInput(path, data, size);
  hx::Bitmap b(0, 0, true, false);
  const hx::ErrorID rc = b.LoadJPGFile(path);
  bitmapfuzz::checkLoaded(b);
  if (rc == hx::NoError && (b.isEmpty() || b.m_hasAlpha)) std::abort();
  return 0;
}
