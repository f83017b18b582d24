#pragma once
// The client's state machine for the tests of its states: an
// AppStateMachine with the states and transitions of one edition's table,
// where the states under test are the real ones (made by the test's
// makers) and every other target is a recording state that notes each
// entry; a participant on the machine's bus that posts for the test; and
// the main window as the UI controller holds it (made on request, handed
// out by a getter). Main thread of the child only.
#pragma push_macro("emit")
#undef emit
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppState.h"
#include "presentation/applet/AppStateMachine.h"
#include "presentation/applet/AppTransition.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "support/ClientWorld.h"
#include "support/EventLoopWaits.h"

#include "presentation/UI/MainView.h"

#include <QtStateMachine/QFinalState>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace client::testing {

// A target that is not under test: records the type of every event that
// entered it (0 for the machine's start) and counts its exits.
class RecordingState : public application::AppState {
public:
  RecordingState(const char* name, application::AppStateMachine& machine,
                 application::service::DO_Repository& repository)
      : AppState(name, machine, repository)
  {
  }
  ~RecordingState() override { disconnect_all(); }

  std::vector<int> entries;
  int exits = 0;

protected:
  void onEntry(QEvent* event) override
  {
    AppState::onEntry(event);
    entries.push_back(event ? static_cast<int>(event->type()) : 0);
  }
  void onExit(QEvent* event) override
  {
    ++exits;
    AppState::onExit(event);
  }
};

// The main window as the UI controller keeps it.
class MainViewHolder {
public:
  MainViewHolder(application::service::DO_Repository& repository, application::EventBus& bus,
                 hx::commandLineInterface* commandLine)
      : mRepository(repository), mBus(bus), mCommandLine(commandLine)
  {
  }
  boost::shared_ptr<MainView> mainView() const { return mView; }
  void createNewMainView() { mView.reset(new MainView(mRepository, mBus, mCommandLine)); }
  void destroyMainView() { mView.reset(); }
  boost::function<boost::shared_ptr<MainView>()> getter()
  {
    return [this] { return mainView(); };
  }
  boost::function<void()> maker()
  {
    return [this] { createNewMainView(); };
  }
  boost::function<void()> destroyer()
  {
    return [this] { destroyMainView(); };
  }

private:
  application::service::DO_Repository& mRepository;
  application::EventBus& mBus;
  hx::commandLineInterface* mCommandLine;
  boost::shared_ptr<MainView> mView;
};

// Runs Qt's events until `done` holds, for `ms` at most.
inline bool within(int ms, const std::function<bool()>& done) { return ::service::testing::spinUntil(done, ms); }

// Runs body() in a child with the program's application object, a German
// system language (the browser pages' "langid") and a layer timer, in
// folders of its own below the test's.
template <class Body>
void inGermanProgram(Body&& body)
{
  static int runs = 0;
  const std::string folder = norvale::testing::testFolder() + "/german-run-" + std::to_string(++runs);
  norvale::testing::expectChildPassed(norvale::testing::runWithApplication<DialogApplication>(
      [&](DialogApplication&) {
        useRunFolder(folder);
        body();
      },
      "de_DE.UTF-8"));
}

enum class Edition { CustomerModule, RemoteHost };

struct TransitionRow {
  const char* from;
  application::AppEventName event;
  const char* to;
};

// The final state's name in the tables.
inline constexpr const char* cFinal = "final";

// The customer module's transitions, in the order they are added.
inline const std::vector<TransitionRow>& customerModuleTransitions()
{
  using namespace application;
  static const std::vector<TransitionRow> rows = {
      {"findInitialUI_State", DECISION_NO, "CheckServerChangeState"},
      {"findInitialUI_State", LOST_RIGHT_TO_LIFE, cFinal},
      {"CheckServerChangeState", DONE_EVENT, "ShowNotConfirmedInquiryAbstractsState"},
      {"CheckServerChangeState", QUIT_EVENT, "stop_ZUD_Service"},
      {"ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "AdHoc_StartScreenState"},
      {"AdHoc_StartScreenState", CLOSE_VIEW_EVENT, "CheckForAndInstallUpdatesState"},
      {"AdHoc_StartScreenState", QUIT_IF_START_SCREEN_EVENT, "decideToLeaveApplication"},
      {"AdHoc_StartScreenState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
      {"AdHoc_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
      {"AdHoc_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
      {"AdHoc_StartScreenState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_StartScreenState", LOST_RIGHT_TO_LIFE, cFinal},
      {"CheckForAndInstallUpdatesState", DONE_EVENT, "decideToLeaveApplication"},
      {"decideToLeaveApplication", DECISION_YES, "EndScreenState"},
      {"decideToLeaveApplication", DECISION_NO, "AdHoc_StartScreenState"},
      {"AdHoc_WaitingState", CANCEL_EVENT, "AdHoc_StartScreenState"},
      {"AdHoc_WaitingState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState"},
      {"AdHoc_WaitingState", CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
      {"AdHoc_WaitingState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_WaitingState", LOST_RIGHT_TO_LIFE, cFinal},
      {"SwitchProductVersionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"SwitchProductVersionState", CANCEL_EVENT, "AdHoc_StartScreenState"},
      {"SwitchProductVersionState", QUIT_EVENT, "EndScreenState"},
      {"SwitchProductVersionState", CLOSE_VIEW_EVENT, "decideToLeaveApplication"},
      {"AdHoc_RemoteAccessState", LEAVE_SESSION_EVENT, "AdHoc_InquiryEndState"},
      {"AdHoc_RemoteAccessState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState"},
      {"AdHoc_RemoteAccessState", LOST_RIGHT_TO_LIFE, cFinal},
      {"AdHoc_RemoteAccessState", QUIT_EVENT, "EndScreenState"},
      {"AdHoc_InquiryEndState", DONE_EVENT, "AdHoc_StartScreenState"},
      {"EndScreenState", CLOSE_VIEW_EVENT, "stop_ZUD_Service"},
      {"EndScreenState", UI_RESTORE, "AdHoc_StartScreenState"},
      {"stop_ZUD_Service", DONE_EVENT, cFinal},
  };
  return rows;
}

// The remote host's transitions, in the order they are added.
inline const std::vector<TransitionRow>& remoteHostTransitions()
{
  using namespace application;
  static const std::vector<TransitionRow> rows = {
      {"findInitialUI_State", DECISION_NO, "ShowNotConfirmedInquiryAbstractsState"},
      {"findInitialUI_State", LOST_RIGHT_TO_LIFE, cFinal},
      {"ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_AwaitSessionState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_AwaitSessionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_AwaitSessionState", UI_RESTORE, "RH_StartScreenState"},
      {"RH_AwaitSessionState", CONNECT_TO_EVENT, "RH_StartScreenState"},
      {"RH_StartScreenState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
      {"RH_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState"},
      {"RH_StartScreenState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
      {"RH_StartScreenState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_WaitingState", CANCEL_EVENT, "RH_StartScreenState"},
      {"RH_WaitingState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState"},
      {"RH_WaitingState", LOST_RIGHT_TO_LIFE, cFinal},
      {"SwitchProductVersionState", CANCEL_EVENT, "RH_StartScreenState"},
      {"SwitchProductVersionState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState"},
      {"SwitchProductVersionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_SupportSessionState", LEAVE_SESSION_EVENT, "RH_InquiryEndState"},
      {"RH_SupportSessionState", LOST_RIGHT_TO_LIFE, cFinal},
      {"RH_SupportSessionState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState"},
      {"RH_SupportSessionState", CANCEL_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", RH_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", ADHOC_SESSION_DONE_EVENT, "RH_AwaitSessionState"},
      {"RH_InquiryEndState", LOST_RIGHT_TO_LIFE, cFinal},
  };
  return rows;
}

// The framework's transition for a name of the tables.
inline QAbstractTransition* appTransition(application::AppEventName name)
{
  using namespace application;
  switch (name) {
#define NORVALE_TEST_TRANSITION(N) \
  case N: return new AppTransition<N>();
    NORVALE_TEST_TRANSITION(DECISION_NO)
    NORVALE_TEST_TRANSITION(DECISION_YES)
    NORVALE_TEST_TRANSITION(LOST_RIGHT_TO_LIFE)
    NORVALE_TEST_TRANSITION(DONE_EVENT)
    NORVALE_TEST_TRANSITION(QUIT_EVENT)
    NORVALE_TEST_TRANSITION(CLOSE_VIEW_EVENT)
    NORVALE_TEST_TRANSITION(QUIT_IF_START_SCREEN_EVENT)
    NORVALE_TEST_TRANSITION(ENTER_INQUIRY_EVENT)
    NORVALE_TEST_TRANSITION(ENTER_WAIT_FOR_SUPPORTER_EVENT)
    NORVALE_TEST_TRANSITION(SWITCH_PRODUCT_GENERATION)
    NORVALE_TEST_TRANSITION(CANCEL_EVENT)
    NORVALE_TEST_TRANSITION(LEAVE_SESSION_EVENT)
    NORVALE_TEST_TRANSITION(UI_RESTORE)
    NORVALE_TEST_TRANSITION(CONNECT_TO_EVENT)
    NORVALE_TEST_TRANSITION(RH_SESSION_DONE_EVENT)
    NORVALE_TEST_TRANSITION(ADHOC_SESSION_DONE_EVENT)
#undef NORVALE_TEST_TRANSITION
    default: ADD_FAILURE() << "no transition class for " << name; return nullptr;
  }
}

// The machine of one edition. Every name of the edition's table is a state;
// the makers' names are the real states, the others record.
class TestMachine {
public:
  using Maker = std::function<QAbstractState*(application::AppStateMachine&, application::service::DO_Repository&)>;

  TestMachine(application::service::DO_Repository& repository, Edition edition,
              const std::map<std::string, Maker>& real = {})
  {
    const std::vector<TransitionRow>& rows =
        edition == Edition::CustomerModule ? customerModuleTransitions() : remoteHostTransitions();
    mFinal = new QFinalState();
    mFinal->setObjectName(QString::fromLatin1(cFinal));
    machine.addState(mFinal);
    mStates[cFinal] = mFinal;
    const auto stateOf = [&](const std::string& name) {
      auto found = mStates.find(name);
      if (found != mStates.end()) return found->second;
      const auto maker = real.find(name);
      QAbstractState* made = maker != real.end() ? maker->second(machine, repository)
                                                 : new RecordingState(name.c_str(), machine, repository);
      mStates[name] = made;
      return made;
    };
    for (const TransitionRow& row : rows) {
      auto* from = dynamic_cast<QState*>(stateOf(row.from));
      QAbstractState* to = stateOf(row.to);
      QAbstractTransition* transition = appTransition(row.event);
      if (!from || !transition) continue;
      transition->setTargetState(to);
      from->addTransition(transition);
    }
  }
  ~TestMachine() { probe.disconnect_all(); }

  // Starts the machine in `name` and lets it enter it.
  void startIn(const std::string& name)
  {
    machine.setInitialState(state(name));
    machine.start();
    settle();
  }
  QAbstractState* state(const std::string& name) const
  {
    const auto found = mStates.find(name);
    EXPECT_NE(found, mStates.end()) << name;
    return found == mStates.end() ? nullptr : found->second;
  }
  RecordingState* recording(const std::string& name) const { return dynamic_cast<RecordingState*>(state(name)); }
  template <class S>
  S* real(const std::string& name) const
  {
    return dynamic_cast<S*>(state(name));
  }
  // The name of the current state; empty while none is.
  std::string current() const
  {
    const QSet<QAbstractState*> active = machine.configuration();
    return active.isEmpty() ? std::string() : (*active.begin())->objectName().toStdString();
  }
  // Posts on the machine's bus and lets every hop run.
  void post(application::AppEventName name) { probe.post(name); }
  void post(const boost::shared_ptr<application::AbstractAppEvent>& event) { probe.post(event); }

  application::AppStateMachine machine;
  BusRecord probe{machine.eventBus()};

private:
  QFinalState* mFinal = nullptr;
  std::map<std::string, QAbstractState*> mStates;
};

}  // namespace client::testing
