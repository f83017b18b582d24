// PNG files of bitmaps, made and read through the program's own chunks.
#include "graphic/Bitmap.h"

#include "OsErrorMap.h"
#include "graphic/IDAT.h"
#include "graphic/IHDR.h"
#include "io/File.h"
#include "graphic/PLTE.h"
#include "graphic/PngBitmap.h"

#include <vector>

namespace hx {
namespace {

SmartPtr<IHDR> headerFor(const Bitmap& b, PNG_COLORTYPE colortype)
{
  SmartPtr<IHDR> header(new IHDR());
  header->width = std::uint32_t(b.width());
  header->height = std::uint32_t(b.height());
  header->depth = 8;
  header->colortype = colortype;
  return header;
}

unsigned char paletteIndex(unsigned int p)
{
  return static_cast<unsigned char>((((p >> 16) & 0xFF) >> 5) << 5 | (((p >> 8) & 0xFF) >> 5) << 2 | ((p & 0xFF) >> 6));
}

ErrorID writePng(const std::string& path, std::list<PngChunkPtr> chunks)
{
  PngBitmap png(true, true);
  png.m_chunks = std::move(chunks);
  mem::MemoryAtomList out;
  png.serialize(out);
  io::File file;
  if (!file.Open(path, "wb")) return getLastError(hx_CouldNotOpenFile);
  const bool written = file.Write(out) == out.size() && !file.Error();
  return (file.Close() && written) ? NoError : hx_CouldNotWriteFile;
}

}  // namespace

RGBQUAD TrueColorFromSingleColor(unsigned char index)
{
  return RGBQUAD((unsigned(index >> 5) << 5) << 16 | (unsigned((index >> 2) & 7) << 5) << 8 | unsigned(index & 3) << 6);
}

ErrorID Bitmap::SaveTrueColorPNGFile(const std::string& path) const
{
  SmartPtr<IDAT> image(new IDAT());
  {
    std::lock_guard<const Bitmap> hold(*this);
    std::vector<unsigned char> line(1 + std::size_t(m_width) * 3, 0);
    for (int y = 0; y < m_height; ++y) {
      const unsigned int* in = row(y);
      unsigned char* out = line.data() + 1;
      for (int x = 0; x < m_width; ++x, out += 3) {
        out[0] = static_cast<unsigned char>(in[x] >> 16);
        out[1] = static_cast<unsigned char>(in[x] >> 8);
        out[2] = static_cast<unsigned char>(in[x]);
      }
      image->image().push_back(line.data(), unsigned(line.size()));
    }
  }
  return writePng(path, {headerFor(*this, PNG_TRUECOLOR), image});
}

ErrorID Bitmap::SavePalettePNGFile(const std::string& path, bool quantize)
{
  SmartPtr<PLTE> palette(new PLTE());
  palette->count = PLTE::kMaxEntries;
  for (unsigned i = 0; i < PLTE::kMaxEntries; ++i) {
    const RGBQUAD c = TrueColorFromSingleColor(static_cast<unsigned char>(i));
    palette->entries[3 * i] = c.red();
    palette->entries[3 * i + 1] = c.green();
    palette->entries[3 * i + 2] = c.blue();
  }
  SmartPtr<IDAT> image(new IDAT());
  {
    std::lock_guard<Bitmap> hold(*this);
    std::vector<unsigned char> line(1 + std::size_t(m_width), 0);
    for (int y = 0; y < m_height; ++y) {
      unsigned int* in = row(y);
      for (int x = 0; x < m_width; ++x) {
        const unsigned char index = paletteIndex(in[x]);
        line[1 + std::size_t(x)] = index;
        if (quantize) in[x] = TrueColorFromSingleColor(index);
      }
      image->image().push_back(line.data(), unsigned(line.size()));
    }
  }
  return writePng(path, {headerFor(*this, PNG_INDEXED), palette, image});
}

ErrorID Bitmap::LoadPNGFile(const std::string& path)
{
  io::File file;
  if (!file.Open(path, "rb")) return hx_CouldNotOpenFile;
  const std::int64_t length = file.Length();
  if (length < 0) return hx_CouldNotReadFile;
  if (length > std::int64_t(mem::MemoryAtomList::kMaxSize)) return hx_WrongFormat;
  mem::MemoryAtomList data;
  if (file.Read(data, unsigned(length)) < length) return hx_CouldNotReadFile;
  file.Close();
  PngBitmap png;
  png.deserialize(data);
  if (png.m_error != NoError) return png.m_error;
  const auto header = png.find<IHDR>("IHDR");
  const auto image = png.find<IDAT>("IDAT");
  const auto palette = png.find<PLTE>("PLTE");
  if (!header || !image) return hx_WrongFormat;
  const std::uint64_t pixels = std::uint64_t(header->width) * header->height;
  if (header->width == 0 || header->height == 0 || header->width > 0x7FFFFFFFu || header->height > 0x7FFFFFFFu ||
      pixels > std::uint64_t(kMaxPixels))
    return hx_WrongFormat;
  std::lock_guard<Bitmap> hold(*this);
  if (!Init(int(header->width), int(header->height))) return hx_WrongFormat;
  auto at = image->image().begin();
  for (int y = 0; y < m_height; ++y)
    if (const ErrorID rc = image->readScanline(row(y), at, header.get(), palette.get())) return rc;
  return NoError;
}

}  // namespace hx
