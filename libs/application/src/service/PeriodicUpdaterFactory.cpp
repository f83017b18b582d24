#include "service/PeriodicUpdaterFactory.h"

namespace application::service {
namespace {

PeriodicUpdaterFactory::Maker& maker()
{
  static PeriodicUpdaterFactory::Maker installed;
  return installed;
}

}  // namespace

PeriodicUpdaterFactory::~PeriodicUpdaterFactory() = default;

void PeriodicUpdaterFactory::setMaker(const Maker& made) { maker() = made; }

SmartPtr<PeriodicUpdaterFactory> PeriodicUpdaterFactory::make(DO_Repository* facade)
{
  const Maker& installed = maker();
  return installed ? installed(facade) : SmartPtr<PeriodicUpdaterFactory>();
}

}  // namespace application::service
