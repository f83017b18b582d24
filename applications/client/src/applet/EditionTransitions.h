#pragma once
// EditionTransitions: the transition tables of the client's two editions,
// the customer module and the remote host, one row per transition in the
// order in which it is added, and the step that adds a table's transitions
// among states found by name. The UI controller builds its machine from
// them; the states' tests build theirs from the same tables, with stand-ins
// for the states they do not test, so that one table per edition exists.
//
// No state of a table has two rows on one event.
//
// Thread rule: addTo runs on the machine's (main) thread; the tables are
// constants.
#include "presentation/applet/AppEventName.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

class QAbstractState;
class QAbstractTransition;

class EditionTransitions {
public:
  struct Row {
    const char* from;
    application::AppEventName event;
    const char* to;
  };
  // The name under which the tables name the machine's final state.
  static constexpr const char* cFinal = "final";

  static const std::vector<Row>& customerModule();
  static const std::vector<Row>& remoteHost();

  // A new transition on the event name (not yet owned by any state); null,
  // with a LogError line, for a name that no table uses.
  static QAbstractTransition* transitionOn(application::AppEventName name);

  using StateOf = boost::function<QAbstractState*(const std::string& name)>;
  // Adds every row's transition to its source state, in the table's order.
  // A row whose source is no QState, or whose target is unknown (null), is
  // skipped with a LogError line.
  static void addTo(const std::vector<Row>& rows, const StateOf& stateOf);
};
