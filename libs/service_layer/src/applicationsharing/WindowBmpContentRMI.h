#pragma once
// service::WindowBmpContentRMI<S>: layer 1 of the bitmap window content, the
// content of a shared window whose inside travels as 16×16 tiles. It holds
// the reflected interface that peers see (the five events and the
// registered constants), the window's current picture (mBitmap), the
// bitmap received tiles are decoded into before they are merged
// (mDeltaBitmap) and the output lock.
//
// S is the type store; S::WindowBmpContentType names the final class of the
// layer chain (RMI, Proxy, Painting, Recording). The events are registered
// here but bound to the layer that handles them, so objects that receive
// events are always of the final class.
//
// Threads: the object lock (shared with every layer) guards both bitmaps:
// receiving holds it for writing, painting for reading.
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/TimingLog.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"

#include <string>
#include <utility>

namespace service {

template <class S>
class WindowBmpContentRMI : public WindowContentRMI {
  SL_EXTERNIZABLE_CLASS(WindowBmpContentRMI)
  SL_CREATABLE_CLASS(WindowBmpContentRMI)

public:
  using SlBaseClass = WindowContentRMI;
  using WindowBmpContentType = typename S::WindowBmpContentType;

  enum TILE_FORMAT : int { WEB_FORMAT = 0, NRV8_FORMAT = 1 };
  enum TILE_CONSTANTS : int {
    TRANSPARENT_STAMP = static_cast<int>(bmp_processing::TRANSPARENT_STAMP),
    EMPTY_STAMP = static_cast<int>(bmp_processing::EMPTY_STAMP),
    STAMP_REPLACEMENT = static_cast<int>(bmp_processing::STAMP_REPLACEMENT),
    TILE_WIDTH = 16,
    TILE_HEIGHT = 16,
  };

  static void reflectClass(sl::ClassRecipe<WindowBmpContentRMI>& recipe)
  {
    using Final = WindowBmpContentType;
    bmp_content::describeLayer(recipe.record(), "WindowBmpContentRMI", "WindowBmpContentRMI", sl::IS_INTERFACE);
    recipe.method("WindowBmpContentType::OnSetRegionEvent", sl::METHOD_EVENT, &Final::OnSetRegionEvent);
    recipe.method("WindowBmpContentType::onSetRectsEvent", sl::METHOD_EVENT, &Final::onSetRectsEvent);
    recipe.method("WindowBmpContentType::OnUpdatePaletteEvent", sl::METHOD_EVENT, &Final::OnUpdatePaletteEvent);
    recipe.method("WindowBmpContentType::OnLockOutputEvent", sl::METHOD_EVENT, &Final::OnLockOutputEvent);
    recipe.method("WindowBmpContentType::onProfileEvent", sl::METHOD_EVENT, &Final::onProfileEvent);
    static TILE_FORMAT formats[] = {NRV8_FORMAT, WEB_FORMAT};
    static TILE_CONSTANTS constants[] = {TRANSPARENT_STAMP, EMPTY_STAMP, STAMP_REPLACEMENT, TILE_WIDTH,
                                               TILE_HEIGHT};
    recipe.staticProperty("NRV8_FORMAT", &formats[0]);
    recipe.staticProperty("WEB_FORMAT", &formats[1]);
    recipe.staticProperty("TRANSPARENT_STAMP", &constants[0]);
    recipe.staticProperty("EMPTY_STAMP", &constants[1]);
    recipe.staticProperty("STAMP_REPLACEMENT", &constants[2]);
    recipe.staticProperty("TILE_WIDTH", &constants[3]);
    recipe.staticProperty("TILE_HEIGHT", &constants[4]);
  }

  WindowBmpContentRMI() = default;
  explicit WindowBmpContentRMI(const std::string& path) : WindowContentRMI(path) {}
  ~WindowBmpContentRMI() override
  {
    addLifeCycleMark(hx::LifeCycleState(0x8000));
    hx::delegate::CallBack::disconnect_all();
    addLifeCycleMark(hx::LifeCycleState(0x2000000));
  }

  // The tiles mBitmap holds in all its layers.
  unsigned int GetCacheSize() const override
  {
    const hx::Point& size = mBitmap.size();
    return static_cast<unsigned int>(mBitmap.GetNumberTiles(hx::Rect(0, 0, size.x, size.y), bmp_processing::PALETTE_LAYER,
                                                            bmp_processing::LAYER_COUNT, nullptr, nullptr));
  }
  // Equal pictures in the palette and the DCT layer; another kind of
  // content is never equal.
  bool equals(const WindowContentRMI& other) const override
  {
    const auto* bitmapContent = dynamic_cast<const WindowBmpContentRMI*>(&other);
    if (bitmapContent == nullptr) return false;
    return mBitmap.equals(bitmapContent->mBitmap, bmp_processing::PALETTE_LAYER, bmp_processing::TRUECOLOR_LAYER) &&
           mBitmap.equals(bitmapContent->mBitmap, bmp_processing::DCT_LAYER, bmp_processing::REFERENCE_LAYER);
  }

  // The recorder's image event: sent by this program, ignored when received.
  void onSetRectsEvent(hx::Region& /*rect*/, hx::mem::MemoryAtomList& /*pngHead*/,
                       hx::mem::MemoryAtomList& /*pngBody*/, bool /*flag*/, hx::mem::MemoryAtomList& /*jpgHead*/,
                       hx::mem::MemoryAtomList& /*jpgBody*/, unsigned int /*number*/,
                       const std::string& /*description*/)
  {
  }

  bmp_processing::LayeredBitmapEx mBitmap;
  bmp_processing::LayeredBitmapEx mDeltaBitmap;
  bool mOutputLocked = false;
};

}  // namespace service
