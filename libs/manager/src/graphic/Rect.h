#pragma once
// hx::Rect: a rectangle of four signed 32-bit coordinates in the order left,
// top, right, bottom. Right and bottom are exclusive: the rectangle covers the
// columns left .. right - 1 and the rows top .. bottom - 1. A plain value.
#include <cstdint>

namespace hx {

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

}  // namespace hx
