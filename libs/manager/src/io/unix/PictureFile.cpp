#include "io/unix/PictureFile.h"

#include "graphic/Point.h"

#include <QImage>
#include <QString>


namespace hx::platform {
namespace {

const char* formatOf(const std::string& fileName)
{
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return nullptr;
  std::string ending = fileName.substr(dot + 1);
  for (char& c : ending)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (ending == "BMP") return "BMP";
  if (ending == "JPG" || ending == "JPEG") return "JPG";
  if (ending == "PNG") return "PNG";
  return nullptr;
}

}  // namespace

std::vector<unsigned char> loadPicture(const std::string& fileName, const Point& size, bool* loaded)
{
  const int width = size.x > 0 ? size.x : 0;
  const int height = size.y > 0 ? size.y : 0;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  QImage image;
  const char* format = formatOf(fileName);
  const bool ok = format != nullptr && image.load(QString::fromUtf8(fileName.c_str()), format);
  if (loaded) *loaded = ok;
  if (!ok) return pixels;
  image = image.convertToFormat(QImage::Format_ARGB32);
  const int rows = image.height() < height ? image.height() : height;
  const int columns = image.width() < width ? image.width() : width;
  for (int y = 0; y < rows; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    unsigned char* out = pixels.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < columns; ++x) {
      const QRgb p = line[x];
      out[x * 4 + 0] = static_cast<unsigned char>(qBlue(p));
      out[x * 4 + 1] = static_cast<unsigned char>(qGreen(p));
      out[x * 4 + 2] = static_cast<unsigned char>(qRed(p));
      // Qt counts opacity; the program's pixels count transparency.
      out[x * 4 + 3] = static_cast<unsigned char>(255 - qAlpha(p));
    }
  }
  return pixels;
}

}  // namespace hx::platform
