#pragma once
// nvnc::Rect and the geometry of the served area: which part of the screen a
// clip request serves, and the monitors as the viewer sees them.
//
// Thread rule: values and pure functions.
#include <cstdint>
#include <vector>

namespace nvnc {

// A rectangle by origin and size; empty when either size is 0 or less.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect&) const = default;
};

// The intersection of two rectangles; an empty Rect when they do not meet.
Rect intersect(const Rect& a, const Rect& b);

// The area of a screen of `screenWidth` x `screenHeight` that a clip request
// serves: the whole screen for an empty request, the request cut to the
// screen otherwise, and the whole screen again when the request lies wholly
// outside it (there would be nothing to serve).
Rect servedArea(const Rect& request, int screenWidth, int screenHeight);

// The monitors in framebuffer coordinates of `served`: each moved by the
// served area's origin and cut to it; monitors outside it are left out.
std::vector<Rect> monitorsInFramebuffer(const std::vector<Rect>& screenMonitors, const Rect& served);

}  // namespace nvnc
