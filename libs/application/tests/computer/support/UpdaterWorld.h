#pragma once
// A process for the update objects' tests: the user tests' process (a
// connected facade with its configuration, the local computer double and
// the log-event service) with the periodic-updater factory installed, the
// scripted update service, a network connection the test switches, the
// recording execute service, a layer timer and a wall clock the test
// drives, and the main thread's queue. Everything on the test thread.
#include "domainmodel/computer/PeriodicUpdater.h"
#include "service/private/PeriodicUpdaterFactoryImpl.h"
#include "support/FakeNetwork.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "support/TimerSupport.h"
#include "support/UserWorld.h"
#include "computer/support/UpdateDoubles.h"

#include <string>
#include <vector>

namespace application::testing {

// Installs the real factory's maker for the facades made while it lives.
struct InstalledUpdaterFactory {
  InstalledUpdaterFactory() { service::PeriodicUpdaterFactoryImpl::installMaker(); }
  ~InstalledUpdaterFactory() { service::PeriodicUpdaterFactory::setMaker({}); }
};

class UpdaterWorld {
public:
  UpdaterWorld()
  {
    a.services.registerType(::service::UpdateService::cServiceName, SmartPtr<::service::Service>(updates.get()));
    a.services.registerType(::service::testing::FakeNetwork::cServiceName,
                            SmartPtr<::service::Service>(network.get()));
    a.services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
    a.facade->localRepo()->creator().registerType<dm::PeriodicUpdater>();
  }
  // Requests still open hold their requesters.
  ~UpdaterWorld()
  {
    main.drain();
    updates->requests.clear();
  }

  // Runs the queue, then ticks the layer timer until a timer posted its
  // call, and runs the queue again. False when nothing came within `ms` of timer time.
  bool tick(unsigned ms = dm::PeriodicUpdater::cCheckPeriodMs + 100)
  {
    main.drain();
    for (unsigned i = 0; i < ms / 16 + 1; ++i) {
      timer.ticks(1);
      if (main.pending() != 0) {
        main.drain();
        return true;
      }
    }
    return false;
  }
  // Ticks through `ms` of timer time, running what comes.
  void runFor(unsigned ms)
  {
    for (unsigned i = 0; i < ms / 16 + 1; ++i) {
      timer.ticks(1);
      main.drain();
    }
  }
  std::int64_t nextCheckInSeconds() const
  {
    return a.config->getNextUpdateCheck().differenceInSeconds(dm::DateTime::Current());
  }

  hx::testsupport::DrivenLayerTimer timer;  // first: the timers' singleton
  MovedClock clock;
  MainThreadQueue main;
  InstalledUpdaterFactory factory;
  SharedStore shared;
  UserProcess a{shared, "home-a"};
  SmartPtr<ScriptedUpdates> updates{new ScriptedUpdates};
  SmartPtr<::service::testing::FakeNetwork> network{new ::service::testing::FakeNetwork};
  SmartPtr<RecordingExecute> execute{new RecordingExecute};
};

}  // namespace application::testing
