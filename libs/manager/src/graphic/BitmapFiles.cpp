// Bitmap files: the choice of loader, BMP files and the file-loading
// constructors. JPEG files are in BitmapJpeg.cpp, PNG files in
// BitmapPng.cpp.
#include "graphic/Bitmap.h"

#include "io/File.h"
#include "io/Path.h"
#include "log/FullLog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

namespace hx {
namespace {

constexpr unsigned kBmpHeaderBytes = 54;

std::uint32_t le32(const unsigned char* p)
{
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void putLe16(unsigned char* p, std::uint32_t v)
{
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void putLe32(unsigned char* p, std::uint32_t v)
{
  putLe16(p, v);
  putLe16(p + 2, v >> 16);
}

// v rounded up to a multiple of align (>= 1).
std::int64_t alignedUp(std::int64_t v, std::int64_t align)
{
  const std::int64_t t = align + v - 1;
  return t - t % align;
}

}  // namespace

Bitmap::Bitmap(const std::string& path, int alignWidth, int alignHeight, bool invertAlpha) : m_clipStack(1)
{
  std::lock_guard<Bitmap> hold(*this);
  m_hasAlpha = false;
  LoadFile(path, alignWidth, alignHeight, invertAlpha);
}

Bitmap::Bitmap(const std::string& path, const std::string& maskPath, int alignWidth, int alignHeight,
               bool invertAlpha)
    : m_clipStack(1)
{
  std::lock_guard<Bitmap> hold(*this);
  m_hasAlpha = true;
  if (path.empty() || LoadFile(path, alignWidth, alignHeight, false) != NoError) return;
  if (!maskPath.empty()) {
    Bitmap mask(0, 0, false, false);
    if (mask.LoadBMPFile(maskPath, alignWidth, alignHeight, false) == NoError) {
      const Rect r(0, 0, std::max(0, std::min(mask.width(), m_width)), std::max(0, std::min(mask.height(), m_height)));
      BitBlt(Point(0, 0), mask, Region(r), 24, 16);
    }
  }
  if (invertAlpha) Invert(GetBounds(), true, false);
}

ErrorID Bitmap::LoadFile(const std::string& path, int alignWidth, int alignHeight, bool invertAlpha)
{
  std::string ending = io::Path(path, true).GetEnding();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (ending == "BMP") return LoadBMPFile(path, alignWidth, alignHeight, invertAlpha);
  if (ending == "JPG" || ending == "JPEG") return LoadJPGFile(path);
  if (ending == "PNG") return LoadPNGFile(path);
  HX_LOG(LogError) << "File format " << ending << " unknown, trying BMP... ";
  return LoadBMPFile(path, alignWidth, alignHeight, invertAlpha);
}

ErrorID Bitmap::LoadBMPFile(const std::string& path, int alignWidth, int alignHeight, bool invertAlpha)
{
  std::lock_guard<Bitmap> hold(*this);
  io::File file;
  if (!file.Open(path, "rb")) return hx_CouldNotOpenFile;
  unsigned char header[kBmpHeaderBytes];
  if (file.Read(header, sizeof header) < sizeof header) return hx_CouldNotReadFile;
  const std::int64_t fileWidth = static_cast<std::int32_t>(le32(header + 18));
  const std::int64_t fileHeight = static_cast<std::int32_t>(le32(header + 22));
  const unsigned bits = header[28] | (header[29] << 8);
  const std::int64_t rows = fileHeight < 0 ? -fileHeight : fileHeight;
  const std::int64_t width = alignedUp(fileWidth, std::max(alignWidth, 1));
  const std::int64_t height = alignedUp(rows, std::max(alignHeight, 1));
  if (fileWidth <= 0 || rows == 0 || width > INT_MAX || height > INT_MAX || width * height > kMaxPixels) {
    HX_LOG(LogError) << "BMP file '" << path << "' of " << fileWidth << "x" << fileHeight << " refused";
    return hx_WrongFormat;
  }
  if (!Init(int(width), int(height))) return hx_WrongFormat;
  // Rows not read stay zero: Init's pixels are.
  const bool bottomUp = fileHeight > 0;
  const auto target = [&](std::int64_t i) { return int(bottomUp ? rows - 1 - i : i); };
  if (bits == 24) {
    const std::size_t rowSize = (std::size_t(fileWidth) * 3 + 3) & ~std::size_t(3);
    std::vector<unsigned char> buffer(rowSize);
    for (std::int64_t i = 0; i < rows; ++i) {
      const std::size_t got = file.Read(buffer.data(), unsigned(rowSize));
      std::fill(buffer.begin() + std::ptrdiff_t(got), buffer.end(), 0);
      unsigned int* out = row(target(i));
      for (std::int64_t x = 0; x < fileWidth; ++x) {
        const unsigned char* p = buffer.data() + 3 * x;
        out[x] = p[0] | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16);
      }
      if (got < rowSize) return hx_CouldNotReadFile;
    }
    return NoError;
  }
  const std::size_t rowBytes = std::size_t(fileWidth) * 4;
  for (std::int64_t i = 0; i < rows; ++i)
    if (file.Read(row(target(i)), unsigned(rowBytes)) < rowBytes) return hx_CouldNotReadFile;
  if (invertAlpha) Invert(GetBounds(), true, false);
  return NoError;
}

ErrorID Bitmap::SaveBMPFile(const std::string& path) const
{
  std::lock_guard<const Bitmap> hold(*this);
  io::File file;
  if (!file.Open(path, "wb")) return hx_CouldNotWriteFile;
  const unsigned bits = m_hasAlpha ? 32 : 24;
  const std::size_t rowSize = m_hasAlpha ? std::size_t(m_width) * 4 : (std::size_t(m_width) * 3 + 3) & ~std::size_t(3);
  const std::size_t imageSize = rowSize * std::size_t(m_height);
  unsigned char header[kBmpHeaderBytes] = {'B', 'M'};
  putLe32(header + 2, std::uint32_t(kBmpHeaderBytes + imageSize));
  putLe32(header + 10, kBmpHeaderBytes);
  putLe32(header + 14, 40);
  putLe32(header + 18, std::uint32_t(m_width));
  putLe32(header + 22, std::uint32_t(-m_height));
  putLe16(header + 26, 1);
  putLe16(header + 28, bits);
  putLe32(header + 34, std::uint32_t(imageSize));
  file.Write(header, sizeof header);
  if (m_hasAlpha) {
    file.Write(m_pixels, unsigned(imageSize));
  } else {
    std::vector<unsigned char> rows(imageSize, 0);
    for (int y = 0; y < m_height; ++y) {
      unsigned char* out = rows.data() + std::size_t(y) * rowSize;
      const unsigned int* in = row(y);
      for (int x = 0; x < m_width; ++x, out += 3) {
        out[0] = static_cast<unsigned char>(in[x]);
        out[1] = static_cast<unsigned char>(in[x] >> 8);
        out[2] = static_cast<unsigned char>(in[x] >> 16);
      }
    }
    file.Write(rows.data(), unsigned(rows.size()));
  }
  const bool failed = file.Error();
  return (file.Close() && !failed) ? NoError : hx_CouldNotWriteFile;
}

}  // namespace hx
