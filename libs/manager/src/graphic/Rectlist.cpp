#include "graphic/Rectlist.h"

#include "graphic/RectlistFormat.h"

#include <ostream>

namespace hx {

mem::MemoryAtomList& Rectlist::serialize(mem::MemoryAtomList& out) const
{
  RectlistFormat::serialize(data(), size(), out);
  return out;
}

mem::MemoryAtomList& Rectlist::deserialize(mem::MemoryAtomList& in)
{
  RectlistFormat::deserialize(in, *this);
  return in;
}

unsigned short Rectlist::EncodeDeltaRect(const Rect& previous, const Rect& rect)
{
  return RectlistFormat::EncodeDeltaRect(previous, rect);
}

Rect Rectlist::DecodeDeltaRect(const Rect& previous, unsigned short word)
{
  return RectlistFormat::DecodeDeltaRect(previous, word);
}

void Rectlist::CopyFrom(const std::vector<Rect>& rects) { assign(rects.begin(), rects.end()); }

uint32_t Rectlist::Area() const
{
  uint32_t area = 0;
  for (const Rect& r : *this) {
    if (r.isEmpty()) continue;
    area += (static_cast<uint32_t>(r.right) - static_cast<uint32_t>(r.left)) *
            (static_cast<uint32_t>(r.bottom) - static_cast<uint32_t>(r.top));
  }
  return area;
}

std::ostream& operator<<(std::ostream& os, const Rectlist& list)
{
  for (const Rect& r : list) os << r.toString() << std::endl;
  return os;
}

}  // namespace hx
