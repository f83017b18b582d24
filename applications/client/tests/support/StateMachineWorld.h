#pragma once
// The client's state machine for the tests of its states: an
// AppStateMachine with the states and the transitions of one edition's
// table (the program's own, EditionTransitions),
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

#include "applet/EditionTransitions.h"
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

// The final state's name in the tables.
inline constexpr const char* cFinal = EditionTransitions::cFinal;

// The machine of one edition. Every name of the edition's table is a state;
// the makers' names are the real states, the others record.
class TestMachine {
public:
  using Maker = std::function<QAbstractState*(application::AppStateMachine&, application::service::DO_Repository&)>;

  TestMachine(application::service::DO_Repository& repository, Edition edition,
              const std::map<std::string, Maker>& real = {})
  {
    const std::vector<EditionTransitions::Row>& rows =
        edition == Edition::CustomerModule ? EditionTransitions::customerModule() : EditionTransitions::remoteHost();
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
    EditionTransitions::addTo(rows, stateOf);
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
