#pragma once
// The window tree of the program's store (relay, painting and recording
// layers) for the painting tests: nodes made with the properties the passes
// read, a painting collection made by hand as the manager keeps it, the
// desktop pass as the manager runs it, and a content that fills its window
// with one colour and counts how often it was asked to paint.
#include "applicationsharing/ChangeCollector.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowTypeStoreInstances.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"

#include <atomic>
#include <cstdint>

namespace service::testing {

using PaintStore = WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using PaintManager = PaintStore::WindowManagerType;
using PaintNode = PaintStore::WindowNodeType;

inline SmartPtr<PaintNode> paintNode(unsigned int id, const hx::Rect& box, std::uint32_t fill,
                                     SHOW_STATE state = SHOW_SHAPE, int zLevel = 0)
{
  SmartPtr<PaintNode> node(new PaintNode());
  node->m_properties.mWindowId = id;
  node->m_properties.mZLevel = zLevel;
  node->m_properties.m_windowRegion = hx::Region(box);
  node->m_properties.m_fillColor = fill;
  node->m_properties.m_showState = state;
  return node;
}

// A filter whose transparency byte is `alpha` (0: opaque).
inline applicationsharing::ColorFilterUrpAdapter transparencyFilter(short alpha)
{
  return applicationsharing::ColorFilterUrpAdapter(hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, alpha, 1.0f));
}

// A painting collection as the manager keeps one.
struct PaintRoot {
  PaintRoot() : token(new ExportInterface::IsValid), root(&collector, token) { root.setExporting(true); }
  ~PaintRoot() { token->invalidate(); }
  ExportInterface::ChangeCollector collector;
  SmartPtr<ExportInterface::IsValid> token;
  ExportInterface root;
};

// The desktop pass of the manager: the desktop node's region becomes the
// image's coordinates.
inline void desktopPass(PaintNode& desktop, bool exporting)
{
  const hx::Point at = desktop.m_properties.m_position;
  const hx::Region region = desktop.m_properties.m_windowRegion;
  hx::Region covered;
  desktop.UpdatePaintingRegion(hx::Point(-at.x, -at.y), region, covered, region, 0,
                               applicationsharing::ColorFilterUrpAdapter(), exporting);
}

// A content that paints its window (as the pass placed it) in one colour.
class SolidContent : public WindowContentRMI {
public:
  explicit SolidContent(std::uint32_t colour) : mColour(colour) {}
  hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
  void ConnectPaintingEvents(const ExportInterface& node) override { linked.ConnectEvents(node); }
  void UpdatePaintingRegion(const hx::Point& position, const hx::Region& window, hx::Region& covered,
                            const hx::Region& screen, unsigned int fillColor,
                            const applicationsharing::ColorFilterUrpAdapter& filter, bool visible) override
  {
    linked.UpdateVisibleWindowRegion(position, window, covered, screen, fillColor, filter, visible);
  }
  hx::ErrorID Paint(hx::Bitmap& image, bool) override
  {
    ++paints;
    hx::Region box(linked.visibleRegion());
    box.OffsetRgn(linked.position());
    image.FillRect(box.GetRgnBox(), hx::RGBQUAD(mColour));
    return hx::NoError;
  }
  ExportInterface linked;
  std::atomic<int> paints{0};

private:
  std::uint32_t mColour;
};

inline std::uint32_t pixelAt(const hx::Bitmap& image, int x, int y)
{
  return static_cast<std::uint32_t>(image.getPixel(hx::Point(x, y))) & 0x00FFFFFFu;
}

}  // namespace service::testing
