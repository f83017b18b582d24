// The foundation's signals come before any Qt header, whose "emit" macro
// would clash with them.
#include "presentation/applet/AppStateMachine.h"

#include "presentation/applet/DecisionState.h"

#include "log/FullLog.h"
#include "presentation/applet/AbstractAppEvent.h"

#include <QPointer>

#include <exception>

namespace application {
namespace {

const char* const kLogSource = "libs/application/src/presentation/applet/DecisionState";

void logError(int line, const std::string& text)
{
  if (hx::FullLog::isLevelEnabled(hx::LogError)) hx::FullLog(hx::LogError, kLogSource, line).stream() << text;
}

}  // namespace

DecisionState* DecisionState::createAndAddTo(const char* name, AppStateMachine& machine, const Decider& decider)
{
  return new DecisionState(name, machine, decider);
}

DecisionState* DecisionState::createAndAddTo(AppStateMachine& machine, const Decider& decider)
{
  return createAndAddTo("DecisionState", machine, decider);
}

DecisionState::DecisionState(const char* name, AppStateMachine& machine, const Decider& decider)
    : QState(&machine), mMachine(&machine), mDecider(decider), mName(name ? name : "")
{
  setObjectName(QString::fromStdString(mName));
  if (mDecider.empty()) logError(__LINE__, "Decision state '" + mName + "' was made without a decider");
}

DecisionState::~DecisionState() = default;

void DecisionState::onEntry(QEvent* event)
{
  QState::onEntry(event);
  mActive = true;
  const std::uint32_t stay = ++mStay;
  if (mDecider.empty()) {
    logError(__LINE__, "Decision state '" + mName + "' entered without a decider; it answers nothing");
    return;
  }
  const QPointer<DecisionState> self(this);
  const Answer answerCallback = [self, stay](const boost::shared_ptr<AbstractAppEvent>& answer) {
    if (self) self->answer(stay, answer);
  };
  try {
    mDecider(answerCallback);
  } catch (const std::exception& error) {
    logError(__LINE__, "The decider of decision state '" + mName + "' failed: " + error.what());
  } catch (...) {
    logError(__LINE__, "The decider of decision state '" + mName + "' failed");
  }
}

void DecisionState::onExit(QEvent* event)
{
  mActive = false;
  QState::onExit(event);
}

void DecisionState::answer(std::uint32_t stay, const boost::shared_ptr<AbstractAppEvent>& event)
{
  if (!mActive || stay != mStay) return;
  if (!event) return logError(__LINE__, "Decision state '" + mName + "' was answered without an event");
  // A stopped machine would neither keep nor delete the clone.
  if (!mMachine->isRunning()) return;
  mMachine->postEvent(event->clone(), QStateMachine::NormalPriority);
}

}  // namespace application
