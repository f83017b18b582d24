#pragma once
// service::WindowBmpContentPainting<B>: layer 3 of the bitmap window
// content (B is layer 2). It merges received tiles into the window's
// picture, tells the window tree which screen pixels to repaint (deferred
// while the peer holds the output locked), paints the picture into the
// composed screen image, optionally overlays the tiles changed in the last
// five seconds, and keeps the profile statistics of the screen sharing
// (log lines and the two latency histograms "desktopsharing_1000ms" and
// "desktopsharing_50000ms", registered while the object lives).
//
// Threads: Paint holds the object's read lock (on the main thread);
// merging and the output lock hold the write lock (on the RPC server's
// thread). UpdatePaintingRegion and the profile event take no lock: the
// window node calls the former under its own lock, and the profile state
// belongs to the thread that delivers the events.
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "presentation/IExternizable.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"
#include "time/UniformDistribution.h"

#include <deque>
#include <utility>

namespace service {

template <class B>
class WindowBmpContentPainting : public B {
  SL_EXTERNIZABLE_CLASS(WindowBmpContentPainting)
  SL_CREATABLE_CLASS(WindowBmpContentPainting)

public:
  using SlBaseClass = B;
  using Final = typename B::Final;
  using TimingProbe = bmp_content::TimingProbe;

  static void reflectClass(sl::ClassRecipe<WindowBmpContentPainting>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowBmpContentClient", sl::IS_CLIENT);
  }

  WindowBmpContentPainting() { construct(); }
  explicit WindowBmpContentPainting(const std::string& path) : B(path) { construct(); }
  ~WindowBmpContentPainting() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(0x40000));
    hx::delegate::CallBack::disconnect_all();
    mLatency1000.unregisterSelf();
    mLatency50000.unregisterSelf();
  }

  hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
  void ConnectPaintingEvents(const ExportInterface& node) override { mPaintingExport.ConnectEvents(node); }

  void UpdatePaintingRegion(const hx::Point& position, const hx::Region& window, hx::Region& covered,
                            const hx::Region& screen, unsigned int fillColor,
                            const applicationsharing::ColorFilterUrpAdapter& filter, bool visible) override
  {
    mPaintingExport.UpdateVisibleWindowRegion(position, window, covered, screen, fillColor, filter, visible);
    if (visible && (filter.offset(hx::ColorFilter::Alpha) & 0xff) == 0) {
      // An opaque window hides what lies behind its largest inner rectangle.
      hx::Rect inner = window.GetLargestIncludedRect();
      if (!inner.isEmpty()) {
        inner = hx::Rect(inner.left + position.x, inner.top + position.y, inner.right + position.x,
                         inner.bottom + position.y);
        covered.AddRect(inner);
      }
    }
  }

  hx::ErrorID Paint(hx::Bitmap& image, bool showUpdates) override
  {
    hx::threading::ReadHold hold(*this);
    mShowUpdates = showUpdates;
    if (!mShowUpdates) mChanges.clear();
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
    this->mBitmap.Paint(image, hx::Point(), mPaintingExport.colorFilter(), mPaintingExport.fillColor());
    if (mShowUpdates) {
      const unsigned long now = static_cast<unsigned long>(hx::time::time_ms());
      while (!mChanges.empty() && mChanges.front().first + bmp_content::cShowUpdatesMs <= now)
        mChanges.pop_front();
      for (const auto& change : mChanges) markTiles(image, change.second);
    }
    return hx::NoError;
  }

  // Merges the tiles of the region (layers from .. to, exclusive) from
  // mDeltaBitmap into mBitmap and reports them for painting.
  void UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to, const hx::Region& tiles,
                             const hx::BitArray& changed, const bmp_processing::PaletteUpdate* update,
                             bool transcode)
  {
    hx::threading::WriteHold hold(*this);
    B::UpdateBitmapWithDelta(from, to, tiles, changed, update, transcode);
    if (!this->mOutputLocked) {
      mPaintingExport.AddScaledAbsoluteInvalidRegion(tiles, hx::Point(16, 16));
    } else {
      mPendingInvalid.AssignUnion(tiles);
    }
    if (mShowUpdates) noticeChanges(changed);
  }

  void OnLockOutputEvent(bool locked)
  {
    // Merging reads the lock state and the pending region under the same
    // lock on the RPC server's thread.
    hx::threading::WriteHold hold(*this);
    B::OnLockOutputEvent(locked);
    if (!locked && mPendingInvalid.NumRects() != 0) {
      mPaintingExport.AddScaledAbsoluteInvalidRegion(mPendingInvalid, hx::Point(16, 16));
      mPendingInvalid.Clear();
    }
  }

  void onProfileEvent(const std::string& window, std::pair<float, float> load, const TimingLog& log)
  {
    B::onProfileEvent(window, load, log);
    TimingLog received = log;
    received.add("WindowBmpContentPainting", "");
    bool newSequence = false;
    if (mLastProbe.log.mEntries.empty() || mLastProbe.log.olderThan(bmp_content::cSequenceGapMs)) {
      newSequence = true;
      if (mSequenceProbe.count != 0)
        hx::FullLog(hx::LogProfile).stream()
            << bmp_content::finishSequenceLine(mSequenceProbe.log, mLastProbe.log, window);
      take(mSequenceProbe, load, received);
      hx::FullLog(hx::LogProfile).stream() << bmp_content::startSequenceLine(received, window);
    }
    take(mLastProbe, load, received);
    if (mMaxProbe.log.durationMs() < received.durationMs() || mMaxProbe.log.mEntries.empty() ||
        mMaxProbe.log.olderThan(bmp_content::cMaxProbeAgeMs) || newSequence) {
      take(mMaxProbe, load, received);
      hx::FullLog(hx::LogProfile).stream() << printTimings(window, mMaxProbe);
      mMaxProbe.count = 0;
    } else {
      ++mMaxProbe.count;
    }
    const float duration = static_cast<float>(received.durationMs());
    mLatency1000.addprobe(duration);
    mLatency50000.addprobe(duration);
  }

  std::string printTimings(const std::string& window, const TimingProbe& probe) const
  {
    return bmp_content::printTimings(window, probe);
  }

  void noticeChanges(const hx::BitArray& changed)
  {
    mChanges.emplace_back(static_cast<unsigned long>(hx::time::time_ms()), changed);
  }

  void markTiles(hx::Bitmap& image, const hx::BitArray& changed) const
  {
    for (int y = 0; y < changed.height(); ++y)
      for (int x = 0; x < changed.width(); ++x)
        if (changed.test(static_cast<unsigned>(x), static_cast<unsigned>(y)))
          image.FillTransparentRect(hx::Rect(16 * x, 16 * y, 16 * x + 16, 16 * y + 16),
                                    bmp_content::cShowUpdatesTransparency, bmp_content::cShowUpdatesColor);
  }

  ExportInterface mPaintingExport;
  hx::Region mPendingInvalid;
  TimingProbe mMaxProbe;
  TimingProbe mSequenceProbe;
  TimingProbe mLastProbe;
  hx::time::UniformDistribution mLatency1000{0, 1000, 100, 10,
                                             "desktopsharing - latency, from 0 - 1000 ms , in 10 steps",
                                             "desktopsharing_1000ms"};
  hx::time::UniformDistribution mLatency50000{0, 50000, 5000, 10,
                                              "desktopsharing - latency, from 0 - 50000 ms , in 10 steps",
                                              "desktopsharing_50000ms"};
  std::deque<std::pair<unsigned long, hx::BitArray>> mChanges;
  bool mShowUpdates = false;

private:
  void construct()
  {
    mLatency1000.registerSelf();
    mLatency50000.registerSelf();
    this->addLifeCycleMark(hx::LifeCycleState(16));
  }
  static void take(TimingProbe& probe, std::pair<float, float> load, const TimingLog& log)
  {
    probe.cpu = load;
    probe.log = log;
    ++probe.count;
  }
};

}  // namespace service
