#pragma once
// A 1920 x 1080 picture that looks like a desktop screenshot to a coder:
// a gradient background, flat window frames and title bars, rows of
// text-like glyph strokes, and one photo-like noisy area.
#include "graphic/Bitmap.h"

#include <memory>
#include <random>

namespace benchpicture {

inline hx::BitmapPtr screenshot()
{
  hx::BitmapPtr b(new hx::Bitmap(1920, 1080, false, false));
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) b->row(y)[x] = (unsigned(20 + y / 12) << 16) | (unsigned(60 + y / 9) << 8) | 140u;
  std::mt19937 rng(7);
  for (int w = 0; w < 6; ++w) {
    const int left = 60 + w * 280, top = 50 + w * 120, right = left + 900, bottom = top + 560;
    b->FillRect(hx::Rect(left, top, right, bottom), 0x00F4F4F4u);
    b->FillRect(hx::Rect(left, top, right, top + 28), 0x003C6EB4u);
    b->DrawRect(hx::Rect(left, top, right, bottom), 0x00808080u);
    for (int line = top + 44; line < bottom - 20; line += 18)
      for (int x = left + 16; x < right - 40; x += 7) {
        if (rng() % 5 == 0) continue;
        const int h = 6 + int(rng() % 5);
        b->FillRect(hx::Rect(x, line + 10 - h, x + 1 + int(rng() % 4), line + 10), 0x00202020u);
      }
  }
  for (int y = 700; y < 1000; ++y)
    for (int x = 1300; x < 1800; ++x)
      b->row(y)[x] = (unsigned((x * 3 + rng() % 40) & 0xFF) << 16) | (unsigned((y * 2 + rng() % 40) & 0xFF) << 8) |
                     unsigned((x + y + rng() % 40) & 0xFF);
  return b;
}

}  // namespace benchpicture
