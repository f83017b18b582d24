#pragma once
// application::AppStateMachine: the Qt state machine of the client's
// screens together with its event bus (history 50). A bridge connected to
// the bus hands a clone of every application event emitted there (types
// 1001 to 1054) to Qt's machine, which handles it from its own queue, so
// every endpoint has seen an event before any transition it causes runs.
// While the machine does not run (before it has started, or after it has
// reached its final state) such events are dropped without a word.
//
// The machine owns every state, decision state and final state added to it.
// Destruction order: the bridge is cut from the bus and released, then the
// bus (its history, then its signal, whose connections are cut), then the
// thread binding, and last Qt's machine with every state and transition.
//
// Thread rule: made, run and destroyed on the main thread; no lock.
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"
#include "presentation/applet/EventBus.h"

#include <QtStateMachine/QStateMachine>

#include <boost/shared_ptr.hpp>

class QEvent;

namespace application {

class AppStateMachine : public QStateMachine, private hx::SingleThreadPolicy {
public:
  static constexpr unsigned cBusHistory = 50;

  AppStateMachine();
  ~AppStateMachine() override;
  AppStateMachine(const AppStateMachine&) = delete;
  AppStateMachine& operator=(const AppStateMachine&) = delete;

  EventBus& eventBus() { return mBus; }

  // The bridge's target: ignores null events, types outside 1001 to 1054
  // and every event while the machine does not run; otherwise posts a clone
  // of the event into Qt's machine with `priority`.
  void internalPostEvent(const boost::shared_ptr<QEvent>& event, QStateMachine::EventPriority priority);

private:
  class Bridge;

  // Declared in this order so that the bridge goes before the bus.
  EventBus mBus;
  SmartPtr<Bridge> mBridge;
};

}  // namespace application
