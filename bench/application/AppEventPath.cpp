// One application event from a participant's posting to the onEntry of the
// state its transition enters: the endpoint queues the emission on the main
// thread, the bus hands it to every endpoint and to the bridge, which posts
// a clone into Qt's machine. Against a bare QStateMachine::postEvent with an
// equivalent transition (a type compare) into an equivalent state, in the
// same run and event loop:
// - Latency: one event at a time, from posting until the entered state's
//   onEntry has run (the time per iteration);
// - Throughput: 100 events posted at once, until the 100th entry (events
//   per second).
// Two states alternate, so every event fires one transition.
// The foundation's signals come before any Qt header ("emit").
#include "presentation/applet/AppState.h"

#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "presentation/applet/AppTransition.h"
#include "private/TiremCoreApplication.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QtStateMachine/QAbstractTransition>
#include <QtStateMachine/QState>
#include <QtStateMachine/QStateMachine>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using namespace application;

constexpr int cBatch = 100;

hx::TiremCoreApplication& app()
{
  static hx::TiremCoreApplication instance("bench_AppEventPath");
  return instance;
}

// --- through endpoint, bus, bridge and Qt's machine ---

class CountingState : public AppState {
public:
  CountingState(const char* name, AppStateMachine& machine, application::service::DO_Repository& repository,
                std::uint64_t* entries)
      : AppState(name, machine, repository), mEntries(entries)
  {
  }

protected:
  void onEntry(QEvent* event) override
  {
    AppState::onEntry(event);
    ++*mEntries;
  }

private:
  std::uint64_t* mEntries;
};

class Participant : public EventBusEndpoint {
public:
  explicit Participant(EventBus& bus) : EventBusEndpoint(bus, 20) {}
  ~Participant() override { disconnect_all(); }
};

struct ApplicationPath {
  ApplicationPath() : repository(application::service::DO_Repository::createIsolated_Repository(&services))
  {
    auto* ping = new CountingState("Ping", machine, *repository, &entries);
    auto* pong = new CountingState("Pong", machine, *repository, &entries);
    auto* there = new AppTransition<UI_RESTORE>;
    there->setTargetState(pong);
    ping->addTransition(there);
    auto* back = new AppTransition<UI_MINIMIZE>;
    back->setTargetState(ping);
    pong->addTransition(back);
    machine.setInitialState(ping);
    machine.start();
    while (!machine.isRunning()) QCoreApplication::processEvents();
    participant = std::make_unique<Participant>(machine.eventBus());
    entries = 0;
  }
  void post(std::uint64_t n)
  {
    if (n % 2 == 0)
      participant->post2EventBus(AppEvent<UI_RESTORE>::create());
    else
      participant->post2EventBus(AppEvent<UI_MINIMIZE>::create());
  }

  ::service::ServiceRepository services;
  std::unique_ptr<application::service::DO_Repository> repository;
  AppStateMachine machine;
  std::unique_ptr<Participant> participant;
  std::uint64_t entries = 0;
};

// --- bare Qt ---

class BareState : public QState {
public:
  BareState(QState* parent, std::uint64_t* entries) : QState(parent), mEntries(entries) {}

protected:
  void onEntry(QEvent*) override { ++*mEntries; }

private:
  std::uint64_t* mEntries;
};

class BareTransition : public QAbstractTransition {
public:
  explicit BareTransition(int type) : mType(type) {}

protected:
  bool eventTest(QEvent* event) override { return event->type() == mType; }
  void onTransition(QEvent*) override {}

private:
  int mType;
};

struct BarePath {
  BarePath()
  {
    auto* ping = new BareState(&machine, &entries);
    auto* pong = new BareState(&machine, &entries);
    auto* there = new BareTransition(UI_RESTORE);
    there->setTargetState(pong);
    ping->addTransition(there);
    auto* back = new BareTransition(UI_MINIMIZE);
    back->setTargetState(ping);
    pong->addTransition(back);
    machine.setInitialState(ping);
    machine.start();
    while (!machine.isRunning()) QCoreApplication::processEvents();
    entries = 0;
  }
  void post(std::uint64_t n)
  {
    machine.postEvent(new QEvent(static_cast<QEvent::Type>(n % 2 == 0 ? UI_RESTORE : UI_MINIMIZE)));
  }

  QStateMachine machine;
  std::uint64_t entries = 0;
};

// Posts a batch of state.range(0) events and waits for as many entries.
template <class Path>
void EventToEntry(benchmark::State& state)
{
  app();
  Path path;
  const auto batch = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t posted = 0;
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < batch; ++i) path.post(posted++);
    while (path.entries < posted) QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(posted));
}

// Batch 1: the latency; batch 100: the throughput.
BENCHMARK_TEMPLATE(EventToEntry, ApplicationPath)->Name("EventToEntry/ApplicationPath")->Arg(1)->Arg(cBatch);
BENCHMARK_TEMPLATE(EventToEntry, BarePath)->Name("EventToEntry/BareQStateMachine")->Arg(1)->Arg(cBatch);

}  // namespace
