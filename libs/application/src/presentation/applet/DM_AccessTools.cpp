#include "presentation/applet/DM_AccessTools.h"

#include "service/DO_Repository.h"

namespace application {

DM_AccessTools::~DM_AccessTools() = default;

::service::ServiceRepository* DM_AccessTools::services() const
{
  return mRepository ? mRepository->serviceRepo() : nullptr;
}

}  // namespace application
