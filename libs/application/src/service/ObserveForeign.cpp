#include "service/ObserveForeign.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/HomeState.h"
#include "network/KeyValueService.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/StoreFormat.h"
#include "threading/Post.h"

#include <sstream>

namespace application::service {

ObserveForeign::ObserveForeign(DO_Repository* repository, ::service::ServiceRepository* services,
                               DomainObjectCreator* creator, const std::string& address)
    : mStore(services ? services->instance<::service::KeyValueService>() : SmartPtr<::service::KeyValueService>()),
      mAddress(address),
      mServices(services),
      mRepository(repository),
      mCreator(creator),
      mWatch(std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this))
{
  if (!mStore) return;
  mStore->changeSignal().connect(this, &ObserveForeign::renewSubscription, getThreadInfo());
  // Owners write their entries again on this notification, so that a
  // process that looks objects up finds them even if an earlier write was
  // lost.
  mStore->notifyChange();
}

ObserveForeign::~ObserveForeign()
{
  disconnect_all();
  mWaiters.clear();
}

void ObserveForeign::awaitFindResult(const Success& success, const Failure& failure)
{
  mWaiters.emplace_back(success, failure);
}

void ObserveForeign::reportSuccess()
{
  std::vector<std::pair<Success, Failure>> answered;
  answered.swap(mWaiters);
  const SmartPtr<dm::DomainObject> object(mObject.get());
  for (const auto& [success, failure] : answered) {
    if (!success) continue;
    const Success callback = success;
    hx::threading::post2thread(getThreadInfo(),
                               SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                   boost::function<void()>([callback, object] { callback(object); }))));
  }
}

void ObserveForeign::reportFailure(hx::ErrorID error)
{
  std::vector<std::pair<Success, Failure>> answered;
  answered.swap(mWaiters);
  for (const auto& [success, failure] : answered) {
    if (!failure) continue;
    const Failure callback = failure;
    hx::threading::post2thread(getThreadInfo(),
                               SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                   boost::function<void()>([callback, error] { callback(error); }))));
  }
}

void ObserveForeign::renewSubscription()
{
  if (!mStore || !mStore->isWorking()) {
    mSubscribed = false;
    if (mObject) mObject->removeState(dm::DistributedDO_Base::UP_TO_DATE);
    reportFailure(hx::sl_ConnectionClosed);
    return;
  }
  if (mSubscribed) return;
  mSubscribed = true;
  const std::uint64_t subscription = ++mSubscription;
  const auto watch = mWatch;
  mStore->subscribe(
      mAddress,
      [this, watch, subscription](const Fields& fields) {
        if (watch->isLive() && subscription == mSubscription) onObjectFoundOrChanged(fields);
      },
      [this, watch, subscription](hx::ErrorID error) {
        if (watch->isLive() && subscription == mSubscription) onObjectNotFoundOrDisconnected(error);
      });
}

void ObserveForeign::onObjectFoundOrChanged(const Fields& fields)
{
  if (!mObject) return onObjectFound(fields);
  deserialize(fields);
  mObject->notifyChange();
}

void ObserveForeign::onObjectFound(const Fields& fields)
{
  const std::string type = get(fields, cType);
  if (!type.empty() && mCreator) create(type);
  if (mObject) {
    deserialize(fields);
    mObject->onCreationDone();
    reportSuccess();
    return;
  }
  reportFailure(hx::sl_UnknownType);
}

void ObserveForeign::create(const std::string& type)
{
  if (!mCreator) return;
  // The class comes from a field any client may write: an object of the
  // type that is no distributed object is no copy either.
  const SmartPtr<dm::DistributedDO_Base> made = dm::checkedCast<dm::DistributedDO_Base>(mCreator->create(type));
  if (!made) return;
  made->setObjAddr(mAddress);
  made->setServiceRepository(mServices);
  made->setRepository(mRepository);
  made->setForeign(true);
  made->setSyncState(0);
  mObject = made;
}

void ObserveForeign::deserialize(const Fields& fields)
{
  std::istringstream text(get(fields, cState));
  dm::HomeState home = dm::HOME_OFFLINE;
  if ((text >> home) && home == dm::HOME_ONLINE)
    mObject->addState(dm::DistributedDO_Base::HOME_ALIVE);
  else
    mObject->removeState(dm::DistributedDO_Base::HOME_ALIVE);
  mObject->addState(dm::DistributedDO_Base::UP_TO_DATE);
  mObject->addState(dm::DistributedDO_Base::ENTRY_ALIVE);
  mObject->fromJsonString(get(fields, cValue), get(fields, cVersion));
}

void ObserveForeign::onObjectNotFoundOrDisconnected(hx::ErrorID error)
{
  if (!mObject) {
    mSubscribed = false;
    reportFailure(error);
    return;
  }
  if (error == hx::dl_KeyRemoved) {
    mObject->removeState(dm::DistributedDO_Base::UP_TO_DATE);
    mObject->removeState(dm::DistributedDO_Base::ENTRY_ALIVE);
    mObject->onDisconnected(error);
    return;
  }
  mSubscribed = false;
  mObject->removeState(dm::DistributedDO_Base::UP_TO_DATE);
  mObject->onDisconnected(error);
}

void ObserveForeign::shutdown()
{
  if (mObject) mObject->onShutdownBegin();
}

std::string ObserveForeign::get(const Fields& fields, const std::string& name)
{
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

}  // namespace application::service
