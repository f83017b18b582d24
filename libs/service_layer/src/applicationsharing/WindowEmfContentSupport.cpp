#include "applicationsharing/WindowEmfContentSupport.h"

#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "threading/Thread.h"

#include <cstdint>
#include <cstring>

namespace service::emf_content {

void logMissingTile(const void* object, int id)
{
  if (!hx::FullLog::isLevelEnabled(hx::LogError)) return;
  // The file as the other lines name it: from the tree's top.
  const char* file = __FILE__;
  if (const char* inTree = std::strstr(file, "libs/")) file = inTree;
  hx::FullLog line(hx::LogError);
  line.stream() << file << '(' << __LINE__ << "): P-T: $" << std::hex << hx::threading::GetCurrentProcessID()
                << "-$" << reinterpret_cast<const void*>(hx::threading::GetCurrentThreadId()) << ", this: $"
                << object << std::dec << " : delete non existing grafik: " << id;
}

bool acceptableWindowBox(const hx::Rect& box)
{
  if (box.isEmpty()) return true;
  constexpr std::int32_t side = bmp_processing::LayeredBitmapEx::kMaxGridSide * 16;
  // Checked before any rounding, which could not hold coordinates this far.
  if (box.left < 0 || box.top < 0 || box.right > side || box.bottom > side) {
    HX_LOG(hx::LogError) << "metafile window: region refused, beyond "
                         << bmp_processing::LayeredBitmapEx::kMaxGridSide << " tiles a side:" << box.toString();
    return false;
  }
  return bmp_processing::acceptablePeerArea(workTiles(box), "metafile window");
}

hx::Rect workTiles(const hx::Rect& box)
{
  const hx::Rect pixels = box.Snap(hx::Point(16, cStripRows));
  return hx::Rect(pixels.left / 16, pixels.top / 16, pixels.right / 16, pixels.bottom / 16);
}

int stripCount(const hx::Rect& box) { return box.isEmpty() ? 0 : (box.height() + cStripRows - 1) / cStripRows; }

void addOpaqueInterior(hx::Region& covered, const hx::Region& window, const hx::Point& position,
                       const applicationsharing::ColorFilterUrpAdapter& filter, bool visible)
{
  if (!visible || (filter.offset(hx::ColorFilter::Alpha) & 0xff) != 0) return;
  const hx::Rect inner = window.GetLargestIncludedRect();
  if (inner.isEmpty()) return;
  covered.AddRect(hx::Rect(inner.left + position.x, inner.top + position.y, inner.right + position.x,
                           inner.bottom + position.y));
}

}  // namespace service::emf_content
