#pragma once
// application::AppTransition<N>: the transition of the application state
// machine that fires on the event named N, whatever class carries the
// payload, and never on another name. It does nothing when it fires.
// Made on the heap without a source, given its target with setTargetState
// and handed to its source state with QState::addTransition, which owns it.
//
// Thread rule: the machine's thread.
#include "presentation/applet/AppEventName.h"

#include <QtStateMachine/QAbstractTransition>

namespace application {

template <AppEventName N>
class AppTransition : public QAbstractTransition {
public:
  AppTransition() = default;
  ~AppTransition() override = default;

protected:
  bool eventTest(QEvent* event) override { return event && event->type() == static_cast<QEvent::Type>(N); }
  void onTransition(QEvent*) override {}
};

}  // namespace application
