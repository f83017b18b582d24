#include "graphic/Rectlist.h"

#include <ostream>

namespace hx {

std::ostream& operator<<(std::ostream& os, const Rectlist& list)
{
  for (const Rect& r : list) os << r.toString() << std::endl;
  return os;
}

}  // namespace hx
