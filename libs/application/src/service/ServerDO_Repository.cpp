#include "service/ServerDO_Repository.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "network/KeyValueService.h"
#include "service/DomainObjectCreator.h"
#include "service/ListFind.h"
#include "service/ObserveServerObj.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

namespace application::service {

ServerDO_Repository::ServerDO_Repository(DO_Repository* facade, ::service::ServiceRepository* services)
    : mWatch(std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this))
{
  init(facade, services);
}

ServerDO_Repository::~ServerDO_Repository()
{
  disconnect_all();
  shutDownCache();
  mCreator.reset();
}

void ServerDO_Repository::init(DO_Repository* facade, ::service::ServiceRepository* services)
{
  mCreator = std::make_unique<DomainObjectCreator>();
  mFacade = facade;
  mServices = services;
}

void ServerDO_Repository::postSuccess(const Success& success, const SmartPtr<dm::DomainObject>& object)
{
  if (!success) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([success, object] { success(object); }))));
}

void ServerDO_Repository::postFailure(const Failure& failure, hx::ErrorID error)
{
  if (!failure) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([failure, error] { failure(error); }))));
}

bool ServerDO_Repository::withinCache(const dm::Identity& identity) const
{
  const SmartPtr<ObserveServerObj> observer = mCache.find(identity);
  return observer && observer->object();
}

SmartPtr<dm::ServerDO> ServerDO_Repository::findWithinCache(const dm::Identity& identity) const
{
  const SmartPtr<ObserveServerObj> observer = mCache.find(identity);
  return observer ? observer->object() : SmartPtr<dm::ServerDO>();
}

void ServerDO_Repository::dropWhenStale(const dm::Identity& identity)
{
  const SmartPtr<dm::ServerDO> cached = findWithinCache(identity);
  if (cached && (cached->syncState() & dm::ServerDO::ALIVE_ON_SERVER) == 0) mCache.erase(identity);
}

void ServerDO_Repository::find(const dm::Identity& identity, const Success& success, const Failure& failure)
{
  find_w_lockCode(identity, std::string(), success, failure);
}

void ServerDO_Repository::find(const std::string& type, const std::string& name, const Success& success,
                               const Failure& failure)
{
  find(dm::Identity(type, name), success, failure);
}

void ServerDO_Repository::find_w_lockCode(const std::string& type, const std::string& name,
                                          const std::string& lockCode, const Success& success,
                                          const Failure& failure)
{
  find_w_lockCode(dm::Identity(type, name), lockCode, success, failure);
}

void ServerDO_Repository::find_w_lockCode(const dm::Identity& identity, const std::string& lockCode,
                                          const Success& success, const Failure& failure)
{
  dropWhenStale(identity);
  if (identity.empty()) return postFailure(failure, hx::hx_WrongName);
  if (const SmartPtr<dm::ServerDO> cached = findWithinCache(identity))
    return postSuccess(success, SmartPtr<dm::DomainObject>(cached.get()));
  tryFindAndSubscribeAtStore(identity, lockCode, success, failure);
}

void ServerDO_Repository::enter(const SmartPtr<ObserveServerObj>& observer)
{
  mCache[observer->key()] = observer;
  mObservers.push_front(observer);
}

SmartPtr<ObserveServerObj> ServerDO_Repository::observeFoundServerObj(const dm::Identity& identity)
{
  SmartPtr<ObserveServerObj> observer(new ObserveServerObj(mFacade, mServices, mCreator.get(), identity));
  enter(observer);
  return observer;
}

SmartPtr<ObserveServerObj> ServerDO_Repository::observeCreatedServerObj(const dm::Identity& identity)
{
  SmartPtr<ObserveServerObj> observer(
      new ObserveServerObj(mFacade, mServices, mCreator.get(), identity.type(), identity));
  enter(observer);
  return observer;
}

void ServerDO_Repository::tryFindAndSubscribeAtStore(const dm::Identity& identity, const std::string& lockCode,
                                                     const Success& success, const Failure& failure)
{
  SmartPtr<ObserveServerObj> observer = mCache.find(identity);
  if (!observer) observer = observeFoundServerObj(identity);
  const auto watch = mWatch;
  const ObserveServerObj* waitedOn = observer.get();
  const std::string text = identity;
  observer->awaitFindResult(success, [this, watch, text, waitedOn, failure](hx::ErrorID error) {
    if (watch->isLive())
      onFindFailed(error, text, waitedOn, failure);
    else if (failure)
      failure(error);
  });
  if (observer->object()) {
    observer->reportSuccess(observer->findWaiters());
    return;
  }
  observer->setLockCode(lockCode);
  observer->resubscribeServerObjChanges();
}

void ServerDO_Repository::onFindFailed(hx::ErrorID error, const std::string& identity,
                                       const ObserveServerObj* observer, const Failure& failure)
{
  // Only the entry of the observer that failed: a newer one made for the
  // same identity meanwhile stays.
  const SmartPtr<ObserveServerObj> cached = mCache.find(identity);
  if (cached && cached.get() == observer) mCache.erase(identity);
  if (failure) failure(error);
}

void ServerDO_Repository::create(const dm::Identity& identity, const std::string& lockCode,
                                 const Configure& configure, const Success& success, const Failure& failure)
{
  dropWhenStale(identity);
  if (const SmartPtr<dm::ServerDO> cached = findWithinCache(identity))
    return postSuccess(success, SmartPtr<dm::DomainObject>(cached.get()));
  tryCreateAndSubscribeAtStore(identity, lockCode, configure, success, failure);
}

void ServerDO_Repository::create(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                                 const Failure& failure)
{
  create(identity, lockCode, Configure(), success, failure);
}

void ServerDO_Repository::create(const std::string& type, const std::string& name, const std::string& lockCode,
                                 const Configure& configure, const Success& success, const Failure& failure)
{
  create(dm::Identity(type, name), lockCode, configure, success, failure);
}

void ServerDO_Repository::create(const std::string& type, const std::string& name, const std::string& lockCode,
                                 const Success& success, const Failure& failure)
{
  create(dm::Identity(type, name), lockCode, Configure(), success, failure);
}

void ServerDO_Repository::tryCreateAndSubscribeAtStore(const dm::Identity& identity, const std::string& lockCode,
                                                       const Configure& configure, const Success& success,
                                                       const Failure& failure)
{
  SmartPtr<ObserveServerObj> observer = mCache.find(identity);
  if (!observer)
    observer = observeCreatedServerObj(identity);
  else
    observer->adoptCreationType(identity.type());
  observer->awaitCreateResult(configure, success, failure);
  if (observer->object()) {
    observer->reportSuccess(observer->createWaiters());
    return;
  }
  observer->createOnServer(lockCode);
  observer->setLockCode(lockCode);
  observer->resubscribeServerObjChanges();
}

void ServerDO_Repository::find(const std::deque<dm::Identity>& identities, const ListResult& result)
{
  findEachOnce(identities, result, getThreadInfo(),
               [this](const std::string& identity, const Success& success, const Failure& failure) {
                 find(identity, success, failure);
               });
}

void ServerDO_Repository::remove(const std::deque<dm::Identity>& identities, const Done& success,
                                 const Failure& failure)
{
  remove_local(identities);
  remove_on_server(identities, success, failure);
}

void ServerDO_Repository::remove_local(const std::deque<dm::Identity>& identities)
{
  for (const dm::Identity& identity : identities) {
    const SmartPtr<ObserveServerObj> observer = mCache.find(identity);
    if (!observer) continue;
    observer->markRemoved();
    if (const SmartPtr<dm::ServerDO>& object = observer->object()) {
      object->removeState(dm::ServerDO::CONNECTED_TO_SERVER);
      object->removeState(dm::ServerDO::ALIVE_ON_SERVER);
    }
  }
}

void ServerDO_Repository::remove_on_server(const std::deque<dm::Identity>& identities, const Done& success,
                                           const Failure& failure)
{
  const SmartPtr<::service::KeyValueService> store =
      mServices ? mServices->instance<::service::KeyValueService>() : SmartPtr<::service::KeyValueService>();
  if (!store) return postFailure(failure, hx::sl_ConnectionClosed);
  store->remove(keys(identities), success, failure);
}

std::deque<std::string> ServerDO_Repository::keys(const std::deque<dm::Identity>& identities)
{
  return std::deque<std::string>(identities.begin(), identities.end());
}

void ServerDO_Repository::shutDownCache()
{
  // A copy: an object's hook may reach back into the repository.
  const std::deque<SmartPtr<ObserveServerObj>> observers = mObservers;
  for (const SmartPtr<ObserveServerObj>& observer : observers) observer->shutdown();
  mCache.clear();
  mObservers.clear();
}

}  // namespace application::service
