#include "domainmodel/computer/LocalWindowsSessionResource.h"

#include "log/FullLog.h"
#include "service/DO_Repository.h"

namespace application::dm {

LocalWindowsSessionResource::LocalWindowsSessionResource() = default;
LocalWindowsSessionResource::~LocalWindowsSessionResource() = default;

void LocalWindowsSessionResource::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  service::DO_Repository* facade = repository();
  if (facade) mResource = facade->createDistributed<WindowsSessionResource>();
  if (!mResource)
    HX_LOG(hx::LogWarning) << "[MODEL]No log-on session resource: "
                           << (facade && facade->distributedDO_Repo() ? "the distributed repository made none"
                                                                       : "no distributed repository in this process");
}

void LocalWindowsSessionResource::onShutdownBegin()
{
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

}  // namespace application::dm
