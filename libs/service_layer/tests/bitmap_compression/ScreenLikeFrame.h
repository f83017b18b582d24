#pragma once
// A deterministic screen-like picture for the classifier tests: a vertical
// gradient desktop, flat windows with title bars and frames, rows of
// glyph-like strokes in two colours, and a smooth photo with a little
// noise.
#include "graphic/Bitmap.h"
#include "graphic/Rect.h"

#include <cstdint>
#include <random>

namespace bmp_testing {

inline hx::BitmapPtr screenLikeFrame(int width, int height)
{
  hx::BitmapPtr b(new hx::Bitmap(width, height, false, false));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b->row(y)[x] = static_cast<std::uint32_t>(30 + y * 80 / height) << 16 |
                     static_cast<std::uint32_t>(70 + y * 60 / height) << 8 | 150u;
  std::mt19937 rng(11);
  for (int w = 0; w < 4; ++w) {
    const int left = 40 + w * width / 5, top = 30 + w * height / 7;
    const hx::Rect frame(left, top, std::min(width, left + width / 2), std::min(height, top + height / 2));
    b->FillRect(frame, 0x00f2f2f2u);
    b->FillRect(hx::Rect(frame.left, frame.top, frame.right, frame.top + 24), 0x003c6eb4u);
    b->DrawRect(frame, 0x00808080u);
    for (int line = frame.top + 40; line < frame.bottom - 20; line += 17)
      for (int x = frame.left + 12; x < frame.right - 30; x += 6) {
        if (rng() % 6 == 0) continue;
        const int h = 5 + static_cast<int>(rng() % 6);
        const std::uint32_t ink = (rng() % 9 == 0) ? 0x00b02020u : 0x00202020u;
        b->FillRect(hx::Rect(x, line + 10 - h, x + 1 + static_cast<int>(rng() % 3), line + 10), ink);
      }
  }
  const hx::Rect photo(width * 2 / 3, height * 3 / 5, width * 2 / 3 + width / 4, height * 3 / 5 + height / 3);
  for (int y = photo.top; y < std::min(photo.bottom, height); ++y)
    for (int x = photo.left; x < std::min(photo.right, width); ++x) {
      const int n = static_cast<int>(rng() % 7);
      b->row(y)[x] = static_cast<std::uint32_t>((x / 3 + n) & 0xff) << 16 |
                     static_cast<std::uint32_t>((y / 2 + n) & 0xff) << 8 |
                     static_cast<std::uint32_t>(((x + y) / 5 + n) & 0xff);
    }
  return b;
}

}  // namespace bmp_testing
