#pragma once
// application::controller::StartupStrategies: the registry of start
// templates. Each entry pairs a template's class-wide functions: implements
// (its start-mode mask) and create (a new template). createStartupTemplate
// takes the first entry, in list order, whose mask shares a bit with the
// start mode, and the fallback's template when none does.
//
// The program fills the one list, gStartupStrategies, before main runs (the
// client's library: AsClient, AsPsExec, AsRemoteHostConfigurator,
// AsServiceRestarter, with AsClient as the fallback); it then never
// changes. The list is constant-initialised, so static initialisers of any
// translation unit may fill it. Not locked: fill it before threads start.
#include "ProductEnums.h"
#include "delegate/SmartPtr.h"

#include <vector>

namespace application::controller {

class IStartupTemplate;

class StartupStrategies {
public:
  using Implements = unsigned int (*)();
  using Create = SmartPtr<IStartupTemplate> (*)();

  struct Entry {
    Implements implements = nullptr;
    Create create = nullptr;
  };

  constexpr StartupStrategies() = default;
  StartupStrategies(const StartupStrategies&) = delete;
  StartupStrategies& operator=(const StartupStrategies&) = delete;

  // Appends an entry; entries with a missing function are ignored.
  void add(Implements implements, Create create);
  // The template made when no entry matches.
  void setFallback(Create create);
  // Empties the list and forgets the fallback.
  void clear();

  // The template of the first matching entry, else the fallback's; empty
  // when neither exists.
  SmartPtr<IStartupTemplate> create(norvale::TiremStartMode mode) const;
  const std::vector<Entry>& entries() const { return mEntries; }

  // An entry for a template class T with the class-wide functions
  // `implements` and `create`.
  template <class T>
  void add()
  {
    add(&T::implements, &T::create);
  }

private:
  std::vector<Entry> mEntries;
  Create mFallback = nullptr;
};

extern constinit StartupStrategies gStartupStrategies;

// The template for a start mode, from gStartupStrategies.
SmartPtr<IStartupTemplate> createStartupTemplate(norvale::TiremStartMode mode);

}  // namespace application::controller
