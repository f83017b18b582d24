#include "startup/ClientStartTemplates.h"

#include "startup/AsClient.h"
#include "startup/StartupStrategies.h"
#include "startup/Templates/AsPsExec.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"

namespace application::controller {

void fillWithClientTemplates(StartupStrategies& strategies)
{
  strategies.clear();
  strategies.add<AsClient>();
  strategies.add<AsPsExec>();
  strategies.add<AsRemoteHostConfigurator>();
  strategies.add<AsServiceRestarter>();
  strategies.setFallback(&AsClient::create);
}

namespace {

// Before main, so that the start-up model finds the templates whatever
// program links the client's library.
const bool gClientTemplatesRegistered = [] {
  fillWithClientTemplates(gStartupStrategies);
  return true;
}();

}  // namespace

}  // namespace application::controller
