#include "startup/ClientStartTemplates.h"

#include "startup/AsClient.h"
#include "startup/StartupStrategies.h"

namespace application::controller {

void fillWithClientTemplates(StartupStrategies& strategies)
{
  strategies.clear();
  strategies.add<AsClient>();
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
