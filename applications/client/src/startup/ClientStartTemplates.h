#pragma once
// The start templates of the client program, in the registry's order:
// AsClient first, and AsClient as the fallback for every start mode no
// entry claims. The client's library fills gStartupStrategies with them
// before main runs; a program that wants other templates (the entry
// point's probe) refills the list in main.
//
// Not locked: the registry is filled before threads start.
namespace application::controller {

class StartupStrategies;

// Empties `strategies`, then fills it as described above.
void fillWithClientTemplates(StartupStrategies& strategies);

}  // namespace application::controller
