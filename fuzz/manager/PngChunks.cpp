// PNG streams from files or peers: reading must end cleanly on any bytes
// (never past the buffer, never inflating beyond the image size the header
// announces), the rows must decode or be refused, and a stream read without
// error must write back into one that reads again without error.
#include "graphic/IDAT.h"
#include "graphic/IHDR.h"
#include "graphic/PLTE.h"
#include "graphic/PngBitmap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Rows are decoded only for images up to this many pixels.
constexpr std::uint64_t kDecodePixels = 1u << 20;

void decodeRows(const hx::PngBitmap& png)
{
  const auto header = png.find<hx::IHDR>("IHDR");
  const auto image = png.find<hx::IDAT>("IDAT");
  if (!header || !image) return;
  if (image->image().size() > hx::IDAT::kMaxImageBytes) std::abort();
  // Each side on its own too: a header of no rows may announce any width,
  // and the row buffer below is as wide as the header says.
  if (header->width > kDecodePixels || header->height > kDecodePixels ||
      std::uint64_t(header->width) * header->height > kDecodePixels)
    return;
  std::vector<unsigned> row(header->width);
  auto at = image->image().begin();
  for (std::uint32_t y = 0; y < header->height; ++y)
    if (image->readScanline(row.data(), at, header.get(), png.find<hx::PLTE>("PLTE").get()) != hx::NoError) return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 20) return 0;
  hx::mem::MemoryAtomList in(data, static_cast<unsigned>(size));
  hx::PngBitmap png;
  png.deserialize(in);
  if (in.size() > size) std::abort();
  decodeRows(png);
  if (png.m_error != hx::NoError) return 0;

  png.m_writeSignature = true;
  hx::mem::MemoryAtomList out;
  png.serialize(out);
  hx::PngBitmap again;
  again.deserialize(out);
  if (again.m_error != hx::NoError) std::abort();
  return 0;
}
