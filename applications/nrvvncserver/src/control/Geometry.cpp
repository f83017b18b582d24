#include "control/Geometry.h"

#include <algorithm>

namespace nvnc {

Rect intersect(const Rect& a, const Rect& b)
{
  if (a.empty() || b.empty()) return {};
  // 64-bit edges: a request near INT_MAX must not overflow.
  const long long left = std::max<long long>(a.x, b.x);
  const long long top = std::max<long long>(a.y, b.y);
  const long long right = std::min<long long>(static_cast<long long>(a.x) + a.width, static_cast<long long>(b.x) + b.width);
  const long long bottom = std::min<long long>(static_cast<long long>(a.y) + a.height, static_cast<long long>(b.y) + b.height);
  if (right <= left || bottom <= top) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

Rect servedArea(const Rect& request, int screenWidth, int screenHeight)
{
  const Rect screen{0, 0, screenWidth, screenHeight};
  if (request.empty()) return screen;
  const Rect cut = intersect(request, screen);
  return cut.empty() ? screen : cut;
}

std::vector<Rect> monitorsInFramebuffer(const std::vector<Rect>& screenMonitors, const Rect& served)
{
  std::vector<Rect> out;
  for (const Rect& m : screenMonitors) {
    Rect cut = intersect(m, served);
    if (cut.empty()) continue;
    cut.x -= served.x;
    cut.y -= served.y;
    out.push_back(cut);
  }
  return out;
}

}  // namespace nvnc
