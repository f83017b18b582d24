#pragma once
// hx::Rectlist: an ordered list of rectangles, a plain value (the boxes of a
// region, the pieces of a decomposition). Not locked.
#include <iosfwd>
#include <vector>

#include "graphic/Rect.h"

namespace hx {

class Rectlist : public std::vector<Rect> {
public:
  using std::vector<Rect>::vector;
};

// For each rectangle: its text (Rect::toString), a line end and a flush.
std::ostream& operator<<(std::ostream& os, const Rectlist& list);

}  // namespace hx
