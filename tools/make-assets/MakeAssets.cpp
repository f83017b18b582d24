// Draws the program's picture assets into the folder given as the only
// argument (default "assets"):
//   Pause.jpg                   320 x 160, what a metafile window shows
//   StandardMouseCursor.bmp     32 x 32, 32 bits, the remote pointer
//   StandardFileIcon32x32.bmp   32 x 32, 32 bits, the standard file icon
//   StandardFileIcon16x16.bmp   16 x 16, 32 bits, the same, small
// Alpha bytes are transparencies (0 opaque, 255 fully transparent), as the
// bitmaps read them.
#include "graphic/Bitmap.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;

constexpr unsigned kClear = 0xFF000000u;

// Whether the pixel centre (x + 0.5, y + 0.5) lies inside the polygon.
bool inside(const std::vector<Point>& poly, int x, int y)
{
  const double px = x + 0.5, py = y + 0.5;
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// The polygon filled with `fill`, its edge pixels (inside pixels next to an
// outside one) with `edge`, everything else transparent.
void drawShape(Bitmap& b, const std::vector<Point>& poly, unsigned fill, unsigned edge)
{
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      if (!inside(poly, x, y)) {
        b.row(y)[x] = kClear;
        continue;
      }
      const bool border = !inside(poly, x - 1, y) || !inside(poly, x + 1, y) || !inside(poly, x, y - 1) ||
                          !inside(poly, x, y + 1);
      b.row(y)[x] = border ? edge : fill;
    }
}

bool pause(const std::string& path)
{
  Bitmap b(320, 160, false, 0x002F3E4Au);
  b.DrawRect(Rect(4, 4, 315, 155), 0x005C7384u);
  b.FillRect(Rect(124, 40, 148, 120), 0x00F2F2F2u);
  b.FillRect(Rect(172, 40, 196, 120), 0x00F2F2F2u);
  return b.SaveJPGFile(path) == hx::NoError;
}

bool cursor(const std::string& path)
{
  Bitmap b(32, 32, true, kClear);
  drawShape(b, {{0, 0}, {0, 21}, {5, 16}, {9, 25}, {13, 23}, {9, 15}, {16, 15}}, 0x00FFFFFFu, 0x00000000u);
  return b.SaveBMPFile(path) == hx::NoError;
}

bool fileIcon(const std::string& path, int size)
{
  Bitmap b(size, size, true, kClear);
  const int m = size / 8, fold = size / 4;
  const int l = m, t = 0, r = size - m, bottom = size;
  drawShape(b, {{l, t}, {r - fold, t}, {r, t + fold}, {r, bottom}, {l, bottom}}, 0x00FFFFFFu, 0x00606060u);
  // The folded corner and a few lines of text.
  b.lock();
  for (int i = 0; i <= fold; ++i) {
    b.DrawPixelLocked(Point(r - fold, t + i), 0x00606060u);
    b.DrawPixelLocked(Point(r - fold + i, t + fold), 0x00606060u);
  }
  b.unlock();
  b.SetClipping(hx::Region());
  for (int y = t + fold + 2 * size / 16; y < bottom - size / 8; y += std::max(2, size / 8))
    b.FillRect(Rect(l + size / 8, y, r - size / 8, y + std::max(1, size / 32)), 0x00A0A8B0u);
  return b.SaveBMPFile(path) == hx::NoError;
}

}  // namespace

int main(int argc, char** argv)
{
  const std::string folder = argc > 1 ? argv[1] : "assets";
  const bool ok = pause(folder + "/Pause.jpg") && cursor(folder + "/StandardMouseCursor.bmp") &&
                  fileIcon(folder + "/StandardFileIcon32x32.bmp", 32) &&
                  fileIcon(folder + "/StandardFileIcon16x16.bmp", 16);
  if (!ok) std::fprintf(stderr, "make-assets: could not write the pictures into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
