#include "applicationsharing/ChangeCollector.h"

#include "applicationsharing/HeldInt32.h"
#include "graphic/Rectlist.h"

#include <algorithm>
#include <mutex>

namespace service {

namespace {

std::int32_t placed(std::int32_t edge, std::int32_t scale, std::int32_t offset)
{
  return heldToInt32(std::int64_t{edge} * scale + offset);
}

}  // namespace

hx::Rect ExportInterface::ChangeCollector::placeRect(const hx::Rect& rect, const hx::Point& scale,
                                                     const hx::Point& offset)
{
  return hx::Rect(placed(rect.left, scale.x, offset.x), placed(rect.top, scale.y, offset.y),
                  placed(rect.right, scale.x, offset.x), placed(rect.bottom, scale.y, offset.y));
}

void ExportInterface::ChangeCollector::AddContentChange()
{
  std::lock_guard<hx::threading::Lockable> hold(*this);
  mContentChanges.fetch_add(1, std::memory_order_relaxed);
}

void ExportInterface::ChangeCollector::AddRegionChange()
{
  std::lock_guard<hx::threading::Lockable> hold(*this);
  mRegionChanges.fetch_add(1, std::memory_order_relaxed);
}

void ExportInterface::ChangeCollector::AddInvalidRect(const hx::Rect& rect)
{
  std::lock_guard<hx::threading::Lockable> hold(*this);
  mInvalidRegion.AddRect(rect);
  mContentChanges.fetch_add(1, std::memory_order_relaxed);
}

void ExportInterface::ChangeCollector::AddInvalidRegion(const hx::Region& region)
{
  std::lock_guard<hx::threading::Lockable> hold(*this);
  mInvalidRegion.AssignUnion(region);
  mContentChanges.fetch_add(1, std::memory_order_relaxed);
}

void ExportInterface::ChangeCollector::AddScaledInvalidRegion(const hx::Region& region, const hx::Point& scale,
                                                              const hx::Point& offset)
{
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  std::lock_guard<hx::threading::Lockable> hold(*this);
  for (const hx::Rect& rect : rects) AddInvalidRect(placeRect(rect, scale, offset));
}

std::uint32_t ExportInterface::ChangeCollector::GetAndResetContentChange(hx::Region* region)
{
  std::lock_guard<hx::threading::Lockable> hold(*this);
  if (region != nullptr) {
    *region = std::move(mInvalidRegion);
  }
  mInvalidRegion.Clear();
  return mContentChanges.exchange(0, std::memory_order_relaxed);
}

std::uint32_t ExportInterface::ChangeCollector::GetAndResetRegionChange()
{
  std::lock_guard<hx::threading::Lockable> hold(*this);
  return mRegionChanges.exchange(0, std::memory_order_relaxed);
}

void ExportInterface::ChangeCollector::Reset()
{
  std::lock_guard<hx::threading::Lockable> hold(*this);
  GetAndResetContentChange(nullptr);
  mRegionChanges.store(0, std::memory_order_relaxed);
}

}  // namespace service
