#pragma once
// What the tests of the client's events, bus and state machine share: the
// process's application object (a QCoreApplication whose event loop also
// works off the main thread's queue), an isolated repository facade, a
// participant that records what reaches it, and a way to let Qt and the
// main thread's queue run.
#include "delegate/Signal.h"
#include "presentation/applet/EventBusEndpoint.h"
#include "private/TiremCoreApplication.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace application::testing {

// Runs Qt's events (and with them the main thread's queued calls) for a
// number of rounds; every hop of an event (queue, bus, Qt's machine) takes
// at most one round.
inline void settle(int rounds = 20)
{
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class AppletTest : public ::testing::Test {
protected:
  AppletTest()
      : app(std::make_unique<hx::TiremCoreApplication>("application_tests")),
        repository(service::DO_Repository::createIsolated_Repository(&services))
  {
  }
  ~AppletTest() override
  {
    settle(2);
    repository.reset();
    settle(2);
    app.reset();
  }

  std::unique_ptr<hx::TiremCoreApplication> app;
  ::service::ServiceRepository services;
  std::unique_ptr<service::DO_Repository> repository;
};

// A participant that records every event its hook sees, and whether a hook
// call ever began inside another.
class Probe : public EventBusEndpoint {
public:
  explicit Probe(EventBus& bus, unsigned bound = 20) : EventBusEndpoint(bus, bound) {}
  explicit Probe(unsigned bound = 20) : EventBusEndpoint(bound) {}
  ~Probe() override { disconnect_all(); }

  void onEventBus(const boost::shared_ptr<QEvent>& event) override
  {
    if (inHook) nested = true;
    inHook = true;
    seen.push_back(event->type());
    if (react) react(event);
    inHook = false;
  }

  std::vector<int> seen;
  std::function<void(const boost::shared_ptr<QEvent>&)> react;
  bool inHook = false;
  bool nested = false;
};

}  // namespace application::testing
