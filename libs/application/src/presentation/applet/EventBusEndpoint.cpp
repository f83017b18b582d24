#include "presentation/applet/EventBusEndpoint.h"

#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "presentation/applet/AbstractAppEvent.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

namespace application {
namespace {

// Named apart from the other files' log sources: a unity batch may put
// them into one translation unit.
const char* const kEndpointLogSource = "libs/application/src/presentation/applet/EventBusEndpoint";

void logRefusal(const char* why, const AbstractAppEvent* event)
{
  if (!hx::FullLog::isLevelEnabled(hx::LogError)) return;
  hx::FullLog line(hx::LogError, kEndpointLogSource, __LINE__);
  line.stream() << "Application event not posted (" << why << ")";
  if (event) line.stream() << ": " << event->name();
}

}  // namespace

EventBusEndpoint::EventBusEndpoint(EventBus& bus, unsigned historyBound) : EventBusEndpoint(historyBound)
{
  setup(bus);
}

EventBusEndpoint::EventBusEndpoint(unsigned historyBound)
    : mThread(hx::threading::currentThreadInfo()), mHistory(historyBound)
{
}

EventBusEndpoint::~EventBusEndpoint()
{
  disconnect_all();
}

void EventBusEndpoint::setup(EventBus& bus)
{
  if (mBus) mSignal.disconnect(this);
  mBus = &bus;
  mSignal = bus.eventSignal();
  mSignal.connect(this, &EventBusEndpoint::receive, mThread);
}

void EventBusEndpoint::post2EventBus(const boost::shared_ptr<AbstractAppEvent>& event)
{
  if (!event) return logRefusal("no event", nullptr);
  if (!mBus) return logRefusal("no event bus", event.get());
  // The copy of the signal shares the bus's connections; once the bus has
  // cut them, the queued emission reaches nobody.
  const EventBus::Signal signal = mSignal;
  const boost::shared_ptr<QEvent> shared(event);
  const SmartPtr<hx::delegate::Foo_w_ArgsBase> emission(
      hx::delegate::wrap([signal, shared] { signal(shared); }));
  if (!hx::threading::post2current(emission).second) return logRefusal("the thread has no queue", event.get());
  ++mSentEvents;
  mLastSentType = event->name();
}

void EventBusEndpoint::post2EventBusIfVeryFirstEvent(const boost::shared_ptr<AbstractAppEvent>& event)
{
  if (mSentEvents == 0) post2EventBus(event);
}

void EventBusEndpoint::post2EventBusIfLastEventNotOfType(const boost::shared_ptr<AbstractAppEvent>& event)
{
  if (event && mLastSentType == event->name()) return;
  post2EventBus(event);
}

void EventBusEndpoint::resetSentEventCounter()
{
  mSentEvents = 0;
  mLastSentType = NO_APP_EVENT;
}

void EventBusEndpoint::onEventBus(const boost::shared_ptr<QEvent>&) {}

void EventBusEndpoint::receive(const boost::shared_ptr<QEvent>& event)
{
  if (!event || !isAppEventType(event->type())) return;
  mHistory.append(event);
  onEventBus(event);
}

}  // namespace application
