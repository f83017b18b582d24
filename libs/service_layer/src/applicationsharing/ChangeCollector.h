#pragma once
// service::ExportInterface::ChangeCollector: what one role layer of a shared
// screen learns at its flush. It unites the invalid pixels reported by the
// tree into one region (absolute desktop coordinates) and counts content
// changes (every report and every rectangle or region added) and region
// changes (windows moved, shown, hidden, reshaped or re-parented). The
// manager embeds it as a member and reads and resets it on each flush.
//
// Threads: every operation may be called from any thread and takes the
// collector's recursive lock; the take-and-reset operations take counts and
// region in one hold, so a report made during a flush is either part of it
// or stays for the next one.
#include "applicationsharing/ExportInterface.h"
#include "delegate/Obj.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "threading/Lockable.h"

#include <atomic>
#include <cstdint>

namespace service {

class ExportInterface::ChangeCollector : public hx::smart_ptr::Obj, private hx::threading::Lockable {
public:
  ChangeCollector() = default;

  // One content change / one region change.
  void AddContentChange();
  void AddRegionChange();
  // Unite with the invalid region and count one content change (also for
  // an empty rectangle or region).
  void AddInvalidRect(const hx::Rect& rect);
  void AddInvalidRegion(const hx::Region& region);
  // Every rectangle of the region multiplied by scale and moved by offset,
  // added one by one (one content change each); an empty region adds
  // nothing.
  void AddScaledInvalidRegion(const hx::Region& region, const hx::Point& scale, const hx::Point& offset);

  // The content change count, which becomes 0; the invalid region goes to
  // *region when given and is emptied either way.
  std::uint32_t GetAndResetContentChange(hx::Region* region);
  // The region change count, which becomes 0.
  std::uint32_t GetAndResetRegionChange();
  // Both counts to 0 and the region emptied, in one hold of the lock.
  void Reset();

  // The counts as they are now (a look, not a flush).
  std::uint32_t contentChangeCount() const { return mContentChanges.load(std::memory_order_relaxed); }
  std::uint32_t regionChangeCount() const { return mRegionChanges.load(std::memory_order_relaxed); }

  // rect × scale + offset, each edge computed in 64 bits and held to the
  // 32-bit range: peers send the rectangles, and an edge that does not fit
  // must not wrap around to another place.
  static hx::Rect placeRect(const hx::Rect& rect, const hx::Point& scale, const hx::Point& offset);

private:
  std::atomic<std::uint32_t> mContentChanges{0};
  std::atomic<std::uint32_t> mRegionChanges{0};
  hx::Region mInvalidRegion;
};

}  // namespace service
