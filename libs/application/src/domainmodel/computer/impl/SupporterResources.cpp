#include "domainmodel/computer/impl/SupporterResources.h"

#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/computer/impl/SupporterResourcesFactory.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/UserIdentity.h"

namespace application::dm {

void SupporterResources::createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                           service::DO_Repository* repository, const Created& created,
                                           const Failure& failure)
{
  SupporterResourcesFactory::createBySupporter(supporter, ownUser, repository, created, failure);
}

void SupporterResources::createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                                          service::DO_Repository* repository, const Created& created,
                                          const Failure& failure)
{
  SupporterResourcesFactory::createByIdentity(supporter, ownUser, repository, created, failure);
}

SupporterResources::~SupporterResources() { disconnect_all(); }

void SupporterResources::onShutdownBegin()
{
  disconnect_all();
  CurrentResource::onShutdownBegin();
}

void SupporterResources::set(const SmartPtr<WindowsSessionResource>& given)
{
  resource = given;
  if (!resource) return;
  resource->onChangesNotify(this, &SupporterResources::postNotifyChange);
  // The trigger merges into the one just queued.
  resource->onChangesNotify(this, &SupporterResources::updatePsList);
}

void SupporterResources::set(const SmartPtr<Supporter>& given)
{
  supporter = given;
  if (supporter) supporter->onChangesNotify(this, &SupporterResources::notifyChange);
}

void SupporterResources::setOwnUser(const SmartPtr<User>& given) { ownUser = given; }

bool SupporterResources::resourcesAreLocal() const
{
  return ownUser && supporter && std::string(ownUser->computerUUID()) == std::string(supporter->computerUUID());
}

SmartPtr<WindowsSessionResource> SupporterResources::findResource(hx::threading::LOGON_SESSION_ID session,
                                                                  ResourceRights rights) const
{
  if (!inSync(SmartPtr<DistributedDO_Base>(resource.get()))) return SmartPtr<WindowsSessionResource>();
  if (static_cast<int>(resource->ownWindowsSessionId()) != static_cast<int>(session))
    return SmartPtr<WindowsSessionResource>();
  const bool system = resource->hasSystemPrivileges();
  switch (rights) {
  case SYSTEM_RIGHTS_ONLY:
    return system ? resource : SmartPtr<WindowsSessionResource>();
  case USER_RIGHTS_ONLY:
    return system ? SmartPtr<WindowsSessionResource>() : resource;
  case SYSTEM_RIGHTS_PREFERRED:
  case USER_RIGHTS_PREFERRED:
    return resource;
  default:
    return SmartPtr<WindowsSessionResource>();
  }
}

void SupporterResources::updatePsList()
{
  processTable.clear();
  if (!inSync(SmartPtr<DistributedDO_Base>(resource.get()))) return;
  const bool local = resourcesAreLocal();
  for (const PsUrl& process : resource->processUrls())
    processTable.emplace(process.psUid(), local ? process.local() : process.remote());
}

}  // namespace application::dm
