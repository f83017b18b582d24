#include "graphic/Point.h"

#include <cstdio>
#include <ostream>

namespace hx {

std::string Point::toString() const
{
  char text[64];
  std::snprintf(text, sizeof text, "    x: %i, y: %i", x, y);
  return text;
}

Point Point::operator+(const Point& o) const
{
  return Point(static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(o.x)),
               static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(o.y)));
}

Point Point::operator-(const Point& o) const
{
  return Point(static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(o.x)),
               static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(o.y)));
}

std::ostream& operator<<(std::ostream& os, const Point& p) { return os << p.toString(); }

}  // namespace hx
