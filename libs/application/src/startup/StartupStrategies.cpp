#include "startup/StartupStrategies.h"

#include "startup/IStartupTemplate.h"

namespace application::controller {

constinit StartupStrategies gStartupStrategies;

void StartupStrategies::add(Implements implements, Create create)
{
  if (implements && create) mEntries.push_back({implements, create});
}

void StartupStrategies::setFallback(Create create)
{
  mFallback = create;
}

void StartupStrategies::clear()
{
  mEntries.clear();
  mFallback = nullptr;
}

SmartPtr<IStartupTemplate> StartupStrategies::create(norvale::TiremStartMode mode) const
{
  const auto bits = static_cast<unsigned int>(mode);
  for (const Entry& entry : mEntries)
    if ((entry.implements() & bits) != 0) return entry.create();
  return mFallback ? mFallback() : SmartPtr<IStartupTemplate>();
}

SmartPtr<IStartupTemplate> createStartupTemplate(norvale::TiremStartMode mode)
{
  return gStartupStrategies.create(mode);
}

}  // namespace application::controller
