#include "presentation/IPersistable.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "delegate/HoldAlive.h"
#include "threading/InteractiveDesktopLCI.h"
#include "threading/ReaderWriterHolds.h"
#include "time/LayerTimer.h"

#include <cstdio>
#include <mutex>

#include <pthread.h>

namespace sl {

namespace {

using hx::threading::ReadHold;
using hx::threading::WriteHold;

// Guards the start and the kill of the polling timer, so that a first
// instance made while the last one goes finds a consistent handle.
std::mutex& pollingTimerLock()
{
  static auto* lock = new std::mutex();
  return *lock;
}

std::atomic<std::uint32_t> gObjectIds{0};

}  // namespace

std::atomic<std::uint32_t> IPersistable::mInstances{0};
std::atomic<unsigned> IPersistable::mPollingTimer{hx::time::LayerTimer::INVALID_HANDLE};
std::atomic<bool> IPersistable::gWithinInteractiveDesktop{false};
hx::delegate::signal0<> IPersistable::gWithinInteractiveDesktopEvent;

IPersistable::IPersistable() { init(); }
IPersistable::IPersistable(const hx::Empty& empty) : IExternizable(empty) { init(); }
IPersistable::IPersistable(const std::string& path) : IExternizable(path) { init(); }
IPersistable::IPersistable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread)
    : IExternizable(path, thread)
{
  init();
}
IPersistable::IPersistable(hx::threading::ThreadObj* thread) : IExternizable(thread) { init(); }
IPersistable::IPersistable(const std::string& path, hx::threading::ThreadObj* thread) : IExternizable(path, thread)
{
  init();
}
IPersistable::IPersistable(const SmartPtr<hx::threading::ThreadInfo>& thread) : IExternizable(thread) { init(); }
IPersistable::IPersistable(const IPersistable& other, const std::string& name, bool copySubscriptions, bool copyState)
    : IExternizable(other, name, copySubscriptions, copyState)
{
  init();
}

void IPersistable::init()
{
  mPersistence = false;
  mDesktopState = hx::threading::InteractiveDesktopLCI::gGetSingletonFoo(pthread_self());
  const std::uint32_t id = gObjectIds.fetch_add(1) + 1;
  std::lock_guard<std::mutex> hold(pollingTimerLock());
  const bool first = mInstances.fetch_add(1) == 0;
  // The first instance polls at once. Its report must not reach this object:
  // it is delivered on the object's own thread, where it would call a virtual
  // function of an object whose derived parts are still being made here.
  if (first) pollDesktop();
  gWithinInteractiveDesktopEvent.connect(this, &IPersistable::onChangeInteractiveDesktop, getWorkingThreadInfo());
  if (!first) return;
  char name[160];
  std::snprintf(name, sizeof name, "%s (Line %d), ObjId: %u, this: %p", "void sl::IPersistable::init()", 222, id,
                static_cast<const void*>(this));
  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  mPollingTimer = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, 0, &IPersistable::onTimerEvent, nullptr,
                                  static_cast<int>(timer->ticksFromPeriodMs(cPollPeriodMs)), nullptr, name);
}

IPersistable::~IPersistable()
{
  gWithinInteractiveDesktopEvent.disconnect(this);
  {
    std::lock_guard<std::mutex> hold(pollingTimerLock());
    if (mInstances.fetch_sub(1) == 1) {
      unsigned handle = mPollingTimer.exchange(hx::time::LayerTimer::INVALID_HANDLE);
      hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr();
      if (timer != nullptr && handle != hx::time::LayerTimer::INVALID_HANDLE) timer->KillTimer(handle);
    }
  }
  disconnect_all();
}

void IPersistable::reflectClass(ClassRecipe<IPersistable>& recipe)
{
  recipe.record()->mAnnotations[TypeInfo::cDeclarationLine] = "98";
  recipe.behaviour(IS_SYSTEM);
  recipe.method("setCfgPersistenceRequest", METHOD_REQUEST | METHOD_ANY_THREAD,
                &IPersistable::setCfgPersistenceRequest);
  recipe.method("onCfgPersistenceResponse", METHOD_RESPONSE, &IPersistable::onCfgPersistenceResponse);
}

// ---- persistence settings ---------------------------------------------------------

bool IPersistable::configureCfgPersistence(bool persistence, const std::string& location,
                                           const std::vector<std::string>& key)
{
  WriteHold hold(*this);
  bool changed = false;
  if (persistence != mPersistence) {
    mPersistence = persistence;
    changed = true;
  }
  if (location != mAutoPublishLocation) {
    mAutoPublishLocation = location;
    changed = true;
  }
  if (key != mAutoPublishKey) {
    mAutoPublishKey = key;
    changed = true;
  }
  return changed;
}

void IPersistable::setCfgPersistenceRequest(bool persistence, const std::string& location,
                                            const std::vector<std::string>& key)
{
  if (!configureCfgPersistence(persistence, location, key)) return;
  remoteInvoke(AddressLabel(), &IPersistable::onCfgPersistenceResponse, getPersistence(), getAutoPublishLocation(),
               getAutoPublishKey());
}

void IPersistable::onCfgPersistenceResponse(bool, const std::string&, const std::vector<std::string>&) {}

bool IPersistable::getPersistence() const
{
  ReadHold hold(*this);
  return mPersistence;
}

std::string IPersistable::getAutoPublishLocation() const
{
  ReadHold hold(*this);
  return mAutoPublishLocation;
}

std::vector<std::string> IPersistable::getAutoPublishKey() const
{
  ReadHold hold(*this);
  return mAutoPublishKey;
}

std::string IPersistable::getRootServerAddress() const
{
  ReadHold hold(*this);
  return mRootServerAddress;
}

// ---- publication -------------------------------------------------------------------

hx::ErrorID IPersistable::publishWeakReference() { return static_cast<hx::ErrorID>(2); }

hx::ErrorID IPersistable::tryPublishWeakReference()
{
  {
    ReadHold hold(*this);
    if (mAutoPublishLocation.empty() || mAutoPublishKey.empty() || mRootServerAddress.empty())
      return hx::sl_CannotResolveRoute;
  }
  if ((static_cast<std::uint32_t>(getWorkBehaviour()) & IS_SERVER) == 0) return hx::sl_WrongBehaviour;
  return publishWeakReference();
}

void IPersistable::updateRootServerAddress(const std::string& address)
{
  {
    WriteHold hold(*this);
    mRootServerAddress = address;
  }
  (void)tryPublishWeakReference();
}

void IPersistable::onUpdateRootServer(const NameResolution* naming)
{
  updateRootServerAddress(naming != nullptr ? naming->getRootRpcServerNetworkAddress() : std::string());
}

void IPersistable::onChangeInteractiveDesktop() { (void)tryPublishWeakReference(); }

void IPersistable::onRPC_ServerAdded(const SmartPtr<RPC_Server>& server)
{
  IExternizable::onRPC_ServerAdded(server);
  NameResolution* naming = server ? server->getNameResolution() : nullptr;
  if (naming != nullptr) {
    naming->getRootChangedSignal().connect(this, &IPersistable::onUpdateRootServer);
    onUpdateRootServer(naming);
  }
  (void)tryPublishWeakReference();
}

void IPersistable::onRPC_ServerRemoving()
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  if (server) {
    if (NameResolution* naming = server->getNameResolution()) naming->getRootChangedSignal().disconnect(this);
  }
  {
    WriteHold hold(*this);
    mRootServerAddress.clear();
  }
  IExternizable::onRPC_ServerRemoving();
}

// ---- the interactive desktop --------------------------------------------------------

void IPersistable::pollDesktop()
{
  (void)hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  hx::threading::InteractiveDesktopLCI* desktop =
      hx::threading::InteractiveDesktopLCI::gGetSingletonFoo(pthread_self());
  if (desktop == nullptr) return;
  // The record of the polling thread follows the input desktop first, as
  // the layer timer's own record does on every tick.
  (void)desktop->switchToInputDesktop();
  const bool within = desktop->responsibleForInteractiveDesktop();
  if (gWithinInteractiveDesktop.exchange(within) != within) gWithinInteractiveDesktopEvent();
}

void IPersistable::onTimerEvent(void*, const std::uint64_t&) { pollDesktop(); }

void IPersistable::triggerInteractiveDesktopEvent() { gWithinInteractiveDesktopEvent(); }

// ---- the configuration --------------------------------------------------------------

void ObjectCfg::reflectClass(ClassRecipe<ObjectCfg>& recipe)
{
  recipe.property("mUrpName", &ObjectCfg::mUrpName);
  recipe.property("mTypeName", &ObjectCfg::mTypeName);
  recipe.property("mIsUsingAutoLifeCycle", &ObjectCfg::mIsUsingAutoLifeCycle);
  recipe.property("mBehaviour", &ObjectCfg::mBehaviour);
  recipe.property("mPersistence", &ObjectCfg::mPersistence);
  recipe.property("mAutoPublishLocationUrpName", &ObjectCfg::mAutoPublishLocationUrpName);
  recipe.property("mAutoPublishLocationKey", &ObjectCfg::mAutoPublishLocationKey);
  recipe.property("mLifeCycle_mShutDownDelayAfterClientDisconnectMs",
                  &ObjectCfg::mLifeCycle_mShutDownDelayAfterClientDisconnectMs);
  recipe.property("mLifeCycle_mReTryConnectDelay", &ObjectCfg::mLifeCycle_mReTryConnectDelay);
}

void ObjectCfg::leach(const IPersistable& object)
{
  mUrpName = object.getInstanceName();
  const TypeInfo* record = object.getTypeInfo();
  mTypeName = record != nullptr ? record->mXmlName : std::string();
  mIsUsingAutoLifeCycle = object.mAutoLifeCycleEnabled.load();
  mBehaviour = object.getWorkBehaviour();
  mPersistence = object.getPersistence();
  mAutoPublishLocationUrpName = object.getAutoPublishLocation();
  mAutoPublishLocationKey = object.getAutoPublishKey();
  mLifeCycle_mShutDownDelayAfterClientDisconnectMs = object.mAutoLifeCycleDelay.load();
  mLifeCycle_mReTryConnectDelay = object.mSubscribeRetryDelay.load();
}

IPersistable* ObjectCfg::apply(RPC_Server* server, hx::smart_ptr::HoldAlive& hold, hx::ErrorID& error) const
{
  if (mUrpName.empty()) {
    error = hx::sl_UnknownObject;
    return nullptr;
  }
  if (server == nullptr) {
    error = hx::sl_ServerNotFound;
    return nullptr;
  }
  RPC_ServerContext current(SmartPtr<RPC_Server>(server), false);
  const bool isServer = (static_cast<std::uint32_t>(mBehaviour) & IS_SERVER) != 0;
  const std::string path = isServer ? mUrpName : server->getRootRpcServerNetworkAddress() + mUrpName;
  LifeCycleCfg lifeCycle;
  lifeCycle.mShutDownDelayAfterClientDisconnectMs = mLifeCycle_mShutDownDelayAfterClientDisconnectMs;
  lifeCycle.mReTryConnectDelay = mLifeCycle_mReTryConnectDelay;
  const auto [code, object] = server->createRawPtr(hold, path, mTypeName, mBehaviour, mIsUsingAutoLifeCycle, lifeCycle);
  error = code;
  if (object == nullptr) return nullptr;
  auto* persistable = dynamic_cast<IPersistable*>(object);
  if (persistable == nullptr) {
    if (error == hx::NoError) error = hx::sl_WrongType;
    return nullptr;
  }
  persistable->configureCfgPersistence(mPersistence, mAutoPublishLocationUrpName, mAutoPublishLocationKey);
  return persistable;
}

}  // namespace sl
