#pragma once
// application::EventBus: hands every application event posted on it to
// every participant connected to its signal (the endpoints of states, views
// and trays, and the state machine's bridge), and keeps the newest events
// posted through it in its own bounded history.
//
// Posting through the bus itself (the call operator) records the event and
// emits at once on the calling thread; participants post through their
// endpoints instead, which queue the emission and leave this history alone.
// When the bus goes it cuts every connection of its signal first, so an
// emission still queued by an endpoint reaches nobody.
//
// Thread rule: made, used and destroyed on the main thread; the history has
// no lock. Receivers on other threads are called through their queues (the
// signal records each receiver's thread).
#include "delegate/Signal.h"
#include "presentation/applet/EventHistory.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <list>

class QEvent;

namespace application {

class AbstractAppEvent;

class EventBus {
public:
  using Signal = hx::delegate::signal<void(const boost::shared_ptr<QEvent>&)>;

  // The history keeps the newest `historyBound` events.
  explicit EventBus(unsigned historyBound);
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // Appends the event to the history, then emits it on the calling thread.
  // A null event is neither recorded nor emitted.
  void operator()(const boost::shared_ptr<AbstractAppEvent>& event);

  const Signal& eventSignal() const { return mSignal; }

  std::size_t eventHistorySize() const { return mHistory.size(); }
  // Pointers that do not own; see EventHistory.
  const QEvent* newestEvent() const { return mHistory.newest(); }
  const QEvent* findNewestOf(AppEventName name) const { return mHistory.findNewestOf(name); }
  std::list<const QEvent*> findAllOf(AppEventName name) const { return mHistory.findAllOf(name); }

private:
  // Declared first, so the history goes before the signal.
  Signal mSignal;
  EventHistory mHistory;
};

}  // namespace application
