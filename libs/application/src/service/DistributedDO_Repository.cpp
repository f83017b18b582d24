#include "service/DistributedDO_Repository.h"

#include "delegate/bind_w_args.h"
#include "middleware/common/Addr.h"
#include "network/KeyValueService.h"
#include "service/DomainObjectCreator.h"
#include "service/ListFind.h"
#include "service/ObserveForeign.h"
#include "service/ObserveLocal.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "time/PeriodicTimer.h"


namespace application::service {
namespace {

void post(const boost::function<void()>& call)
{
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
}


}  // namespace

template <>
std::deque<std::string> DistributedDO_Repository::ObserverRepository<ObserveLocal>::cachedAndAliveObjAddrs() const
{
  std::deque<std::string> addresses;
  for (const auto& [key, observer] : mByKey) {
    const SmartPtr<dm::DistributedDO_Base>& object = observer->object();
    if (object && (object->syncState() & dm::DistributedDO_Base::ENTRY_ALIVE) != 0)
      addresses.push_back(object->getAddr());
  }
  return addresses;
}

template <class O>
void DistributedDO_Repository::ObserverRepository<O>::shutdown()
{
  // A copy: an object's hook may reach back into the repository.
  const std::deque<SmartPtr<O>> order = mOrder;
  for (const SmartPtr<O>& observer : order) observer->shutdown();
  mByKey.clear();
  mOrder.clear();
}

template class DistributedDO_Repository::ObserverRepository<ObserveLocal>;
template class DistributedDO_Repository::ObserverRepository<ObserveForeign>;

DistributedDO_Repository::DistributedDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services)
{
  init(repository, services);
}

DistributedDO_Repository::~DistributedDO_Repository()
{
  disconnect_all();
  mLocalObjs.shutdown();
  mForeignObjs.shutdown();
  mCreator.reset();
  if (mRenewal) mRenewal->stopTimer();
  mRenewal.reset();
  mStore.reset();
}

void DistributedDO_Repository::init(DO_Repository* repository, ::service::ServiceRepository* services)
{
  mCreator = std::make_unique<DomainObjectCreator>();
  mRepository = repository;
  mServices = services;
  startRenewal(cRenewalPeriodMs);
}

void DistributedDO_Repository::startRenewal(unsigned int periodMs)
{
  if (mRenewal) mRenewal->stopTimer();
  mRenewal = std::make_unique<hx::time::PeriodicTimer>();
  mRenewalPeriodMs = periodMs;
  mLastRenewal = std::chrono::steady_clock::now();
  // Through this receiver: the ticks still queued when the repository
  // goes are dropped with its connections.
  mRenewal->start_wo_initialCall(
      SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
          this, &DistributedDO_Repository::onRenewalTick, getThreadInfo(), nullptr)),
      periodMs, "DistributedDO_Repository::renewExpirationTime");
}

void DistributedDO_Repository::setRenewalPeriodMs(unsigned int periodMs) { startRenewal(periodMs); }

SmartPtr<::service::KeyValueService> DistributedDO_Repository::keyValueStore()
{
  if (!mStore && mServices) mStore = mServices->instance<::service::KeyValueService>();
  return mStore;
}

std::string DistributedDO_Repository::home()
{
  const SmartPtr<::service::KeyValueService> store = keyValueStore();
  return store ? store->home() : std::string();
}

std::string DistributedDO_Repository::createUniqueID(const std::string& type)
{
  return type + "~" + std::to_string(mUniqueId.fetch_add(1) + 1);
}

std::string DistributedDO_Repository::localName(const std::string& address)
{
  const ::service::middleware::Addr addr(address);
  if (addr.endpoint().empty() || addr.endpoint() == home()) return addr.obj();
  return cNotLocal;
}

SmartPtr<dm::DomainObject> DistributedDO_Repository::resolve(const std::string& type)
{
  const SmartPtr<dm::DistributedDO_Base> object = dm::checkedCast<dm::DistributedDO_Base>(mCreator->create(type));
  if (!object) return SmartPtr<dm::DomainObject>();
  object->setServiceRepository(mServices);
  object->setRepository(mRepository);
  object->setForeign(false);
  object->setSyncState(dm::DistributedDO_Base::cInSync);
  object->setHomeIdentity(::service::middleware::Addr::trim(createUniqueID(type)));
  return SmartPtr<dm::DomainObject>(object.get());
}

SmartPtr<dm::DomainObject> DistributedDO_Repository::create(const std::string& type)
{
  const SmartPtr<dm::DomainObject> object = resolve(type);
  if (object) onCreationDone(object);
  return object;
}

void DistributedDO_Repository::onCreationDone(const SmartPtr<dm::DomainObject>& object)
{
  if (!object) return;
  object->onCreationDone();
  if (const SmartPtr<dm::DistributedDO_Base> published = dm::checkedCast<dm::DistributedDO_Base>(object))
    observeLocal(published);
}

void DistributedDO_Repository::observeLocal(const SmartPtr<dm::DistributedDO_Base>& object)
{
  const SmartPtr<ObserveLocal> observer(new ObserveLocal(object));
  observer->addToStore(keyValueStore());
  mLocalObjs.add(object->getIdentity(), observer);
}

bool DistributedDO_Repository::withinCacheOfLocalObjs(const std::string& address)
{
  return static_cast<bool>(findLocal(address));
}

SmartPtr<ObserveLocal> DistributedDO_Repository::findLocal(const std::string& address)
{
  return mLocalObjs.find(localName(address));
}

SmartPtr<ObserveForeign> DistributedDO_Repository::observeForeign(const std::string& address)
{
  const SmartPtr<ObserveForeign> observer(new ObserveForeign(mRepository, mServices, mCreator.get(), address));
  mForeignObjs.add(address, observer);
  return observer;
}

void DistributedDO_Repository::postSuccess(const Success& success, const SmartPtr<dm::DomainObject>& object)
{
  if (!success) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([success, object] { success(object); }))));
}

void DistributedDO_Repository::postFailure(const Failure& failure, hx::ErrorID error)
{
  if (!failure) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([failure, error] { failure(error); }))));
}

void DistributedDO_Repository::find(const std::string& address, const Success& success, const Failure& failure)
{
  if (address.empty()) return postFailure(failure, hx::hx_WrongName);
  if (const SmartPtr<ObserveLocal> local = findLocal(address))
    return postSuccess(success, SmartPtr<dm::DomainObject>(local->object().get()));
  trySubscribeAtStore(address, success, failure);
}

void DistributedDO_Repository::trySubscribeAtStore(const std::string& address, const Success& success,
                                                   const Failure& failure)
{
  SmartPtr<ObserveForeign> observer = mForeignObjs.find(address);
  if (!observer) observer = observeForeign(address);
  observer->awaitFindResult(success, failure);
  if (observer->object())
    observer->reportSuccess();
  else
    observer->renewSubscription();
}

void DistributedDO_Repository::find(const std::deque<dm::Identity>& identities, const ListResult& result)
{
  findEachOnce(identities, result, getThreadInfo(),
               [this](const std::string& identity, const Success& success, const Failure& failure) {
                 find(identity, success, failure);
               });
}

void DistributedDO_Repository::remove(const SmartPtr<dm::DistributedDO_Base>& object, const Done& done,
                                      const Failure& failure)
{
  const SmartPtr<ObserveLocal> observer =
      object && !object->isForeign() ? findLocal(object->getAddr()) : SmartPtr<ObserveLocal>();
  if (!observer || observer->object().get() != object.get()) {
    if (failure) post([failure] { failure(hx::sl_ObjectIsNotLocal); });
    return;
  }
  observer->removeFromStore();
  if (done) post(done);
}

void DistributedDO_Repository::onRenewalTick()
{
  const auto now = std::chrono::steady_clock::now();
  if (now - mLastRenewal < std::chrono::milliseconds(mRenewalPeriodMs / 2)) return;
  mLastRenewal = now;
  renewExpirationTime();
}

void DistributedDO_Repository::renewExpirationTime()
{
  const SmartPtr<::service::KeyValueService> store = keyValueStore();
  if (!store) return;
  store->expire(mLocalObjs.cachedAndAliveObjAddrs(), ObserveLocal::cExpirySeconds, [] {}, [](hx::ErrorID) {});
}

}  // namespace application::service
