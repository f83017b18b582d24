#include "service/ObserveServerObj.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/ServerDO.h"
#include "network/KeyValueService.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/StoreFormat.h"
#include "threading/Post.h"

namespace application::service {
namespace {

constexpr const char cUnknownType[] = "unknown";

void post(const boost::function<void()>& call)
{
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
}

SmartPtr<::service::KeyValueService> storeOf(::service::ServiceRepository* services)
{
  if (!services) return SmartPtr<::service::KeyValueService>();
  return services->instance<::service::KeyValueService>();
}

}  // namespace

void ObserveServerObj::ResultHandler::postSuccess(const SmartPtr<dm::DomainObject>& object) const
{
  if (!success) return;
  const Success callback = success;
  post([callback, object] { callback(object); });
}

void ObserveServerObj::ResultHandler::postFailed(hx::ErrorID error) const
{
  if (!failure) return;
  const Failure callback = failure;
  post([callback, error] { callback(error); });
}

ObserveServerObj::ObserveServerObj(DO_Repository* facade, ::service::ServiceRepository* services,
                                   DomainObjectCreator* creator, const std::string& key)
    : mStore(storeOf(services)),
      mKey(key),
      mType(cUnknownType),
      mServices(services),
      mFacade(facade),
      mCreator(creator),
      mWatch(std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this))
{
}

ObserveServerObj::ObserveServerObj(DO_Repository* facade, ::service::ServiceRepository* services,
                                   DomainObjectCreator* creator, const std::string& type, const std::string& key)
    : ObserveServerObj(facade, services, creator, key)
{
  mType = type;
  mVersion = creator ? creator->versionOf(type) : std::string();
}

ObserveServerObj::~ObserveServerObj() { disconnect_all(); }

bool ObserveServerObj::isLive() const { return mWatch->isLive(); }

void ObserveServerObj::awaitFindResult(const Success& success, const Failure& failure)
{
  mFindWaiters.push_back(ResultHandler{Configure(), success, failure});
}

void ObserveServerObj::awaitCreateResult(const Configure& configure, const Success& success, const Failure& failure)
{
  mCreateWaiters.push_back(ResultHandler{configure, success, failure});
}

void ObserveServerObj::reportSuccess(Waiters& waiters)
{
  // Moved out first: a waiter list may grow again while it is answered.
  Waiters answered;
  answered.swap(waiters);
  const SmartPtr<dm::DomainObject> object(mObject.get());
  for (const ResultHandler& waiter : answered) waiter.postSuccess(object);
}

void ObserveServerObj::reportFailure(Waiters& waiters, hx::ErrorID error)
{
  Waiters answered;
  answered.swap(waiters);
  for (const ResultHandler& waiter : answered) waiter.postFailed(error);
}

void ObserveServerObj::failAll(hx::ErrorID error)
{
  reportFailure(mFindWaiters, error);
  reportFailure(mCreateWaiters, error);
}

void ObserveServerObj::adoptCreationType(const std::string& type)
{
  if (mType != cUnknownType) return;
  mType = type;
  mVersion = mCreator ? mCreator->versionOf(type) : std::string();
}

void ObserveServerObj::resubscribeServerObjChanges()
{
  if (!mStore || !mStore->isWorking()) {
    mSubscribed = false;
    if (mObject) mObject->removeState(dm::ServerDO::CONNECTED_TO_SERVER);
    failAll(hx::sl_ConnectionClosed);
    return;
  }
  if (mRemoved) {
    mSubscribed = false;
    if (mObject) mObject->removeState(dm::ServerDO::CONNECTED_TO_SERVER);
    failAll(hx::dl_KeyRemoved);
    return;
  }
  if (mSubscribed) return;
  mSubscribed = true;
  const std::uint64_t subscription = ++mSubscription;
  const auto watch = mWatch;
  auto onValue = [this, watch, subscription](const Fields& values) {
    if (watch->isLive() && subscription == mSubscription) onObjectOnServerFoundOrChanged(values);
  };
  auto onError = [this, watch, subscription](hx::ErrorID error) {
    if (watch->isLive() && subscription == mSubscription) onObjectNotFoundOrDisconnected(error);
  };
  if (!mLockCode.empty())
    mStore->subscribe_w_lockCode(mKey, mLockCode, onValue, onError);
  else
    mStore->subscribe(mKey, onValue, onError);
}

void ObserveServerObj::createOnServer(const std::string& lockCode)
{
  if (!mStore || !mStore->isWorking()) {
    failAll(hx::sl_ConnectionClosed);
    return;
  }
  const Fields record{{cType, mType}, {cVersion, mVersion}};
  const auto watch = mWatch;
  mStore->combine_w_lockCode(
      mKey, lockCode, record,
      [this, watch] {
        if (watch->isLive()) onObjectCreated();
      },
      [this, watch](hx::ErrorID error) {
        if (watch->isLive()) onObjectNotCreatedOrDisconnected(error);
      });
}

void ObserveServerObj::shutdown()
{
  if (mObject) mObject->onShutdownBegin();
}

void ObserveServerObj::onObjectOnServerFoundOrChanged(const Fields& values)
{
  if (mObject)
    onObjectOnServerChanged(values);
  else
    onObjectOnServerFound(values);
}

void ObserveServerObj::onObjectOnServerFound(const Fields& values)
{
  const std::string type = get(values, cType);
  if (!mCreator || type.empty()) {
    failAll(hx::sl_UnknownType);
    return;
  }
  // A create waiter asked for the creation's class; an entry that another
  // client wrote with another "$type" is not that class.
  const bool foreignType = mType != cUnknownType && type != mType;
  Waiters refused;
  if (foreignType) refused.swap(mCreateWaiters);
  create(type);
  if (!mObject) {
    mCreateWaiters.swap(refused);
    failAll(hx::sl_UnknownType);
    return;
  }
  if (mStore)
    mStore->changeSignal().connect(this, &ObserveServerObj::forcePushExpiringKeysAndResubscribe, getThreadInfo());
  subscribeLocalObjChanges();
  deserialize(values);
  mObject->onCreationDone();
  mObject->addState(dm::ServerDO::CONNECTED_TO_SERVER);
  mObject->addState(dm::ServerDO::ALIVE_ON_SERVER);
  _tryPushToStore(false);
  reportSuccess(mFindWaiters);
  reportSuccess(mCreateWaiters);
  reportFailure(refused, hx::sl_WrongType);
  unsubscribeWhenNotFollowing();
}

void ObserveServerObj::onObjectOnServerChanged(const Fields& values)
{
  mObject->addState(dm::ServerDO::CONNECTED_TO_SERVER);
  mObject->addState(dm::ServerDO::ALIVE_ON_SERVER);
  deserialize(values);
  unsubscribeWhenNotFollowing();
}

void ObserveServerObj::create(const std::string& type)
{
  const SmartPtr<dm::DomainObject> made = mCreator->create(type);
  // The creator of server-stored types holds nothing else; a class that is
  // no ServerDO cannot be observed.
  mObject = dm::checkedCast<dm::ServerDO>(made);
  if (!mObject) return;
  mObject->setIdentity(mKey);
  mObject->setServiceRepository(mServices);
  mObject->setRepository(mFacade);
  applyCustomConfiguration();
}

void ObserveServerObj::applyCustomConfiguration()
{
  if (mCreateWaiters.empty()) return;
  const Configure& configure = mCreateWaiters.front().configure;
  if (configure) configure(mObject);
}

void ObserveServerObj::subscribeLocalObjChanges()
{
  mObject->changeSignal().connect(this, &ObserveServerObj::tryPushToStore, getThreadInfo());
}

void ObserveServerObj::deserialize(const Fields& values) { mObject->combine(valueOf(values), get(values, cVersion)); }

void ObserveServerObj::unsubscribeWhenNotFollowing()
{
  if (!mStore || mObject->subscribingServerChanges()) return;
  const auto watch = mWatch;
  const std::uint64_t subscription = mSubscription;
  mStore->unsubscribe(mKey, ::service::KeyValueService::Done(), [this, watch, subscription](hx::ErrorID error) {
    if (watch->isLive() && subscription == mSubscription) onObjectNotFoundOrDisconnected(error);
  });
}

void ObserveServerObj::onObjectNotFoundOrDisconnected(hx::ErrorID error)
{
  if (!mObject) {
    mSubscribed = false;
    failAll(error);
    return;
  }
  if (error == hx::dl_KeyRemoved) {
    mRemoved = true;
    mObject->removeState(dm::ServerDO::CONNECTED_TO_SERVER);
    mObject->removeState(dm::ServerDO::ALIVE_ON_SERVER);
    return;
  }
  mSubscribed = false;
  mObject->removeState(dm::ServerDO::CONNECTED_TO_SERVER);
}

void ObserveServerObj::onObjectNotCreatedOrDisconnected(hx::ErrorID error)
{
  if (mObject) {
    mSubscribed = false;
    mObject->removeState(dm::ServerDO::CONNECTED_TO_SERVER);
    return;
  }
  failAll(error);
}

void ObserveServerObj::forcePushExpiringKeysAndResubscribe()
{
  _tryPushToStore(true);
  resubscribeServerObjChanges();
}

void ObserveServerObj::_tryPushToStore(bool force)
{
  if (!mObject || !mStore || !mStore->isWorking() || mRemoved) return;
  Fields values;
  ::service::KeyValueService::Names erased, lifecycleChanged, expiring;
  const Fields noFields;
  // A key turned from expiring to persistent with its value unchanged adds
  // no transaction, yet the store must hear it, or it would drop the key at
  // log-off: pending life-cycle changes count as unsent too.
  if (mObject->changesNotYetSent() || !mObject->lifecycleChanges().empty())
    mObject->appendPendingTransactions(values, erased, lifecycleChanged);
  if (force) mObject->appendExpiringKeyValues(values, expiring);
  if (!lifecycleChanged.empty() && !force) {
    for (const auto& [key, property] : mObject->lifecycles())
      if (property == dm::ServerDO::EXPIRING_KEY) expiring.push_back(key);
  }
  const std::uint32_t before = mObject->sentTransaction();
  const std::uint32_t pushed = mObject->currentTransaction();
  const auto watch = mWatch;
  auto onFailed = [this, watch, before](hx::ErrorID error) {
    if (watch->isLive()) updateAtStoreFailed(error, before);
  };
  auto onStored = [this, watch, pushed] {
    if (watch->isLive()) updateAtStoreSuccess(pushed);
  };
  if (!lifecycleChanged.empty() || !expiring.empty()) {
    mStore->combine_and_rm_after_logoff(
        mKey, mLockCode, noFields, expiring,
        [this, watch] {
          if (watch->isLive()) success();
        },
        onFailed);
  }
  if ((!values.empty() || !erased.empty()) && (!mLockCode.empty() || !erased.empty()))
    mStore->combine_and_rm_w_lockCode(mKey, mLockCode, values, erased, onStored, onFailed);
  else if (!values.empty())
    mStore->combine(mKey, values, onStored, onFailed);
  mObject->setSentTransaction(pushed);
}

void ObserveServerObj::updateAtStoreSuccess(std::uint32_t transaction)
{
  if (mObject) mObject->clearTransactions(transaction);
}

void ObserveServerObj::updateAtStoreFailed(hx::ErrorID, std::uint32_t transaction)
{
  if (mObject) mObject->setSentTransaction(transaction);
}

ObserveServerObj::Fields ObserveServerObj::valueOf(const Fields& values)
{
  Fields own;
  for (const auto& [key, value] : values)
    if (key.rfind(cPrivatePrefix, 0) != 0) own.emplace(key, value);
  return own;
}

std::string ObserveServerObj::get(const Fields& values, const std::string& key)
{
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

}  // namespace application::service
