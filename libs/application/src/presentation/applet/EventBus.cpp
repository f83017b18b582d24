#include "presentation/applet/EventBus.h"

#include "presentation/applet/AbstractAppEvent.h"

namespace application {

EventBus::EventBus(unsigned historyBound) : mHistory(historyBound) {}

EventBus::~EventBus()
{
  // Endpoints hold copies of the signal to queue their emissions; without
  // this, such a copy would keep calling them after the bus is gone.
  mSignal.disconnect_all();
}

void EventBus::operator()(const boost::shared_ptr<AbstractAppEvent>& event)
{
  if (!event) return;
  const boost::shared_ptr<QEvent> shared(event);
  mHistory.append(shared);
  mSignal(shared);
}

}  // namespace application
