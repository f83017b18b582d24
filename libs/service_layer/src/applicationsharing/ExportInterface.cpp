#include "applicationsharing/ExportInterface.h"

#include "applicationsharing/ChangeCollector.h"
#include "graphic/Rectlist.h"

#include <mutex>

namespace service {

void ExportInterface::IsValid::invalidate()
{
  // The exclusive hold waits out every report that saw the token valid.
  std::unique_lock guard(mGuard);
  mValid.store(false, std::memory_order_release);
}

ExportInterface::ExportInterface() = default;

ExportInterface::ExportInterface(ChangeCollector* collector, const SmartPtr<IsValid>& token)
    : mCollector(collector), mIsValid(token)
{
}

void ExportInterface::ConnectEvents(const ExportInterface& parent)
{
  mCollector = parent.mCollector;
  mIsValid = parent.mIsValid;
}

bool ExportInterface::isLive() const
{
  return mExporting && mCollector != nullptr && mIsValid && mIsValid->isValid();
}

template <class Report>
void ExportInterface::whenLive(Report&& report) const
{
  if (!mExporting || mCollector == nullptr || !mIsValid) return;
  ChangeCollector& collector = *mCollector;
  mIsValid->whileValid([&] { report(collector); });
}

void ExportInterface::UpdateVisibleWindowRegion(const hx::Point& position, const hx::Region& visible,
                                                const hx::Region& covered, const hx::Region& clip,
                                                std::uint32_t fillColor,
                                                const applicationsharing::ColorFilterUrpAdapter& colorFilter,
                                                bool exporting)
{
  mPosition = position;
  mVisibleRegion = visible;
  mCoveredRegion = covered;
  mClipRegion = clip;
  mFillColor = fillColor;
  static_cast<hx::ColorFilter&>(mColorFilter) = colorFilter;

  // Still exporting at this point, so live means linked to a valid tree.
  if (mExporting && !exporting) {
    whenLive([](ChangeCollector& collector) { collector.AddContentChange(); });
  }
  mExporting = exporting;

  if (mPendingRelativeRegion.NumRects() != 0) {
    whenLive([this](ChangeCollector& collector) {
      hx::Rectlist rects;
      mPendingRelativeRegion.GetRegionData(rects, true, true, 0);
      for (const hx::Rect& rect : rects) {
        collector.AddInvalidRect(ChangeCollector::placeRect(rect, hx::Point(1, 1), mPosition));
      }
      collector.AddContentChange();
    });
    mPendingRelativeRegion.Clear();
  }
}

void ExportInterface::RequestExport() const
{
  whenLive([](ChangeCollector& collector) { collector.AddContentChange(); });
}

void ExportInterface::RequestRegionUpdate() const
{
  whenLive([](ChangeCollector& collector) { collector.AddRegionChange(); });
}

void ExportInterface::AddInvalidRect(const hx::Rect& rect) const
{
  whenLive([&](ChangeCollector& collector) { collector.AddInvalidRect(rect); });
}

void ExportInterface::AddRelativeInvalidRect(const hx::Rect& rect)
{
  whenLive([&](ChangeCollector& collector) {
    collector.AddInvalidRect(ChangeCollector::placeRect(rect, hx::Point(1, 1), mPosition));
    // The geometry pass that answers the outstanding region change moves
    // the window; the rectangle must be repainted at its new place too.
    if (collector.regionChangeCount() != 0) mPendingRelativeRegion.AddRect(rect);
  });
}

void ExportInterface::AddInvalidRegion(const hx::Region& region) const
{
  whenLive([&](ChangeCollector& collector) { collector.AddInvalidRegion(region); });
}

void ExportInterface::AddScaledAbsoluteInvalidRegion(const hx::Region& region, const hx::Point& scale) const
{
  whenLive([&](ChangeCollector& collector) { collector.AddScaledInvalidRegion(region, scale, mPosition); });
}

}  // namespace service
