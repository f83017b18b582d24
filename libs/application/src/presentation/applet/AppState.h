#pragma once
// application::AppState: the base of every screen state of the client's
// state machine. It is a QState of the machine (added to it, and owned by
// it, on construction), reaches the domain model through DM_AccessTools
// and talks to the other participants through its endpoint on the
// machine's bus (history 20).
//
// Every concrete state offers a static createAndAddTo that makes it with
// its own class name as the name; its onEntry and onExit call these. Entry
// resets the endpoint's sent counter, so "very first" and "last" postings
// count from the entry. Work that a state started and that answers after
// the state was left checks isActive and does nothing.
//
// Thread rule: the machine's (main) thread; no lock.
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"

#include <QtStateMachine/QState>

#include <cstdint>
#include <string>

namespace application {

class AppStateMachine;

class AppState : public QState, public DM_AccessTools, public EventBusEndpoint {
public:
  static constexpr unsigned cEndpointHistory = 20;

  AppState(const char* name, AppStateMachine& machine, service::DO_Repository& repository);
  ~AppState() override;

  // Unqualified connect in states means Qt's, not the receiver's record.
  using QObject::connect;

  const std::string& name() const { return mName; }
  // True between entry and exit.
  bool isActive() const { return mActive; }
  // Entries since construction.
  std::uint32_t stateEntered() const { return mEntered; }

protected:
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  std::string mName;
  bool mActive = false;
  std::uint32_t mEntered = 0;
};

}  // namespace application
