#pragma once
// application::EventHistory: the bounded record of the events a bus or an
// endpoint has seen, oldest first. Appending beyond the bound drops the
// oldest entry, so the record keeps the newest `bound` events (none for a
// bound of 0). The look-ups hand out pointers that do not own; they stay
// valid while the entry is in the record.
//
// Thread rule: its owner's thread only; no lock.
#include "presentation/applet/AppEventName.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <deque>
#include <list>

class QEvent;

namespace application {

class EventHistory {
public:
  explicit EventHistory(unsigned bound) : mBound(bound) {}

  // A null event is not recorded.
  void append(const boost::shared_ptr<QEvent>& event);

  std::size_t size() const { return mEvents.size(); }
  unsigned bound() const { return mBound; }
  // The newest entry; null when the record is empty.
  const QEvent* newest() const;
  // The newest entry of that name; null when there is none.
  const QEvent* findNewestOf(AppEventName name) const;
  // Every entry of that name, oldest first.
  std::list<const QEvent*> findAllOf(AppEventName name) const;

private:
  unsigned mBound;
  std::deque<boost::shared_ptr<QEvent>> mEvents;
};

}  // namespace application
