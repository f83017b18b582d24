#pragma once
// TEMPORARY STAND-IN, TO BE DELETED: the smallest hx::Point, hx::Rect,
// hx::Rectlist and hx::Region that the bit matrices and the rectangle-list
// codec need until the real geometry types (graphic/Point.h, graphic/Rect.h,
// graphic/Region.h) are in the tree. It only keeps rectangles; it has none of
// the region algebra. Joining: delete this file and include the real headers
// where it is included (graphic/BitArray.h, graphic/BitArray.cpp,
// graphic/RectlistFormat.h and the tests).
//
// What the code relies on, named as the geometry types name it:
// - hx::Point: members x, y (int32); Point(x, y); default (0, 0); toString().
// - hx::Rect: members left, top, right, bottom (int32); Rect(l, t, r, b);
//   default all 0.
// - hx::Rectlist: a std::vector<hx::Rect> (range-for, size, push_back).
// - hx::Region: Clear(); AddRect(const hx::Rect&);
//   GetRegionData(hx::Rectlist&, bool, bool, int) const.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hx {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;

  Point() = default;
  Point(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}
  bool operator==(const Point&) const = default;

  std::string toString() const
  {
    char text[64];
    std::snprintf(text, sizeof text, "    x: %i, y: %i", x, y);
    return text;
  }
};

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  Rect() = default;
  Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) : left(l), top(t), right(r), bottom(b) {}
  bool operator==(const Rect&) const = default;
};

class Rectlist : public std::vector<Rect> {};

class Region {
public:
  void Clear() { mRects.clear(); }
  void AddRect(const Rect& r)
  {
    if (r.left < r.right && r.top < r.bottom) mRects.push_back(r);
  }
  bool GetRegionData(Rectlist& out, bool, bool, int) const
  {
    out.assign(mRects.begin(), mRects.end());
    return !out.empty();
  }

private:
  std::vector<Rect> mRects;
};

}  // namespace hx
