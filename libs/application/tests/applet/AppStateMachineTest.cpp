// States, decision states and transitions on the application state machine:
// what fires a transition, what a state counts, how decisions are obeyed or
// dropped, and the end of the machine.
#include "support/AppletTesting.h"

#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppState.h"
#include "presentation/applet/AppStateMachine.h"
#include "presentation/applet/AppTransition.h"
#include "presentation/applet/DecisionState.h"
#include "log/LogLevels.h"
#include "support/LogCapture.h"

#include <QPointer>
#include <QtStateMachine/QFinalState>

#include <stdexcept>

namespace {

using namespace application;
using application::testing::AppletTest;
using application::testing::Probe;
using application::testing::settle;

using Connect = AppEvent<CONNECT_TO_EVENT, std::string>;
using ConnectNumber = AppEvent<CONNECT_TO_EVENT, int>;

// A screen state that records its entries and what it found on entry.
class ScreenState : public AppState {
public:
  static ScreenState* createAndAddTo(AppStateMachine& machine, application::service::DO_Repository& repository,
                                     const char* name = "ScreenState")
  {
    return new ScreenState(name, machine, repository);
  }

  std::vector<int> enteredWith;
  std::string connectText;
  int connectNumber = -1;
  // Whether the entering event was already in its own history and in the
  // watcher's.
  bool foundInHistories = true;
  Probe* watcher = nullptr;
  // Postings made on every entry.
  std::function<void(ScreenState&)> onEnter;

protected:
  using AppState::AppState;
  void onEntry(QEvent* event) override
  {
    AppState::onEntry(event);
    const int type = event ? event->type() : 0;
    enteredWith.push_back(type);
    if (isAppEventType(type)) {
      const auto name = static_cast<AppEventName>(type);
      if (!findNewestOf(name) || (watcher && !watcher->findNewestOf(name))) foundInHistories = false;
    }
    if (const auto* text = dynamic_cast<const Connect*>(event)) connectText = text->value1;
    if (const auto* number = dynamic_cast<const ConnectNumber*>(event)) connectNumber = number->value1;
    if (onEnter) onEnter(*this);
  }
};

template <AppEventName N>
void link(QState* from, QAbstractState* to)
{
  auto* transition = new AppTransition<N>;
  transition->setTargetState(to);
  from->addTransition(transition);
}

class MachineTest : public AppletTest {
protected:
  void run(QAbstractState* initial)
  {
    machine->setInitialState(initial);
    machine->start();
    settle();
    ASSERT_TRUE(machine->isRunning());
  }
  bool in(QAbstractState* state) const { return machine->configuration().contains(state); }
  void post(const boost::shared_ptr<AbstractAppEvent>& event)
  {
    machine->eventBus()(event);
    settle();
  }

  std::unique_ptr<AppStateMachine> machine = std::make_unique<AppStateMachine>();
};

TEST_F(MachineTest, ATransitionFiresOnItsNameWhateverThePayloadClass)
{
  ScreenState* start = ScreenState::createAndAddTo(*machine, *repository, "Start");
  ScreenState* target = ScreenState::createAndAddTo(*machine, *repository, "Target");
  link<CONNECT_TO_EVENT>(start, target);
  link<DONE_EVENT>(target, start);
  run(start);

  post(AppEvent<UI_RESTORE>::create());
  post(AppEvent<CONNECTION_ERROR>::create());
  EXPECT_TRUE(in(start));
  EXPECT_EQ(target->stateEntered(), 0u);

  post(Connect::create("123456789"));
  EXPECT_TRUE(in(target));
  EXPECT_EQ(target->connectText, "123456789");
  EXPECT_EQ(target->connectNumber, -1);

  post(AppEvent<DONE_EVENT>::create());
  post(ConnectNumber::create(42));
  EXPECT_TRUE(in(target));
  EXPECT_EQ(target->connectNumber, 42);
  EXPECT_EQ(target->enteredWith, (std::vector<int>{CONNECT_TO_EVENT, CONNECT_TO_EVENT}));
  EXPECT_EQ(target->name(), "Target");
}

TEST_F(MachineTest, AStateCountsItsEntriesAndTheVeryFirstPostingCountsFromEachEntry)
{
  ScreenState* home = ScreenState::createAndAddTo(*machine, *repository, "Home");
  ScreenState* away = ScreenState::createAndAddTo(*machine, *repository, "Away");
  link<UI_RESTORE>(home, away);
  link<DONE_EVENT>(away, home);
  Probe watcher(machine->eventBus());
  away->watcher = &watcher;
  away->onEnter = [](ScreenState& state) {
    state.post2EventBusIfVeryFirstEvent(AppEvent<UI_MINIMIZE>::create());
    state.post2EventBusIfVeryFirstEvent(AppEvent<UI_MINIMIZE>::create());
  };
  run(home);

  for (unsigned stay = 1; stay <= 3; ++stay) {
    post(AppEvent<UI_RESTORE>::create());
    EXPECT_TRUE(away->isActive());
    EXPECT_EQ(away->stateEntered(), stay);
    post(AppEvent<DONE_EVENT>::create());
    EXPECT_FALSE(away->isActive());
    EXPECT_TRUE(home->isActive());
  }
  EXPECT_EQ(away->stateEntered(), 3u);
  EXPECT_EQ(std::count(watcher.seen.begin(), watcher.seen.end(), UI_MINIMIZE), 3);
  EXPECT_TRUE(away->foundInHistories);
}

TEST_F(MachineTest, AStateEnteredByAnEndpointsPostingFindsItInEveryHistory)
{
  ScreenState* home = ScreenState::createAndAddTo(*machine, *repository, "Home");
  ScreenState* away = ScreenState::createAndAddTo(*machine, *repository, "Away");
  link<CONNECT_TO_EVENT>(home, away);
  Probe watcher(machine->eventBus());
  away->watcher = &watcher;
  run(home);
  home->post2EventBus(Connect::create("x"));
  EXPECT_TRUE(in(home));
  settle();
  ASSERT_TRUE(in(away));
  EXPECT_TRUE(away->foundInHistories);
  EXPECT_EQ(away->connectText, "x");
}

// A decision between a yes and a no state, with the answers given by the
// test's decider.
class DecisionTest : public MachineTest {
protected:
  void build(const DecisionState::Decider& decider)
  {
    decision = DecisionState::createAndAddTo("decideSomething", *machine, decider);
    yes = ScreenState::createAndAddTo(*machine, *repository, "Yes");
    no = ScreenState::createAndAddTo(*machine, *repository, "No");
    link<DECISION_YES>(decision, yes);
    link<DECISION_NO>(decision, no);
    link<CANCEL_EVENT>(decision, no);
    link<DONE_EVENT>(no, decision);
  }

  DecisionState* decision = nullptr;
  ScreenState* yes = nullptr;
  ScreenState* no = nullptr;
  std::vector<DecisionState::Answer> answers;
};

TEST_F(DecisionTest, AnAnswerInsideTheDeciderIsObeyedAfterTheEntry)
{
  bool enteredTooEarly = false;
  build([&](const DecisionState::Answer& answer) {
    answer(AppEvent<DECISION_YES>::create());
    enteredTooEarly = yes->stateEntered() > 0;
  });
  run(decision);
  EXPECT_FALSE(enteredTooEarly);
  EXPECT_TRUE(in(yes));
  EXPECT_EQ(decision->name(), "decideSomething");
}

TEST_F(DecisionTest, AnswersNeverReachTheBusAndLateOnesAreDropped)
{
  build([&](const DecisionState::Answer& answer) { answers.push_back(answer); });
  Probe watcher(machine->eventBus());
  norvale::testing::LogCapture log;
  run(decision);
  ASSERT_EQ(answers.size(), 1u);

  // Another event takes the machine on before the decider answers.
  post(AppEvent<CANCEL_EVENT>::create());
  ASSERT_TRUE(in(no));
  answers[0](AppEvent<DECISION_YES>::create());
  settle();
  EXPECT_TRUE(in(no));
  EXPECT_EQ(yes->stateEntered(), 0u);

  // Back in the decision: the answer of the earlier stay is still late.
  post(AppEvent<DONE_EVENT>::create());
  ASSERT_TRUE(in(decision));
  ASSERT_EQ(answers.size(), 2u);
  answers[0](AppEvent<DECISION_YES>::create());
  settle();
  EXPECT_TRUE(in(decision));
  answers[1](AppEvent<DECISION_NO>::create());
  settle();
  EXPECT_TRUE(in(no));
  EXPECT_EQ(no->stateEntered(), 2u);

  for (AppEventName answer : {DECISION_YES, DECISION_NO}) {
    EXPECT_EQ(watcher.findNewestOf(answer), nullptr);
    EXPECT_EQ(machine->eventBus().findNewestOf(answer), nullptr);
    EXPECT_EQ(no->findNewestOf(answer), nullptr);
  }
  for (const auto& line : log.lines()) EXPECT_GT(line.level, hx::LogError) << line.text;
}

TEST_F(DecisionTest, TwoAnswersWhileActiveArePostedBoth)
{
  build([&](const DecisionState::Answer& answer) {
    answer(AppEvent<DECISION_YES>::create());
    answer(AppEvent<DECISION_YES>::create());
  });
  ScreenState* further = ScreenState::createAndAddTo(*machine, *repository, "Further");
  link<DECISION_YES>(yes, further);
  run(decision);
  EXPECT_TRUE(in(further));
  EXPECT_EQ(yes->stateEntered(), 1u);
}

struct BrokenDecider {
  const char* what;
  DecisionState::Decider decider;
  const char* entryLine;
};

TEST_F(MachineTest, ABrokenDeciderIsLoggedAndTheMachineStaysInItsState)
{
  const BrokenDecider cases[] = {
      {"no decider", DecisionState::Decider(), "entered without a decider"},
      {"a throwing decider", [](const DecisionState::Answer&) { throw std::runtime_error("boom"); }, "boom"},
      {"a decider raising something else", [](const DecisionState::Answer&) { throw 7; }, "failed"},
  };
  for (const BrokenDecider& c : cases) {
    SCOPED_TRACE(c.what);
    machine = std::make_unique<AppStateMachine>();
    norvale::testing::LogCapture log;
    DecisionState* decision = DecisionState::createAndAddTo("findInitialUI_State", *machine, c.decider);
    const bool empty = c.decider.empty();
    EXPECT_EQ(log.linesWith("'findInitialUI_State' was made without a decider").size(), empty ? 1u : 0u);
    run(decision);
    EXPECT_TRUE(in(decision));
    const auto lines = log.linesWith("findInitialUI_State");
    ASSERT_EQ(lines.size(), empty ? 2u : 1u);
    EXPECT_NE(lines.back().text.find(c.entryLine), std::string::npos) << lines.back().text;
    EXPECT_EQ(lines.back().level, hx::LogError);
  }
}

TEST_F(MachineTest, DecisionStatesWithoutANameAreCalledDecisionState)
{
  DecisionState* decision = DecisionState::createAndAddTo(*machine, [](const DecisionState::Answer&) {});
  EXPECT_EQ(decision->name(), "DecisionState");
}

std::vector<std::string>& qtWarnings()
{
  static std::vector<std::string> lines;
  return lines;
}

void collectQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
  if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings().push_back(text.toStdString());
}

TEST_F(MachineTest, EventsAfterTheFinalStateAreDroppedSilently)
{
  DecisionState::Answer kept;
  DecisionState* decision = DecisionState::createAndAddTo(
      "decideToLeaveApplication", *machine, [&](const DecisionState::Answer& answer) { kept = answer; });
  auto* end = new QFinalState(machine.get());
  link<QUIT_EVENT>(decision, end);
  bool finished = false;
  QObject::connect(machine.get(), &QState::finished, [&] { finished = true; });
  Probe watcher(machine->eventBus());
  run(decision);

  post(AppEvent<QUIT_EVENT>::create());
  ASSERT_TRUE(finished);
  ASSERT_FALSE(machine->isRunning());

  qtWarnings().clear();
  const QtMessageHandler previous = qInstallMessageHandler(&collectQtMessage);
  post(AppEvent<QUIT_EVENT>::create());
  watcher.post2EventBus(AppEvent<DONE_EVENT>::create());
  settle();
  kept(AppEvent<DECISION_YES>::create());
  settle();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(qtWarnings().empty()) << qtWarnings().front();
  // The endpoints still hear the bus; only the machine is done.
  EXPECT_NE(watcher.findNewestOf(DONE_EVENT), nullptr);
}

TEST_F(MachineTest, DestroyingTheMachineEndsEverythingConnectedToIt)
{
  ScreenState* home = ScreenState::createAndAddTo(*machine, *repository, "Home");
  ScreenState* away = ScreenState::createAndAddTo(*machine, *repository, "Away");
  DecisionState* decision = DecisionState::createAndAddTo(*machine, [](const DecisionState::Answer&) {});
  link<UI_RESTORE>(home, away);
  link<DONE_EVENT>(away, decision);
  const QPointer<QObject> states[] = {home, away, decision};
  run(home);

  Probe outside(machine->eventBus());
  // Emissions still queued when the machine goes: one of a state, one of
  // the outside participant.
  home->post2EventBus(AppEvent<UI_RESTORE>::create());
  outside.post2EventBus(AppEvent<UI_MINIMIZE>::create());
  machine.reset();
  for (const auto& state : states) EXPECT_TRUE(state.isNull());

  settle();
  outside.post2EventBus(AppEvent<DONE_EVENT>::create());
  settle();
  EXPECT_TRUE(outside.seen.empty());
  EXPECT_EQ(outside.eventHistorySize(), 0u);
}

}  // namespace
