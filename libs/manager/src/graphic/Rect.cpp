#include "graphic/Rect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

#include "graphic/CGRect.h"
#include "graphic/WrapArithmetic.h"
#include "log/FullLog.h"

namespace hx {
namespace {

int32_t truncateToInt(double v)
{
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);  // truncates toward zero
}

uint64_t area64(const Rect& r)
{
  if (r.isEmpty()) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(r.right) - r.left) *
         static_cast<uint64_t>(static_cast<int64_t>(r.bottom) - r.top);
}

}  // namespace

namespace grid {

int32_t roundDown(int32_t v, int32_t g)
{
  if (v < 0) v = wrapAdd(v, 1 - g);
  return wrapSub(v, v % g);
}

int32_t roundUp(int32_t v, int32_t g)
{
  if (v > 0) v = wrapAdd(v, g - 1);
  return wrapSub(v, v % g);
}

bool acceptable(Point g, const char* what)
{
  if (g.x >= 1 && g.y >= 1) return true;
  HX_LOG(LogError) << what << ": refused " << g.x << "x" << g.y << ", values must be at least 1";
  return false;
}

}  // namespace grid

Rect::Rect(const CGRect& r)
{
  asRect(*this, r);
}

int32_t Rect::width() const { return isEmpty() ? 0 : wrapSub(right, left); }

int32_t Rect::height() const { return isEmpty() ? 0 : wrapSub(bottom, top); }

std::string Rect::toString() const
{
  char text[128];
  std::snprintf(text, sizeof text, "    rect: %s, %ix%i", Point(left, top).toString().c_str(), width(), height());
  return text;
}

Rect Rect::Snap(Point g) const
{
  Rect r = *this;
  r.AssignSnap(g);
  return r;
}

bool Rect::AssignSnap(Point g)
{
  if (!grid::acceptable(g, "snap grid")) return false;
  left = grid::roundDown(left, g.x);
  top = grid::roundDown(top, g.y);
  right = grid::roundUp(right, g.x);
  bottom = grid::roundUp(bottom, g.y);
  return true;
}

Rect Rect::SnapMin(Point g) const
{
  if (!grid::acceptable(g, "snap grid")) return *this;
  return Rect(grid::roundUp(left, g.x), grid::roundUp(top, g.y), grid::roundDown(right, g.x),
              grid::roundDown(bottom, g.y));
}

Rect Rect::AssignSubtractArea(int area, bool fromLeft)
{
  if (isEmpty()) return Rect();
  const uint32_t h = static_cast<uint32_t>(height());
  const uint32_t w = static_cast<uint32_t>(width());
  const uint64_t wanted = area > 0 ? (static_cast<uint64_t>(area) + h / 2) / h : 0;
  const int32_t cut = static_cast<int32_t>(std::min<uint64_t>(w, wanted));
  if (fromLeft) {
    const Rect strip(left, top, wrapAdd(left, cut), bottom);
    left = strip.right;
    return strip;
  }
  const Rect strip(wrapSub(right, cut), top, right, bottom);
  right = strip.left;
  return strip;
}

int Rect::Derivation(const Rect& other) const
{
  const Rect common(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                    std::min(bottom, other.bottom));
  const unsigned __int128 total = static_cast<unsigned __int128>(area64(*this)) + area64(other);
  if (total == 0) return 0;
  return static_cast<int>(static_cast<unsigned __int128>(area64(common)) * 200 / total);
}

void Rect::asRect(Rect& out, const CGRect& r)
{
  out.left = truncateToInt(r.origin.x);
  out.top = truncateToInt(r.origin.y);
  out.right = truncateToInt(r.origin.x + r.size.width);
  out.bottom = truncateToInt(r.origin.y + r.size.height);
}

void Rect::ConvertToCGRect(CGRect& out, const Rect& r)
{
  out.origin.x = r.left;
  out.origin.y = r.top;
  out.size.width = static_cast<double>(static_cast<int64_t>(r.right) - r.left);
  out.size.height = static_cast<double>(static_cast<int64_t>(r.bottom) - r.top);
}

CGRect Rect::ConvertToCGRect(const Rect& r)
{
  CGRect out;
  ConvertToCGRect(out, r);
  return out;
}

std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << r.toString(); }

}  // namespace hx
