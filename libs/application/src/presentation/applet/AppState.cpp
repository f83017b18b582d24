#include "presentation/applet/AppState.h"

#include "presentation/applet/AppStateMachine.h"

namespace application {

AppState::AppState(const char* name, AppStateMachine& machine, service::DO_Repository& repository)
    : QState(&machine),
      DM_AccessTools(&repository),
      EventBusEndpoint(machine.eventBus(), cEndpointHistory),
      mName(name ? name : "")
{
  setObjectName(QString::fromStdString(mName));
}

AppState::~AppState()
{
  disconnect_all();
}

void AppState::onEntry(QEvent* event)
{
  QState::onEntry(event);
  resetSentEventCounter();
  mActive = true;
  ++mEntered;
}

void AppState::onExit(QEvent* event)
{
  mActive = false;
  QState::onExit(event);
}

}  // namespace application
