// BMP files: any bytes must load, be refused or be reported short, with the
// process alive, no access outside the buffers and no allocation beyond the
// size limit. The first byte chooses the alignments and alpha inversion.
#include "BitmapFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0) return 0;
  static const std::string path = bitmapfuzz::inputPath(".bmp");
  bitmapfuzz::writeInput(path, data + 1, size - 1);
  hx::Bitmap b(2, 2, false, 0x00123456u);
  const hx::ErrorID rc = b.LoadBMPFile(path, data[0] & 7, (data[0] >> 3) & 7, (data[0] & 0x80) != 0);
  bitmapfuzz::checkLoaded(b);
  const bool unchanged = b.width() == 2 && b.height() == 2 && b.getPixel(1, 1).value == 0x00123456u;
  if ((rc == hx::hx_WrongFormat || (rc == hx::hx_CouldNotReadFile && size - 1 < 54)) && !unchanged) std::abort();
  return 0;
}
