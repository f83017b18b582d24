// The client's start templates, entered in the registry before main runs,
// in the order in which the registry looks for a start mode's template.
#include "startup/StartupStrategies.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"

namespace {

const bool gRegistered = [] {
  using namespace application::controller;
  gStartupStrategies.add<AsRemoteHostConfigurator>();
  gStartupStrategies.add<AsServiceRestarter>();
  return true;
}();

}  // namespace
