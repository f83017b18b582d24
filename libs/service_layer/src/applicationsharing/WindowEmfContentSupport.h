#pragma once
// The parts of the metafile window content's layers that do not depend on
// the type store: the error line of an erase without a tile, the bound of
// the window's region, the strip geometry of a redraw and the covered
// region of an opaque window. Pure functions; any thread.
#include "graphic/Point.h"
#include "graphic/Rect.h"

namespace hx {
class Region;
}

namespace service::applicationsharing {
class ColorFilterUrpAdapter;
}

namespace service::emf_content {

// A redraw draws and classifies the window in strips of this many rows.
constexpr int cStripRows = 48;

// The error line "delete non existing grafik: <id>", with the object's
// address after the thread id in the line head.
void logMissingTile(const void* object, int id);

// True when the window's bounding box (pixels, window-relative) lies within
// the codec's 2048 tiles a side, also once its rows are rounded up to whole
// strips; otherwise one log line and false: the window is not redrawn.
bool acceptableWindowBox(const hx::Rect& box);

// The work size of the layered images for the box, in tiles: the box with
// left and top lowered and right and bottom raised to multiples of 16
// horizontally and of a strip vertically.
hx::Rect workTiles(const hx::Rect& box);

// The number of strips that cover the box: none for an empty box.
int stripCount(const hx::Rect& box);

// A shown window whose filter leaves its alpha alone (offset 0) hides what
// lies behind it: its largest inner rectangle, moved by the position, is
// added to the covered region.
void addOpaqueInterior(hx::Region& covered, const hx::Region& window, const hx::Point& position,
                       const applicationsharing::ColorFilterUrpAdapter& filter, bool visible);

}  // namespace service::emf_content
