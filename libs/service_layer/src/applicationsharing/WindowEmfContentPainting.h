#pragma once
// service::WindowEmfContentPainting<P>: layer 3 of the metafile window
// content (P is layer 2). It draws the tiles into a layered tile image of
// the window, strip by strip (48 rows at a time through one strip image
// of the window's width), lets the classifier take over only the tiles
// that differ from the painted image, reports their rectangles to the
// window tree, and paints the image into the composed screen image.
//
// An add marks the old and the new placement invalid but does not redraw;
// an erase, a change of the window's region and the window becoming
// visible redraw. A window region beyond the codec's 2048 tiles a side is
// not redrawn (one log line).
//
// Threads: the event handlers, UpdatePaintingRegion and the redraw hold the
// object's write lock; Paint holds the read lock, so it never sees a
// half-updated image.
#include "applicationsharing/EmfTile.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowEmfContentSupport.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "threading/ReaderWriterHolds.h"

#include <memory>
#include <optional>
#include <string>

namespace service {

template <class P>
class WindowEmfContentPainting : public P {
  SL_EXTERNIZABLE_CLASS(WindowEmfContentPainting)
  SL_CREATABLE_CLASS(WindowEmfContentPainting)

public:
  using SlBaseClass = P;
  using Final = typename P::Final;
  using LayeredBitmapEx = bmp_processing::LayeredBitmapEx;

  static void reflectClass(sl::ClassRecipe<WindowEmfContentPainting>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowEmfContentClient", sl::IS_CLIENT);
  }

  WindowEmfContentPainting() = default;
  explicit WindowEmfContentPainting(const std::string& path) : P(path) {}
  ~WindowEmfContentPainting() override { hx::delegate::CallBack::disconnect_all(); }

  hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
  void ConnectPaintingEvents(const ExportInterface& node) override
  {
    hx::threading::WriteHold hold(*this);
    mPaintingExport.ConnectEvents(node);
  }

  void UpdatePaintingRegion(const hx::Point& position, const hx::Region& window, hx::Region& covered,
                            const hx::Region& screen, unsigned int fillColor,
                            const applicationsharing::ColorFilterUrpAdapter& filter, bool visible) override
  {
    hx::threading::WriteHold hold(*this);
    const hx::Region previous = mPaintingExport.visibleRegion();
    const bool wasVisible = mPaintingExport.isExporting();
    mPaintingExport.UpdateVisibleWindowRegion(position, window, covered, screen, fillColor, filter, visible);
    if (!previous.equals(window) || (visible && !wasVisible)) UpdateLayeredBitmapW_Emf();
    emf_content::addOpaqueInterior(covered, window, position, filter, visible);
  }

  hx::ErrorID Paint(hx::Bitmap& image, bool /*showUpdates*/) override
  {
    hx::threading::ReadHold hold(*this);
    const hx::Region& window = mPaintingExport.visibleRegion();
    if (!mPaintingExport.isExporting() || window.NumRects() == 0) return hx::NoError;
    const hx::Point position = mPaintingExport.position();
    hx::Region clipping = image.GetClipping();
    clipping.OffsetRgn(hx::Point(-position.x, -position.y));
    clipping.AssignIntersect(window);
    if (clipping.NumRects() == 0) return hx::NoError;
    const bmp_content::SavedClipping saved(image);
    image.SetOrigin(position);
    image.SetClipping(clipping);
    mBitmap.Paint(image, hx::Point(), mPaintingExport.colorFilter(), mPaintingExport.fillColor());
    return hx::NoError;
  }

  void OnAddEmfEvent(int id, EmfTile& tile)
  {
    hx::threading::WriteHold hold(*this);
    const auto old = this->mTiles.find(id);
    if (old != this->mTiles.end()) invalidate(old->second.mPlacement);
    P::OnAddEmfEvent(id, tile);
    invalidate(this->mTiles[id].mPlacement);
  }

  void OnEraseEmfEvent(int id)
  {
    hx::threading::WriteHold hold(*this);
    const auto found = this->mTiles.find(id);
    if (found != this->mTiles.end()) {
      const hx::RelativeRectRegion placement = found->second.mPlacement;
      P::OnEraseEmfEvent(id);
      invalidate(placement);
    } else {
      emf_content::logMissingTile(this, id);
    }
    UpdateLayeredBitmapW_Emf();
  }

  // Redraws the painted image from the tiles; does nothing while the
  // window is not visible or when its region is out of bounds.
  hx::ErrorID UpdateLayeredBitmapW_Emf()
  {
    using namespace bmp_processing;
    hx::threading::WriteHold hold(*this);
    if (!mPaintingExport.isExporting()) return hx::NoError;
    const hx::Rect box = mPaintingExport.visibleRegion().GetRgnBox();
    if (!emf_content::acceptableWindowBox(box)) return hx::NoError;
    const int width = box.isEmpty() ? 0 : box.width();
    const int height = box.isEmpty() ? 0 : box.height();
    const hx::Rect strip(0, 0, width, emf_content::cStripRows);

    if (!mStrip || (width > 0 && (width > mStrip->width() || mStrip->height() < emf_content::cStripRows))) {
      mStrip = hx::BitmapPtr(width > 0 ? new hx::Bitmap(width, emf_content::cStripRows, false, 0u)
                                       : new hx::Bitmap(0, 0, false, 0u));
      mStrip->SetOrigin(hx::Point());
      mStrip->SetClipping(hx::Region(mStrip->GetBounds()));
    }
    if (width > 0 && (width > 16 * mBitmap.size().x || mBitmap.size().y < 3)) {
      const hx::Rect work = emf_content::workTiles(box);
      mBitmap.PreserveWorkSize(work, LAYER_COUNT);
      mReference.PreserveWorkSize(work, LAYER_COUNT);
    }

    const unsigned fill = mPaintingExport.fillColor() & 0x00ffffffu;
    const int strips = emf_content::stripCount(box);
    for (int k = 0; k < strips; ++k) {
      const int top = emf_content::cStripRows * k;
      if (this->m_eraseBackground) mStrip->FillRect(mStrip->GetBounds(), fill);
      const bmp_content::SavedClipping saved(*mStrip);
      // The strip shows window rows top.. of the window drawn at its origin;
      // the clipping is kept in those (logical) coordinates.
      mStrip->SetOrigin(hx::Point(0, -top));
      mStrip->SetClipping(hx::Region(hx::Rect(0, top, width, top + emf_content::cStripRows)));
      for (auto& entry : this->mTiles) {
        EmfTile& tile = entry.second;
        if (tile.mEmf) tile.mEmf->BitBlt(*mStrip, hx::Point(width, height), tile.mPlacement, tile.mDrawingFlag, nullptr);
      }
      ClassifyTile::Statistics results[2];
      hx::BitArray changed[2];
      mClassifier->AnalyzeRects(mReference, results, changed, hx::Point(0, top), hx::Point(), hx::Region(strip),
                                *mStrip, mBitmap, fill);
      hx::Region taken;
      for (const ClassifyTile::Statistics& result : results) {
        if (result.second == 0) continue;
        const hx::Rect& r = result.first;
        mPaintingExport.AddRelativeInvalidRect(hx::Rect(16 * r.left, 16 * r.top, 16 * r.right, 16 * r.bottom));
        if (!r.isEmpty()) taken.AddRect(r);
      }
      if (taken.NumRects() == 0) continue;
      mBitmap.UpdatePalette(mReference.GetAdaptivePalette()->paletteUpdate());
      changed[0].AssignUnion(0, changed[1], 0, changed[1].height());
      mBitmap.Update(hx::Point(), mReference, hx::Region(taken.GetRgnBox()), PALETTE_LAYER, LAYER_COUNT, changed[0]);
    }
    return hx::NoError;
  }

  ExportInterface mPaintingExport;
  // The window's picture as tiles, from which Paint draws.
  LayeredBitmapEx mBitmap;
  // The classifier's working image.
  LayeredBitmapEx mReference;
  hx::BitmapPtr mStrip;
  std::unique_ptr<bmp_processing::ClassifyTile> mClassifier = std::make_unique<bmp_processing::ClassifyTile>();

private:
  // The placement against the window's current bounding box.
  void invalidate(const hx::RelativeRectRegion& placement)
  {
    const hx::Rect box = mPaintingExport.visibleRegion().GetRgnBox();
    mPaintingExport.AddRelativeInvalidRect(placement.Absolute(box.isEmpty() ? hx::Rect() : box));
  }
};

}  // namespace service
