#pragma once
// libX11's region functions as the reference of the region tests.
//
// Xlib hands regions out only as an opaque pointer. To compare results box
// for box, the tests read its region record, whose layout libX11 has kept
// since its first release: the room, the box count, the box array and the
// extents, boxes as four shorts (x1, x2, y1, y2). `readBoxes` checks what it
// reads against the public XClipBox and XEmptyRegion answers, so a different
// layout fails loudly instead of passing silently.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <vector>

#include "graphic/ZRegion.h"

namespace xref {

struct LayoutBox {
  short x1, x2, y1, y2;
};

struct LayoutRegion {
  long size;
  long numRects;
  LayoutBox* rects;
  LayoutBox extents;
};

// An owned libX11 region.
class XReg {
public:
  XReg() : r_(XCreateRegion()) {}
  XReg(const XReg&) = delete;
  XReg& operator=(const XReg&) = delete;
  ~XReg() { XDestroyRegion(r_); }
  Region get() const { return r_; }

  void addRect(int x, int y, int w, int h)
  {
    XRectangle rect;
    rect.x = static_cast<short>(x);
    rect.y = static_cast<short>(y);
    rect.width = static_cast<unsigned short>(w);
    rect.height = static_cast<unsigned short>(h);
    XUnionRectWithRegion(&rect, r_, r_);
  }

private:
  Region r_;
};

// The boxes and extents of a libX11 region, each coordinate passed through
// `map` (the identity unless a test moves the whole problem elsewhere).
template <class Map>
hx::ZRegion readBoxes(Region x, Map map)
{
  const auto* raw = reinterpret_cast<const LayoutRegion*>(x);
  hx::ZRegion z;
  for (long i = 0; i < raw->numRects; ++i) {
    const LayoutBox& b = raw->rects[i];
    z.rects.push_back(hx::Box{map(b.x1), map(b.x2), map(b.y1), map(b.y2)});
  }
  const LayoutBox& e = raw->extents;
  z.extents = hx::Box{map(e.x1), map(e.x2), map(e.y1), map(e.y2)};

  XRectangle clip;
  XClipBox(x, &clip);
  EXPECT_EQ(clip.x, e.x1);
  EXPECT_EQ(clip.y, e.y1);
  EXPECT_EQ(clip.width, e.x2 - e.x1);
  EXPECT_EQ(clip.height, e.y2 - e.y1);
  EXPECT_EQ(XEmptyRegion(x) != 0, raw->numRects == 0);
  return z;
}

inline hx::ZRegion readBoxes(Region x)
{
  return readBoxes(x, [](int v) { return static_cast<int32_t>(v); });
}

}  // namespace xref
