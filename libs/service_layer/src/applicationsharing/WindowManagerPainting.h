#pragma once
// service::WindowManagerPainting<B>: the painting layer of the window
// manager (B is the relay layer). It composes the selected desktop of a
// received shared screen into one image, the composition image, keeps it
// current with a flush about every 50 ms on the main thread and tells the
// viewer which pixels changed (the invalid-region event). The image never
// holds the remote cursor: OnPaintMouse only has the cursor's old and new
// rectangles repainted from the tree.
//
// The nodes paint themselves (WindowNodePainting); this layer decides when
// and where: node changes gather in the painting collector, and each flush
// repaints their union widened to whole 16 × 16 cells and clipped to the
// image, announcing it as one region.
//
// Bad input from a peer: a desktop whose region would need an image with a
// side above cMaxImageSide or more pixels than a bitmap may hold is logged
// once and composed as a desktop with an empty region (the default image),
// so a peer cannot make the viewer allocate gigabytes.
//
// Threads: desktop events come on the manager's thread, the timer callback
// on the "LayerTimer" thread, which only posts: the flush runs on the
// application's main thread, at most one queued at a time and none while
// nobody listens. The re-entrant write lock covers the events, the flush,
// Paint and OnPaintMouse's first look; getViewOffset takes the read lock.
// Pixels are written holding the image's own lock, taken after the
// manager's. The destruction waits for a queued flush to end, so no flush
// runs on a freed manager.
#include "applicationsharing/ChangeCollector.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodePainting.h"
#include "CooperativeSleep.h"
#include "delegate/CreatePtrType.h"
#include "delegate/FunctorBox.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "private/TiremApplicationBase.h"
#include "remote_control/MouseAction.h"
#include "threading/CountableEvent.h"
#include "threading/Post.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
#include "unix/MouseCursorBitmap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace service {

template <class B>
class WindowManagerPainting : public B {
  SL_EXTERNIZABLE_CLASS(WindowManagerPainting)
  SL_CREATABLE_CLASS(WindowManagerPainting)

public:
  using SlBaseClass = B;
  using typename B::NodePtr;
  using typename B::WindowManagerType;
  using typename B::WindowNodeType;
  using ReplaceBitmapEvent = LocalWindowManagerInterface::ReplaceBitmapEvent;
  using InvalidRegionEvent = LocalWindowManagerInterface::InvalidRegionEvent;

  // The image while no desktop (or an empty or refused one) is composed.
  static constexpr int cDefaultWidth = 800;
  static constexpr int cDefaultHeight = 600;
  // The longest side of a composed desktop; a peer's larger one is refused.
  static constexpr std::int64_t cMaxImageSide = 16384;
  static constexpr std::uint32_t cFlushPeriodUs = 50000;
  static constexpr int cCellSize = 16;
  static constexpr std::uint32_t cDestroyedMark = 0x20000;
  static constexpr std::uint32_t cWaitedMark = 0x8000000;
  // How long the end waits when the timer thread did not confirm the kill.
  static constexpr unsigned cUnconfirmedWaitMs = 250;

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowManagerPainting>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowManagerClient", sl::IS_CLIENT);
    window_tree::declareAt(recipe.record(), "WindowManagerPainting", cReflectionLine);
  }

  WindowManagerPainting() { constructed(); }
  explicit WindowManagerPainting(const std::string& path) : B(path) { constructed(); }
  ~WindowManagerPainting() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(cDestroyedMark));
    hx::ErrorID stopped = hx::NoError;
    {
      hx::threading::WriteHold hold(*this);
      mPaintingValidity->invalidate();
      stopped = stopTimer();
    }
    if (stopped == hx::sl_TimeOut) {
      // The timer thread did not confirm: give a callback that may still run
      // the time to finish its post.
      // Real time: the process clock may be one that tests drive.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(cUnconfirmedWaitMs);
      while (std::chrono::steady_clock::now() < end) performSleepEx(1);
    }
    // A queued flush runs (and finds the manager ending) before the members
    // go; the wait works off this thread's queue meanwhile.
    while (mFlushPending->getTicks() != 0) hx::threading::WaitForObjectEx(mFlushPending, hx::threading::cInfinite);
    this->addLifeCycleMark(hx::LifeCycleState(cWaitedMark));
    hx::delegate::CallBack::disconnect_all();
  }

  // ---- the viewer's side (LocalWindowManagerInterface) ----
  hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
  ReplaceBitmapEvent& GetReplaceBitmapEvent() override { return mReplaceBitmapEvent; }
  InvalidRegionEvent& GetInvalidRegionEvent() override { return mInvalidRegionEvent; }
  // Takes no lock: the flush and every reader of the image (the URP
  // endpoint, the remote-screen widget) run on the main thread.
  SmartPtr<hx::Bitmap> GetBitmap() override { return mImage; }
  hx::Point getViewOffset() const override
  {
    hx::threading::ReadHold hold(*this);
    const hx::Rect box = this->getViewRegion().GetRgnBox();
    return hx::Point(box.left, box.top);
  }
  void PausePaint(bool pause) override { mPaused.store(pause); }
  bool IsPaintPausing() const override { return mPaused.load(); }

  // Paints the selected desktop into the caller's image within the clip it
  // has (with no desktop: the whole image in its background colour). The
  // changes gathered for the next flush are dropped.
  void Paint(hx::Bitmap& target, int /*unused*/) override
  {
    hx::threading::WriteHold hold(*this);
    std::lock_guard<hx::Bitmap> image(target);
    WindowNodeType* node = selectedNode();
    if (mPaintingCollector.regionChangeCount() != 0) {
      if (node != nullptr) paintingGeometryPass(*node, true);
      mPaintingCollector.AddContentChange();
    }
    if (node != nullptr) {
      node->Paint(target, false);
    } else {
      SetBitmapToDefault(&target);
    }
    mPaintingCollector.Reset();
  }

  // Has the cursor's old and new rectangles repainted when its position or
  // shape changed; the cursor itself is never painted into the image.
  void OnPaintMouse(const remote_control::MouseAction& action) override
  {
    MouseCursorBitmap* cursor = MouseCursorBitmap::GetDynamicSingletonPtr();
    {
      hx::threading::WriteHold hold(*this);
      if (!mImage) {
        mCursorShape = action.mShape;
        return;
      }
    }
    if (action.mPos == mCursorPosition && action.mShape == mCursorShape) return;
    mPaintingRoot.AddInvalidRect(cursor->CalcMouseRect(mCursorPosition, mCursorShape));
    mCursorPosition = action.mPos;
    mCursorShape = action.mShape;
    mPaintingRoot.AddInvalidRect(cursor->CalcMouseRect(mCursorPosition, mCursorShape));
  }

  // ---- desktop events ----
  void OnSelectDesktopEvent(const std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    const std::string previous = this->mSelectedDesktop;
    B::OnSelectDesktopEvent(name);
    if (this->mSelectedDesktop == previous) return;
    ConfigureActiveDesktop(true);
    if (WindowNodeType* old = nodeOf(previous)) paintingGeometryPass(*old, false);
    if (WindowNodeType* now = selectedNode()) paintingGeometryPass(*now, true);
  }
  void OnAddDesktopEvent(const std::string& name, NodePtr& node, bool flag, unsigned int number)
  {
    hx::threading::WriteHold hold(*this);
    const std::string previous = this->mSelectedDesktop;
    B::OnAddDesktopEvent(name, node, flag, number);
    if (!node) return;
    node->ConnectPaintingEvents(mPaintingRoot);
    if (this->mSelectedDesktop != previous) ConfigureActiveDesktop(true);
    if (this->mSelectedDesktop == name) paintingGeometryPass(*node, true);
  }
  void OnRemoveDesktopEvent(std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    const std::string previous = this->mSelectedDesktop;
    B::OnRemoveDesktopEvent(name);
    if (this->mSelectedDesktop == previous) return;
    ConfigureActiveDesktop(true);
    if (WindowNodeType* now = selectedNode()) paintingGeometryPass(*now, true);
  }
  void onChangeResolutionEvent(const std::vector<hx::Rect>& monitors)
  {
    hx::threading::WriteHold hold(*this);
    B::onChangeResolutionEvent(monitors);
  }

  // ---- the image ----
  // Fits the image and the flush timer to the selected desktop; with force
  // it repaints the whole image at the next flush. The caller holds the
  // write lock.
  void ConfigureActiveDesktop(bool force)
  {
    if (this->mSelectedDesktop != B::cInvalidDesktop) {
      const auto found = this->mDesktops.find(this->mSelectedDesktop);
      WindowNodeType* node = found != this->mDesktops.end() ? found->second.node.get() : nullptr;
      hx::Rect rect;
      if (node != nullptr) {
        hx::threading::ReadHold nodeHold(*node);
        rect = node->m_properties.m_windowRegion.GetRgnBox();
      }
      if (!fitsImage(rect)) {
        if (!mOversizeLogged) {
          mOversizeLogged = true;
          HX_LOG(hx::LogError) << "desktop '" << this->mSelectedDesktop << "' of " << rect
                               << " is too large to be composed; shown as an empty desktop";
        }
        rect = hx::Rect();
      }
      const bool replaced = !mImage || ((!rect.isEmpty() || (mImage->width() >= 1 && mImage->height() >= 1)) &&
                                        !(rect == mImage->GetBounds()));
      if (replaced) AllocateBitmap(rect);
      if (replaced || force) {
        std::lock_guard<hx::Bitmap> imageHold(*mImage);
        mImage->SetClipping(hx::Region(rect));
        if (node != nullptr) node->Paint(*mImage, false);
        const bool fromPicture = found != this->mDesktops.end() && found->second.flag;
        mImage->m_background = fromPicture ? hx::RGBQUAD(mImage->GetMainColor(hx::Region(rect)).second & 0x00FFFFFFu)
                                           : hx::RGBQUAD(found != this->mDesktops.end() ? found->second.number : 0u);
      }
      if (mTimerHandle == hx::time::LayerTimer::INVALID_HANDLE) startTimer();
      if (replaced) {
        mReplaceBitmapEvent(mImage, mImage->GetBounds());
      } else if (!force) {
        return;
      }
    } else {
      SetBitmapToDefault(mImage.get());
      if (mImage) mInvalidRegionEvent(newRegion(hx::Region(mImage->GetBounds())));
      stopTimer();
      if (!force) return;
    }
    if (mImage) mPaintingRoot.AddInvalidRect(mImage->GetBounds());
  }

  // A new image of the rectangle's size; an empty rectangle (or one too
  // large) gives the 800 × 600 default, whose pixels stay undefined until
  // painted.
  void AllocateBitmap(const hx::Rect& rect)
  {
    if (!rect.isEmpty() && fitsImage(rect)) {
      mImage = nullptr;
      mImage = SmartPtr<hx::Bitmap>(new hx::Bitmap(rect.right - rect.left, rect.bottom - rect.top, false, true));
    } else {
      mImage = SmartPtr<hx::Bitmap>(new hx::Bitmap(cDefaultWidth, cDefaultHeight, false, true));
    }
  }

  // Clears the whole bitmap with its background colour; null is left alone.
  static void SetBitmapToDefault(hx::Bitmap* bitmap)
  {
    if (bitmap == nullptr) return;
    std::lock_guard<hx::Bitmap> hold(*bitmap);
    bitmap->SetClipping(hx::Region(bitmap->GetBounds()));
    bitmap->FillRect(bitmap->GetBounds(), bitmap->m_background);
  }

  // Whether an image of the rectangle's size may be made: each side at most
  // cMaxImageSide and no more pixels than a bitmap holds (64-bit arithmetic,
  // since the edges come from the peer).
  static bool fitsImage(const hx::Rect& rect)
  {
    if (rect.isEmpty()) return true;
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    return width <= cMaxImageSide && height <= cMaxImageSide && width * height <= hx::Bitmap::kMaxPixels;
  }

  // ---- the flush ----
  // On the timer thread: posts the flush to the main thread unless one is
  // queued, this is the main thread or nobody listens.
  static void LayerTimerCallback(void* context, const std::uint64_t& /*tickTimeQs*/)
  {
    auto* self = static_cast<WindowManagerPainting*>(context);
    if (self->mFlushPending->getTicks() != 0) return;
    if (hx::TiremApplicationBase::isApplicationThread()) return;
    // Not through the virtual table: the layers above may be ending.
    if (self->WindowManagerPainting::HasPaintingAbilities() != hx::NoError) return;
    if (self->mInvalidRegionEvent.GetNumberConnectedSlots() == 0) return;
    hx::TiremApplicationBase* application = hx::TiremApplicationBase::mTiremApplicationBase.load();
    if (application == nullptr) return;
    auto call = [self] { self->flushDesktopUpdates(); };
    SmartPtr<hx::delegate::Foo_w_ArgsBase> posted(new hx::delegate::FunctorBox<decltype(call)>(
        call, SmartPtr<hx::threading::ThreadInfo>(), self->mFlushPending));
    hx::threading::post2thread(application->getHandle(), posted);
  }

  // On the main thread: repaints what the tree reported since the last
  // flush and announces it.
  void flushDesktopUpdates()
  {
    ++mFlushRuns;
    if (mPaused.load()) return;
    hx::threading::WriteHold hold(*this);
    if (this->isShutDown() || mTimerHandle == hx::time::LayerTimer::INVALID_HANDLE) return;
    WindowNodeType* node = selectedNode();
    if (mPaintingCollector.GetAndResetRegionChange() != 0) {
      if (node != nullptr) paintingGeometryPass(*node, true);
      mPaintingCollector.AddContentChange();
      ConfigureActiveDesktop(false);
    }
    if (node == nullptr) return;
    hx::Region changed;
    if (mPaintingCollector.GetAndResetContentChange(&changed) == 0) return;
    const hx::Region bounds(mImage->GetBounds());
    changed.AssignIntersect(bounds);
    changed.AssignScale(hx::Point(1, 1), hx::Point(cCellSize, cCellSize), false, hx::Point(1, 1));
    changed.AssignIntersect(bounds);
    {
      std::lock_guard<hx::Bitmap> imageHold(*mImage);
      mImage->SetClipping(changed);
      node->Paint(*mImage, false);
    }
    mInvalidRegionEvent(newRegion(changed));
    ++mFlushes;
  }

  // ---- looks for tests and the layer above ----
  ExportInterface::ChangeCollector& paintingCollector() { return mPaintingCollector; }
  ExportInterface& paintingRoot() { return mPaintingRoot; }
  unsigned int paintTimerId() const { return mTimerHandle; }
  const SmartPtr<hx::threading::CountableEvent>& flushPending() const { return mFlushPending; }
  const hx::Point& cursorPosition() const { return mCursorPosition; }
  remote_control::MOUSE_SHAPE_NAME cursorShape() const { return mCursorShape; }
  // Flushes that ran and those that repainted; counted on the main thread.
  std::uint32_t flushRuns() const { return mFlushRuns; }
  std::uint32_t paintFlushes() const { return mFlushes; }

protected:
  // The desktop geometry pass: the desktop node's region becomes the image's
  // coordinates unchanged.
  void paintingGeometryPass(WindowNodeType& root, bool exporting)
  {
    hx::Point position;
    hx::Region region;
    {
      hx::threading::ReadHold hold(root);
      position = root.m_properties.m_position;
      region = root.m_properties.m_windowRegion;
    }
    hx::Region covered;
    const applicationsharing::ColorFilterUrpAdapter neutral;
    root.UpdatePaintingRegion(hx::Point(-position.x, -position.y), region, covered, region, 0, neutral,
                                          exporting);
  }
  WindowNodeType* nodeOf(const std::string& name) const
  {
    if (name == B::cInvalidDesktop) return nullptr;
    const auto found = this->mDesktops.find(name);
    return found != this->mDesktops.end() ? found->second.node.get() : nullptr;
  }
  WindowNodeType* selectedNode() const { return nodeOf(this->mSelectedDesktop); }

private:
  void constructed()
  {
    mFlushPending = new hx::threading::CountableEvent(1);
    mPaintingValidity = new ExportInterface::IsValid;
    mPaintingRoot = ExportInterface(&mPaintingCollector, mPaintingValidity);
    mPaintingRoot.setExporting(true);
    hx::threading::WriteHold hold(*this);
    AllocateBitmap(hx::Rect());
  }

  // Each announced region is a new object, never changed afterwards, so
  // queued deliveries to other threads may share it.
  static SmartPtr<hx::Region> newRegion(const hx::Region& region)
  {
    using Counted = hx::smart_ptr::CreatePtrType<hx::Region>;
    return SmartPtr<hx::Region>(SmartPtr<Counted>(new Counted(region)));
  }

  void startTimer()
  {
    hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    const int ticks = std::max(1, static_cast<int>(cFlushPeriodUs / std::max<std::uint32_t>(1, timer->resolutionQs())));
    mTimerHandle = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, 1, &WindowManagerPainting::LayerTimerCallback,
                                   this, ticks, nullptr, "LayerTimerCallback:" + std::to_string(__LINE__));
  }
  hx::ErrorID stopTimer()
  {
    if (mTimerHandle == hx::time::LayerTimer::INVALID_HANDLE) return hx::NoError;
    hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr();
    if (timer == nullptr) {
      mTimerHandle = hx::time::LayerTimer::INVALID_HANDLE;
      return hx::NoError;
    }
    return timer->KillTimer(mTimerHandle);
  }

  SmartPtr<hx::Bitmap> mImage;
  unsigned int mTimerHandle = hx::time::LayerTimer::INVALID_HANDLE;
  std::atomic<bool> mPaused{false};
  hx::Point mCursorPosition;
  remote_control::MOUSE_SHAPE_NAME mCursorShape = remote_control::NR_NONE;
  SmartPtr<hx::threading::CountableEvent> mFlushPending;
  ReplaceBitmapEvent mReplaceBitmapEvent;
  InvalidRegionEvent mInvalidRegionEvent;
  ExportInterface::ChangeCollector mPaintingCollector;
  SmartPtr<ExportInterface::IsValid> mPaintingValidity;
  ExportInterface mPaintingRoot;
  bool mOversizeLogged = false;
  std::uint32_t mFlushes = 0;
  std::uint32_t mFlushRuns = 0;
};

}  // namespace service
