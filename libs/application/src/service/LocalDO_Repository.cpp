#include "service/LocalDO_Repository.h"

#include <set>
#include <vector>

namespace application::service {
namespace {
// A cached object held by nobody else: the cache, the order list and the
// candidate list of the clean-up.
constexpr std::uint32_t kRepositoryOnlyReferences = 3;
}  // namespace

LocalDO_Repository::LocalDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services)
    : mRepository(repository), mServices(services)
{
}

LocalDO_Repository::~LocalDO_Repository() { shutdown(); }

void LocalDO_Repository::link(dm::DomainObject& object, const std::string& identity) const
{
  object.setServiceRepository(mServices);
  object.setRepository(mRepository);
  object.setIdentity(identity);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::instance(const std::string& type)
{
  if (SmartPtr<dm::DomainObject> cached = find(type)) return cached;
  if (SmartPtr<dm::DomainObject> made = mCreator.create(type)) {
    link(*made, made->getType());
    addToCache(made);
    made->onCreationDone();
  }
  return find(type);
}

bool LocalDO_Repository::isCached(const std::string& name) const { return mCache.count(name) != 0; }

SmartPtr<dm::DomainObject> LocalDO_Repository::find(const std::string& name) const
{
  const auto found = mCache.find(name);
  return found == mCache.end() ? SmartPtr<dm::DomainObject>() : found->second;
}

SmartPtr<LocalDO_Repository::ObjectList> LocalDO_Repository::find(const std::deque<dm::Identity>& identities) const
{
  SmartPtr<ObjectList> result(new ObjectList());
  const std::set<dm::Identity> unique(identities.begin(), identities.end());
  for (const dm::Identity& identity : unique)
    if (SmartPtr<dm::DomainObject> cached = find(identity)) result->push_back(cached);
  return result;
}

SmartPtr<dm::DomainObject> LocalDO_Repository::add(const SmartPtr<dm::DomainObject>& object)
{
  addToCache(object);
  return object;
}

void LocalDO_Repository::addToCache(const SmartPtr<dm::DomainObject>& object)
{
  if (!object) return;
  mCache[object->getIdentity()] = object;
  mOrder.push_front(object);
}

SmartPtr<dm::DomainObject> LocalDO_Repository::resolve(const std::string& type) { return mCreator.create(type); }

void LocalDO_Repository::fireCreationDoneEvent(const SmartPtr<dm::DomainObject>& object)
{
  if (object) object->onCreationDone();
}

void LocalDO_Repository::remove(const SmartPtr<dm::DomainObject>& object)
{
  if (!object) return;
  object->onShutdownBegin();
  removeFromCache(object);
}

void LocalDO_Repository::removeFromCache(const SmartPtr<dm::DomainObject>& object)
{
  if (!object) return;
  mCache.erase(object->getIdentity());
  for (auto it = mOrder.begin(); it != mOrder.end(); ++it) {
    if (*it == object) {
      mOrder.erase(it);
      break;
    }
  }
}

void LocalDO_Repository::cleanUpCache()
{
  std::vector<SmartPtr<dm::DomainObject>> candidates;
  for (const auto& [identity, object] : mCache)
    if (object->getBehaviour() == dm::LocalViewOfRemote) candidates.push_back(object);
  std::vector<SmartPtr<dm::DomainObject>> unused;
  for (const SmartPtr<dm::DomainObject>& object : candidates)
    if (object->refCount() == kRepositoryOnlyReferences) unused.push_back(object);
  candidates.clear();
  for (const SmartPtr<dm::DomainObject>& object : unused) remove(object);
}

void LocalDO_Repository::shutdown()
{
  // A copy: a hook may reach back into the repository.
  const std::list<SmartPtr<dm::DomainObject>> order = mOrder;
  for (const SmartPtr<dm::DomainObject>& object : order) object->onShutdownBegin();
  mOrder.clear();
  mCache.clear();
}

}  // namespace application::service
