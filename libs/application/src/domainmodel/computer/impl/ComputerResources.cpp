#include "domainmodel/computer/impl/ComputerResources.h"

#include "delegate/ReceiverWatch.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/computer/impl/ComputerResourcesFactory.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "service/private/ComputerFactory.h"

#include <memory>

namespace application::dm {

void ComputerResources::createByIdentity(const ComputerIdentity& computer, service::DO_Repository* repository,
                                         const Created& created, const Failure& failure)
{
  ComputerResourcesFactory::createByIdentity(computer, repository, created, failure);
}

void ComputerResources::createByComputer(const SmartPtr<Computer>& computer, service::DO_Repository* repository,
                                         const Created& created, const Failure& failure)
{
  ComputerResourcesFactory::createByComputer(computer, repository, created, failure);
}

void ComputerResources::createByUser(const SmartPtr<User>& user, service::DO_Repository* repository,
                                     const Created& created, const Failure& failure)
{
  ComputerResourcesFactory::createByUser(user, repository, created, failure);
}

ComputerResources::ComputerResources() : resources(new List) {}

ComputerResources::~ComputerResources() { disconnect_all(); }

void ComputerResources::onCreationDone()
{
  CurrentResource::onCreationDone();
  if (!repository()) return;
  // Not bound to a thread: the handler runs where the signal is emitted.
  repository()->changedConnectionEvent().connect(this, &ComputerResources::onNetworkConnectionChanged);
  onNetworkConnectionChanged();
}

void ComputerResources::onShutdownBegin()
{
  disconnect_all();
  CurrentResource::onShutdownBegin();
}

void ComputerResources::set(const SmartPtr<Computer>& given)
{
  computer = given;
  if (computer) computer->onChangesNotify(this, &ComputerResources::onComputerChanged);
}

void ComputerResources::set(const SmartPtr<List>& list) { subscribeResources(list); }

bool ComputerResources::resourcesAreLocal() const
{
  return computer && !ownComputerIdentity.empty() && computer->getIdentity() == ownComputerIdentity;
}

void ComputerResources::onNetworkConnectionChanged()
{
  service::DO_Repository* facade = repository();
  if (!ownComputerIdentity.empty() || !facade || !facade->isConnectedToServer()) return;
  const SmartPtr<service::ComputerFactory> factory = service::ComputerFactory::create(facade);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  factory->createOrFindComputer(
      [this, watch](const SmartPtr<DomainObject>& found) {
        if (watch->isLive()) onComputerFound(found);
      },
      bindLogError(Identity(), " ComputerResources while createOrFindComputer", Failure()), factory);
}

void ComputerResources::onComputerFound(const SmartPtr<DomainObject>& found)
{
  if (found) ownComputerIdentity = found->getIdentity();
}

void ComputerResources::onComputerChanged()
{
  service::DO_Repository* facade = repository();
  if (!facade || !computer) return;
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  facade->findUserWithResourcesByComputer(
      computer,
      [this, watch](const SmartPtr<List>& list) {
        if (watch->isLive()) subscribeResources(list);
      },
      [this, watch](hx::ErrorID error) {
        if (watch->isLive()) clearAndUnsubscribeComputerWideResources(error);
      });
}

void ComputerResources::subscribeResources(const SmartPtr<List>& list)
{
  const SmartPtr<List> copy(list ? new List(static_cast<const std::deque<Pair>&>(*list)) : new List);
  bool changed = copy->size() != resources->size();
  for (std::size_t i = 0; !changed && i < copy->size(); ++i)
    changed = (*copy)[i].first.get() != (*resources)[i].first.get() ||
              (*copy)[i].second.get() != (*resources)[i].second.get();
  resources = copy;
  if (!changed) return;
  for (const Pair& pair : *resources) {
    if (!pair.second) continue;
    // A connection made before is not made twice; resources that left the
    // list keep theirs.
    pair.second->onChangesNotify(this, &ComputerResources::postNotifyChange);
    pair.second->onChangesNotify(this, &ComputerResources::updatePsList);
  }
  notifyChange();
}

void ComputerResources::clearAndUnsubscribeComputerWideResources(hx::ErrorID)
{
  for (const Pair& pair : *resources)
    if (pair.second) pair.second->changeSignal().disconnect(this);
  const bool wasListed = !resources->empty();
  resources = SmartPtr<List>(new List);
  if (wasListed) notifyChange();
}

void ComputerResources::updatePsList()
{
  psUrls.clear();
  const bool local = resourcesAreLocal();
  for (const Pair& pair : *resources) {
    if (!inSync(SmartPtr<DistributedDO_Base>(pair.second.get()))) continue;
    for (const PsUrl& process : pair.second->processUrls())
      psUrls.emplace(process.psUid(), local ? process.local() : process.remote());
  }
}

SmartPtr<WindowsSessionResource> ComputerResources::findResource(hx::threading::LOGON_SESSION_ID session,
                                                                 ResourceRights rights) const
{
  return findResource(*resources, session, rights);
}

SmartPtr<WindowsSessionResource> ComputerResources::findResource(const List& list,
                                                                 hx::threading::LOGON_SESSION_ID session,
                                                                 ResourceRights rights)
{
  return select(findResInSync(findResWithSession(list, session)), rights);
}

ComputerResources::List ComputerResources::findResWithSession(const List& list,
                                                              hx::threading::LOGON_SESSION_ID session)
{
  List kept;
  for (const Pair& pair : list)
    if (pair.second && static_cast<int>(pair.second->ownWindowsSessionId()) == static_cast<int>(session))
      kept.push_back(pair);
  return kept;
}

ComputerResources::List ComputerResources::findResInSync(const List& list)
{
  List kept;
  for (const Pair& pair : list)
    if (inSync(SmartPtr<DistributedDO_Base>(pair.second.get()))) kept.push_back(pair);
  return kept;
}

SmartPtr<WindowsSessionResource> ComputerResources::select(const List& list, ResourceRights rights)
{
  SmartPtr<WindowsSessionResource> primary, secondary;
  for (const Pair& pair : list) select(&primary, &secondary, pair, rights);
  return primary ? primary : secondary;
}

void ComputerResources::select(SmartPtr<WindowsSessionResource>* primary,
                               SmartPtr<WindowsSessionResource>* secondary, const Pair& pair, ResourceRights rights)
{
  const SmartPtr<WindowsSessionResource>& resource = pair.second;
  if (!resource) return;
  const bool system = resource->hasSystemPrivileges();
  switch (rights) {
  case SYSTEM_RIGHTS_ONLY:
    if (system) *primary = resource;
    break;
  case USER_RIGHTS_ONLY:
    if (!system) *primary = resource;
    break;
  case SYSTEM_RIGHTS_PREFERRED:
    *(system ? primary : secondary) = resource;
    break;
  case USER_RIGHTS_PREFERRED:
    *(system ? secondary : primary) = resource;
    break;
  default:
    break;
  }
}

}  // namespace application::dm
