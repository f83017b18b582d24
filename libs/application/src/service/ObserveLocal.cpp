#include "service/ObserveLocal.h"

#include "delegate/ReceiverWatch.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/HomeState.h"
#include "network/KeyValueService.h"
#include "service/StoreFormat.h"

#include <sstream>

namespace application::service {
namespace {

std::string nameOf(dm::HomeState state)
{
  std::ostringstream text;
  text << state;
  return text.str();
}

}  // namespace

ObserveLocal::ObserveLocal(const SmartPtr<dm::DistributedDO_Base>& object)
    : mObject(object), mWatch(std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this))
{
}

ObserveLocal::~ObserveLocal() { disconnect_all(); }

void ObserveLocal::addToStore(const SmartPtr<::service::KeyValueService>& store)
{
  mStore = store;
  if (mStore) mStore->changeSignal().connect(this, &ObserveLocal::tryAddToStore, getThreadInfo());
  if (mObject) mObject->changeSignal().connect(this, &ObserveLocal::tryUpdateAtStore, getThreadInfo());
  tryAddToStore();
  tryUpdateAtStore();
}

bool ObserveLocal::canWrite() const { return mObject && mStore && mStore->isWorking() && !mRemoved; }

std::string ObserveLocal::objHome() const
{
  return (mStore ? mStore->home() : std::string()) + "/" + (mObject ? mObject->getIdentity() : std::string());
}

void ObserveLocal::tryAddToStore()
{
  if (!canWrite()) return;
  const auto watch = mWatch;
  const auto failed = [this, watch](hx::ErrorID error) {
    if (watch->isLive()) addToStoreFailed(error);
  };
  mStore->combine_and_rm_after_logoff(
      objHome(), std::string(), Fields{{cState, nameOf(dm::HOME_OFFLINE)}}, ::service::KeyValueService::Names(),
      [this, watch] {
        if (watch->isLive()) configureLogoffBehaviourSuccess();
      },
      failed);
  const Fields entry{{cValue, mObject->asJsonString()},
                     {cType, mObject->getType()},
                     {cVersion, mObject->getVersion()},
                     {cState, nameOf(dm::HOME_ONLINE)}};
  mServerState.clear();
  updateServerStateCopy(entry);
  mStore->combine_and_expire(
      objHome(), entry, cExpirySeconds,
      [this, watch] {
        if (watch->isLive()) addToStoreSuccess();
      },
      failed);
}

void ObserveLocal::tryUpdateAtStore()
{
  if (!canWrite()) return;
  const Fields update{{cValue, mObject->asJsonString()}};
  if (!willChangeServerState(update)) return;
  updateServerStateCopy(update);
  const auto watch = mWatch;
  mStore->combine(
      objHome(), update,
      [this, watch] {
        if (watch->isLive()) addToStoreSuccess();
      },
      [this, watch](hx::ErrorID error) {
        if (watch->isLive()) addToStoreFailed(error);
      });
}

bool ObserveLocal::willChangeServerState(const Fields& fields) const
{
  for (const auto& [name, value] : fields) {
    const auto held = mServerState.find(name);
    if (held == mServerState.end() || held->second != value) return true;
  }
  return false;
}

void ObserveLocal::updateServerStateCopy(const Fields& fields)
{
  for (const auto& [name, value] : fields) mServerState[name] = value;
}

void ObserveLocal::addToStoreSuccess()
{
  // A late answer must not bring back what the removal cleared.
  if (mObject && !mRemoved) mObject->addState(dm::DistributedDO_Base::ENTRY_ALIVE);
}

void ObserveLocal::configureLogoffBehaviourSuccess() { addToStoreSuccess(); }

void ObserveLocal::addToStoreFailed(hx::ErrorID) { mServerState.clear(); }

void ObserveLocal::removeFromStore()
{
  // The entry key: the object's address whenever the RPC service and the
  // key/value service agree on the home name, as they do in the program.
  if (mStore && mObject)
    mStore->remove(::service::KeyValueService::Names{objHome()}, ::service::KeyValueService::Done(),
                   ::service::KeyValueService::ErrorCallback());
  if (mStore) mStore->changeSignal().disconnect(this);
  if (mObject) mObject->changeSignal().disconnect(this);
  mRemoved = true;
  if (mObject) mObject->removeState(dm::DistributedDO_Base::ENTRY_ALIVE);
}

void ObserveLocal::shutdown()
{
  if (mObject) mObject->onShutdownBegin();
}

}  // namespace application::service
