#include "presentation/applet/AppStateMachine.h"

#include "delegate/SignalToEventBridge.h"
#include "presentation/applet/AppEventName.h"

#include <QEvent>

#include <boost/function.hpp>

namespace application {

class AppStateMachine::Bridge
    : public hx::delegate::SignalToEventBridge1<EventBus::Signal,
                                                boost::function<void(const boost::shared_ptr<QEvent>&)>> {
public:
  using SignalToEventBridge1::SignalToEventBridge1;
};

AppStateMachine::AppStateMachine() : QStateMachine(nullptr), mBus(cBusHistory)
{
  mBridge = new Bridge(mBus.eventSignal(), [this](const boost::shared_ptr<QEvent>& event) {
    internalPostEvent(event, QStateMachine::NormalPriority);
  });
}

AppStateMachine::~AppStateMachine()
{
  // Somebody else may still hold the bridge; cutting it here keeps it from
  // ever calling into this machine again.
  if (mBridge) mBridge->disconnect_all();
  mBridge.reset();
}

void AppStateMachine::internalPostEvent(const boost::shared_ptr<QEvent>& event, QStateMachine::EventPriority priority)
{
  if (!event || !isAppEventType(event->type())) return;
  // Qt's machine neither keeps nor deletes what is posted while it does not
  // run; it would warn and leak the clone.
  if (!isRunning()) return;
  postEvent(event->clone(), priority);
}

}  // namespace application
