#pragma once
// application::DecisionState: a state of the client's machine that asks a
// decision function (the decider, a function of the UI controller) on
// entry where to go. The decider gets an answer callback and calls it with
// one event, inside its own call or later; each answer given while the
// state is active goes, as a clone, straight into Qt's machine (never onto
// the bus, so no endpoint and no history sees it) and is handled after the
// current entry has returned. Answers given after the state was left (also
// those of an earlier stay, and after the state is gone) are dropped
// without a trace.
//
// A state made without a decider logs a LogError line when it is made and
// another each time it is entered; it then answers nothing and stays where
// it is. A decider that throws is logged the same way: no exception leaves
// the entry, since it would pass through Qt's event processing.
//
// Thread rule: the machine's (main) thread; answers are given there.
#include <QtStateMachine/QState>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace application {

class AbstractAppEvent;
class AppStateMachine;

class DecisionState : public QState {
public:
  using Answer = boost::function<void(const boost::shared_ptr<AbstractAppEvent>&)>;
  using Decider = boost::function<void(const Answer&)>;

  static DecisionState* createAndAddTo(const char* name, AppStateMachine& machine, const Decider& decider);
  // Named "DecisionState".
  static DecisionState* createAndAddTo(AppStateMachine& machine, const Decider& decider);
  ~DecisionState() override;

  const std::string& name() const { return mName; }

protected:
  DecisionState(const char* name, AppStateMachine& machine, const Decider& decider);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  void answer(std::uint32_t stay, const boost::shared_ptr<AbstractAppEvent>& event);

  AppStateMachine* mMachine;
  Decider mDecider;
  std::string mName;
  bool mActive = false;
  // Counts the stays, so that an answer belongs to the stay it was given for.
  std::uint32_t mStay = 0;
};

}  // namespace application
