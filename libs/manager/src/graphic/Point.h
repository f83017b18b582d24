#pragma once
// hx::Point: a position or a size (width in x, height in y) in pixels.
// A plain value; arithmetic wraps like the 32-bit integers it holds.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace hx {

class Point {
public:
  int32_t x = 0;
  int32_t y = 0;

  constexpr Point() = default;
  constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}

  // "    x: <x>, y: <y>" (four leading blanks).
  std::string toString() const;

  bool operator==(const Point&) const = default;
  Point operator+(const Point& o) const;
  Point operator-(const Point& o) const;
};

std::ostream& operator<<(std::ostream& os, const Point& p);

}  // namespace hx
