#pragma once
// application::EventBusEndpoint: a participant's connection to an event bus
// (states, views, trays and helpers derive from it). It receives every
// application event emitted on its bus, also its own postings, keeps the
// newest of them in its own bounded history and then calls onEventBus.
// Events whose Qt type lies outside 1001 to 1054 are ignored: no history
// entry, no onEventBus.
//
// Posting never delivers inside the call: post2EventBus records the posting
// (sent counter, last sent type) and queues one emission of the bus signal
// on the calling thread's queue, which runs after the current call returns.
// It does not touch the bus's history. An endpoint without a bus, a null
// event, or a thread without a queue make a LogError line and post nothing.
//
// Thread rule: the endpoint is called on the thread that constructed it
// (emissions on other threads are queued to it); postings come from that
// thread. The history and the counters have no lock. The bus must outlive
// the endpoint's use of eventBus(); postings after the bus is gone reach
// nobody.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/EventBus.h"
#include "presentation/applet/EventHistory.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>

class QEvent;

namespace hx::threading {
class ThreadInfo;
}

namespace application {

class AbstractAppEvent;

class EventBusEndpoint : public hx::delegate::CallBack {
public:
  // Connected to `bus` at once.
  EventBusEndpoint(EventBus& bus, unsigned historyBound);
  // For participants that learn their bus later (setup).
  explicit EventBusEndpoint(unsigned historyBound);
  ~EventBusEndpoint() override;
  EventBusEndpoint(const EventBusEndpoint&) = delete;
  EventBusEndpoint& operator=(const EventBusEndpoint&) = delete;

  // Connects to `bus`; an earlier bus is left first. The receiving thread
  // stays the constructing thread.
  void setup(EventBus& bus);

  // Null before setup.
  EventBus* eventBus() const { return mBus; }
  // The bus signal; one that nobody emits before setup.
  const EventBus::Signal& eventSignal() const { return mSignal; }

  void post2EventBus(const boost::shared_ptr<AbstractAppEvent>& event);
  // Posts only while nothing was posted since the last reset.
  void post2EventBusIfVeryFirstEvent(const boost::shared_ptr<AbstractAppEvent>& event);
  // Posts unless the newest posting since the last reset had the same name.
  void post2EventBusIfLastEventNotOfType(const boost::shared_ptr<AbstractAppEvent>& event);
  // Sent counter 0, last sent type NO_APP_EVENT.
  void resetSentEventCounter();

  std::size_t eventHistorySize() const { return mHistory.size(); }
  // Pointers that do not own; see EventHistory.
  const QEvent* newestEvent() const { return mHistory.newest(); }
  const QEvent* findNewestOf(AppEventName name) const { return mHistory.findNewestOf(name); }

  // The hook for participants; does nothing here.
  virtual void onEventBus(const boost::shared_ptr<QEvent>& event);

private:
  void receive(const boost::shared_ptr<QEvent>& event);

  EventBus* mBus = nullptr;
  EventBus::Signal mSignal;
  SmartPtr<hx::threading::ThreadInfo> mThread;
  EventHistory mHistory;
  std::uint32_t mSentEvents = 0;
  AppEventName mLastSentType = NO_APP_EVENT;
};

}  // namespace application
