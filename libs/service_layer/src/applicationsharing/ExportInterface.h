#pragma once
// service::ExportInterface: the link of one window node, window content or
// window manager to the change collection of one role layer of a shared
// screen (relay, painting or recording). It keeps the window's geometry as
// that layer last computed it and reports changes to the manager's
// ChangeCollector, so the manager learns at its flush what changed without
// walking the tree. An interface never walks to its parent.
//
// Every interface of one tree shares the manager's IsValid token; the
// manager clears it first thing in its destruction, and from then on every
// interface of the tree drops its reports, also one kept by a content that
// outlives the manager.
//
// An interface is live when it is linked (collector and token set), the
// token is valid and the window is exporting. Every report first checks
// that and is silently dropped otherwise: unlinked nodes, hidden subtrees
// and dying trees are the normal case, not an error.
//
// Threads: an interface has no lock; its owner calls it under its own lock.
// Reports may come from any thread; each takes the token's shared guard and
// the collector's short lock, nothing else.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace service {

class ExportInterface {
public:
  class ChangeCollector;

  // The validity token of one tree. Valid when made; invalidate() is called
  // once, by the owning manager, and there is no way back.
  class IsValid : public hx::smart_ptr::Obj {
  public:
    bool isValid() const { return mValid.load(std::memory_order_acquire); }
    // Marks the tree dead. Returns once every report that found the token
    // valid has finished, so the manager may destroy its collector right
    // after. Never call it from inside a report.
    void invalidate();
    // Runs report() under the token's shared guard when the token is still
    // valid; reports nothing and returns false when it is not.
    template <class Report>
    bool whileValid(Report&& report) const
    {
      std::shared_lock guard(mGuard);
      if (!isValid()) return false;
      report();
      return true;
    }

  private:
    std::atomic<bool> mValid{true};
    mutable std::shared_mutex mGuard;
  };

  // Unlinked, not exporting, position (0, 0), empty regions, neutral filter.
  ExportInterface();
  // The same, linked to the collector and token: a manager's root
  // interface (the manager then switches exporting on).
  ExportInterface(ChangeCollector* collector, const SmartPtr<IsValid>& token);

  // Takes the parent's collector and token; nothing else is copied.
  void ConnectEvents(const ExportInterface& parent);

  // Stores the geometry of a geometry pass. A window that stops exporting
  // reports one content change (so the next flush publishes that it went);
  // rectangles remembered while a region change was outstanding are added
  // at the new position (with one content change) when the interface is
  // live now, and dropped in every case.
  void UpdateVisibleWindowRegion(const hx::Point& position, const hx::Region& visible, const hx::Region& covered,
                                 const hx::Region& clip, std::uint32_t fillColor,
                                 const applicationsharing::ColorFilterUrpAdapter& colorFilter, bool exporting);

  // One content change.
  void RequestExport() const;
  // One region change.
  void RequestRegionUpdate() const;
  // An absolute rectangle.
  void AddInvalidRect(const hx::Rect& rect) const;
  // A rectangle relative to the position, added moved by it; while the
  // collector has a region change outstanding it is also remembered and
  // added once more at the position of the next geometry pass.
  void AddRelativeInvalidRect(const hx::Rect& rect);
  // A region as it is (one content change).
  void AddInvalidRegion(const hx::Region& region) const;
  // Each rectangle of the region multiplied by scale and moved by the
  // position (one content change per rectangle).
  void AddScaledAbsoluteInvalidRegion(const hx::Region& region, const hx::Point& scale) const;

  bool isLive() const;
  const hx::Point& position() const { return mPosition; }
  std::uint32_t fillColor() const { return mFillColor; }
  const applicationsharing::ColorFilterUrpAdapter& colorFilter() const { return mColorFilter; }
  bool isExporting() const { return mExporting; }
  const hx::Region& visibleRegion() const { return mVisibleRegion; }
  const hx::Region& coveredRegion() const { return mCoveredRegion; }
  const hx::Region& clipRegion() const { return mClipRegion; }
  ChangeCollector* collector() const { return mCollector; }
  const SmartPtr<IsValid>& validity() const { return mIsValid; }
  const hx::Region& pendingRelativeRegion() const { return mPendingRelativeRegion; }
  // Only a manager sets its root interface's flag directly.
  void setExporting(bool exporting) { mExporting = exporting; }

private:
  // Runs report(collector) when the interface is live.
  template <class Report>
  void whenLive(Report&& report) const;

  hx::Point mPosition;
  std::uint32_t mFillColor = 0;
  applicationsharing::ColorFilterUrpAdapter mColorFilter;
  bool mExporting = false;
  hx::Region mVisibleRegion;
  hx::Region mCoveredRegion;
  hx::Region mClipRegion;
  ChangeCollector* mCollector = nullptr;
  SmartPtr<IsValid> mIsValid;
  hx::Region mPendingRelativeRegion;
};

}  // namespace service
