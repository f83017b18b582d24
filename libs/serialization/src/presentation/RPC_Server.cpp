#include "presentation/RPC_Server.h"

#include "presentation/IExternizable.h"
#include "presentation/IntrospectorRMI.h"
#include "presentation/LocalMessage.h"
#include "presentation/NameResolution.h"
#include "presentation/WeakReferenceData.h"
#include "presentation/ObjectRepository.h"
#include "presentation/RPCServerBios.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "delegate/FunctorBox.h"
#include "delegate/HoldAlive.h"
#include "log/FullLog.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "threading/CountableEvent.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

#include <exception>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

namespace sl {

namespace {

const char* const kRPCServerSource = "libs/serialization/src/presentation/RPC_Server";
const char* const gSignature6 =
    "sl::RPC_Server::RPC_Server(const std::string &, const SmartPtr<sl::TypeRepository> &, bool, bool, bool, "
    "sl::ChannelAttributes)";
const char* const gSignature4 = "sl::RPC_Server::RPC_Server(const std::string &, bool, bool, bool)";

// The connectors a ping reaches: behaviour bits within 2 and 4.
constexpr ConnectorBehaviour cPingFilter = static_cast<ConnectorBehaviour>(6);

using Lock = std::lock_guard<const hx::threading::Lockable>;

ChannelAttributes defaultAttributes(const SmartPtr<hx::threading::ThreadInfo>& thread = {})
{
  return ChannelAttributes{CB_RPC_SERVER, RPC_Server::cChannelName, thread};
}

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The objects a repository holds (its "NULL" entry holds none).
std::size_t objectCount(const ObjectRepository& repository)
{
  hx::threading::ReadHold hold(repository);
  std::size_t count = 0;
  for (auto it = repository.begin(); it != repository.end(); ++it)
    if (it->second != nullptr) ++count;
  return count;
}

// The servers that a layer-timer call may still reach. A kill of a
// server's timer that the timer thread does not confirm in time (the timer
// thread is inside this very server's tick, or held up longer than the kill
// waits) leaves a call under way or about to begin after the kill returned.
// The server leaves this set before its shut-down goes on; a call finds its
// server here and holds it to the call's end, or finds it gone and does
// nothing.
struct TimerTargets {
  std::mutex lock;
  std::set<const RPC_Server*> live;
};

TimerTargets& timerTargets()
{
  // Never destroyed: the timer thread may still tick while statics end.
  static TimerTargets* const targets = new TimerTargets();
  return *targets;
}

template <class F>
SmartPtr<hx::delegate::Foo_w_ArgsBase> callOf(F&& fn, const SmartPtr<hx::threading::CountableEvent>& event = {})
{
  return SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      new hx::delegate::FunctorBox<std::decay_t<F>>(std::forward<F>(fn), nullptr, event));
}

}  // namespace

const std::string RPC_Server::cChannelName = "RPC_Server";
const std::string RPC_Server::cEmpty;

// ---- holder --------------------------------------------------------------------

RPC_Server::Holder::Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRoot,
                           bool sendPings, const ChannelAttributes& attributes)
    : mServer(Create(name, isRoot, sendPings, false, types, attributes))
{
}

RPC_Server::Holder::Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRoot,
                           bool sendPings, const SmartPtr<hx::threading::ThreadInfo>& workThread)
    : mServer(Create(name, isRoot, sendPings, false, types, defaultAttributes(workThread)))
{
}

RPC_Server::Holder::Holder(const std::string& name, bool isRoot, bool sendPings)
    : mServer(Create(name, isRoot, sendPings, false, SmartPtr<TypeRepository>(), defaultAttributes()))
{
}

RPC_Server::Holder::~Holder() { RPC_Server::Destroy(mServer); }

void RPC_Server::Holder::Destroy()
{
  RPC_Server::Destroy(mServer);
  mServer = nullptr;
}

std::string RPC_Server::Holder::getDefaultName() { return NameResolution::getHostName(); }

// ---- access --------------------------------------------------------------------

RPC_Server::AccessRpcServerContext::AccessRpcServerContext(const SmartPtr<RPC_Server>& server)
{
  if (!server) return;
  std::lock_guard<std::mutex> hold(server->mAccessLock);
  if (!server->mAccessEvent) return;
  mServer = server;
  mEvent = server->mAccessEvent;
  mEvent->IncrementTicks();
}

RPC_Server::AccessRpcServerContext::~AccessRpcServerContext()
{
  if (mEvent) mEvent->DecrementTicks();
}

SmartPtr<hx::threading::CountableEvent> RPC_Server::accessEvent() const
{
  std::lock_guard<std::mutex> hold(mAccessLock);
  return mAccessEvent;
}

// ---- creation ------------------------------------------------------------------

RPC_Server* RPC_Server::Create(const std::string& name, bool isRoot, bool sendPings, bool noRouteForwarding,
                               const SmartPtr<TypeRepository>& types, ChannelAttributes attributes)
{
  return new RPC_Server(name, types, isRoot, sendPings, noRouteForwarding, std::move(attributes));
}

RPC_Server::RPC_Server(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRoot, bool sendPings,
                       bool noRouteForwarding, ChannelAttributes attributes)
    : SourceSinkConnector(attributes), mWriteEvent(*getWriteEvent()), mTimerId(hx::time::LayerTimer::INVALID_HANDLE),
      mSendPings(sendPings)
{
  mTypeRepository = types;
  construct(name, isRoot, noRouteForwarding, ::MakeMSVCLikeFuncAndLine(gSignature6, 149));
}

RPC_Server::RPC_Server(const std::string& name, bool isRoot, bool sendPings, bool noRouteForwarding)
    : SourceSinkConnector(defaultAttributes()), mWriteEvent(*getWriteEvent()),
      mTimerId(hx::time::LayerTimer::INVALID_HANDLE), mSendPings(sendPings)
{
  construct(name, isRoot, noRouteForwarding, ::MakeMSVCLikeFuncAndLine(gSignature4, 184));
}

void RPC_Server::construct(const std::string& name, bool isRoot, bool noRouteForwarding, const std::string& timerName)
{
  mObjectRepository = new presentation::IntrospectorServer();
  mNameResolution = new NameResolution(isRoot, name, noRouteForwarding);
  mServerBios = new RPCServerBios();
  mLastPingMs = hx::time::time_ms();
  mSelf = this;
  if (!mTypeRepository) mTypeRepository = new TypeRepository();
  {
    RPC_ServerContext current(mSelf, false);
    {
      std::lock_guard<std::mutex> hold(mAccessLock);
      mAccessEvent = new hx::threading::CountableEvent(1);
    }
    assignObject(mNameResolution.get());
    assignObject(mServerBios.get());
    assignObject(mObjectRepository.get());
    mNameResolution->getChannelChangedSignal().connect(this, &RPC_Server::onOnChangedRouteEvent);
    {
      TimerTargets& targets = timerTargets();
      std::lock_guard<std::mutex> hold(targets.lock);
      targets.live.insert(this);
    }
    hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    mTimerId = timer->SetTimer(hx::time::LayerTimer::QUEUE_LAST, 0, &RPC_Server::OnTimerEvent, this,
                               static_cast<int>(hx::time::LayerTimer::getTicksFromPeriodMs(cTickMs)), nullptr,
                               timerName);
  }
}

// ---- ending --------------------------------------------------------------------

void RPC_Server::Destroy(RPC_Server* server)
{
  SmartPtr<hx::threading::CountableEvent> none;
  Destroy(server, none);
}

void RPC_Server::Destroy(RPC_Server* server, SmartPtr<hx::threading::CountableEvent>& done)
{
  if (server == nullptr) return;
  const SmartPtr<hx::threading::ThreadInfo> work = server->getWorkThread();
  hx::threading::ThreadObj* thread = work ? work->GetThreadObj() : nullptr;
  if (thread != nullptr && hx::threading::ThreadObj::currentThreadObj() != thread) {
    SmartPtr<RPC_Server> keep(server);
    if (thread->post(callOf([keep] { asyncDestroy(keep.get()); }, done)).second) return;
    // The work thread takes no more calls: the shut-down would never run
    // there, so it runs here and the waiter learns of it all the same.
    asyncDestroy(server);
    if (done) {
      done->IncrementTicks();
      done->DecrementTicks();
    }
    return;
  }
  asyncDestroy(server);
}

void RPC_Server::asyncDestroy(RPC_Server* server)
{
  if (server == nullptr) return;
  SmartPtr<RPC_Server> keep(server);
  server->ShutDown();
  SmartPtr<RPC_Server> self;
  {
    Lock hold(*server);
    self = std::move(server->mSelf);
  }
}

void RPC_Server::ShutDown()
{
  SmartPtr<hx::threading::CountableEvent> event;
  {
    std::lock_guard<std::mutex> hold(mAccessLock);
    event = mAccessEvent;
    if (!event) return;
    mAccessEvent.reset();
  }
  const std::uint64_t start = hx::time::time_ms();
  while (event->getTicks() != 0) {
    if (hx::time::time_ms() - start >= cDrainLimitMs) {
      hx::FullLog(hx::LogError, kRPCServerSource, 208).stream()
          << event->getTicks() << " outstanding access onto the rpc-server!";
      break;
    }
    sleepMs(1);
  }
  if (hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr()) timer->KillTimer(mTimerId, this);
  {
    // Waits for no call: one under way holds the server itself.
    TimerTargets& targets = timerTargets();
    std::lock_guard<std::mutex> hold(targets.lock);
    targets.live.erase(this);
  }

  std::set<std::string> names;
  {
    SmartPtr<presentation::IntrospectorServer> repository;
    {
      Lock hold(*this);
      repository = mObjectRepository;
    }
    // The repository's lock is never taken under the server lock.
    if (repository) repository->getObjects(names);
  }
  for (const std::string& name : names) removeObject(name);

  const std::uint64_t drainStart = hx::time::time_ms();
  while (true) {
    sleepMs(1);
    SmartPtr<presentation::IntrospectorServer> repository;
    {
      Lock hold(*this);
      repository = mObjectRepository;
    }
    if (!repository || objectCount(*repository) == 0) break;
    sleepMs(1);
    if (hx::time::time_ms() - drainStart >= cDrainLimitMs) {
      hx::FullLog(hx::LogError, kRPCServerSource, 230).stream() << "!mObjectRepository->empty()";
      break;
    }
  }
  disconnectAll();
  for (unsigned i = 0; i < cSettleMs; ++i) sleepMs(1);

  SmartPtr<RPCServerBios> bios;
  SmartPtr<NameResolution> naming;
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock hold(*this);
    bios = std::move(mServerBios);
    naming = std::move(mNameResolution);
    repository = std::move(mObjectRepository);
  }
  // Released outside the lock: their destructors may reach for the server.
  bios.reset();
  naming.reset();
  repository.reset();
}

RPC_Server::~RPC_Server()
{
  ShutDown();
  disconnect_all();
}

// ---- multiplexer ---------------------------------------------------------------

bool RPC_Server::isConnected() const { return static_cast<bool>(accessEvent()); }

void RPC_Server::onAddedConnector(int id)
{
  mAddedSinkConnectorEvent(id);
  mOnChangedRouteEvent(id, channelName(id), CONNECTOR_ADDED);
}

void RPC_Server::onRemovedConnector(int id, const std::string& name)
{
  mRemovedSinkConnectorEvent(id);
  mOnChangedRouteEvent(id, name, CONNECTOR_REMOVED);
}

void RPC_Server::onOnChangedRouteEvent(int id, bool granted)
{
  if (granted) mOnChangedRouteEvent(id, channelName(id), CONNECTOR_GRANTED);
}

// ---- names ---------------------------------------------------------------------

std::string RPC_Server::getNetworkAddress() const
{
  SmartPtr<NameResolution> naming;
  {
    Lock hold(*this);
    naming = mNameResolution;
  }
  return naming ? naming->getNetworkAddress() : std::string();
}

std::string RPC_Server::getName() const
{
  std::string address = getNetworkAddress();
  if (!address.empty()) address.pop_back();
  return address;
}

std::string RPC_Server::getNewObjName() { return NameResolution::getNewObjName("s"); }

bool RPC_Server::isRootServer() const
{
  Lock hold(*this);
  return mNameResolution && mNameResolution->isRootServer();
}

std::string RPC_Server::getRootRpcServerNetworkAddress() const
{
  SmartPtr<NameResolution> naming;
  {
    Lock hold(*this);
    naming = mNameResolution;
  }
  return naming ? naming->getRootRpcServerNetworkAddress() : std::string();
}

std::string RPC_Server::getRootRpcServerName() const
{
  SmartPtr<NameResolution> naming;
  {
    Lock hold(*this);
    naming = mNameResolution;
  }
  return naming ? naming->getRootRpcServerName() : std::string();
}

std::string RPC_Server::retrievePath2NearestRootNode(const std::string& path) const
{
  SmartPtr<NameResolution> naming;
  {
    Lock hold(*this);
    naming = mNameResolution;
  }
  return naming ? naming->retrievePath2NearestRootNode(path) : std::string();
}

// ---- channels ------------------------------------------------------------------

SourceSinkConnector* RPC_Server::channel(int id) const
{
  Lock hold(*this);
  auto it = mConnectors.find(id);
  return it != mConnectors.end() ? it->second.connector : nullptr;
}

std::string RPC_Server::channelName(int id) const
{
  Lock hold(*this);
  auto it = mConnectors.find(id);
  return it != mConnectors.end() ? it->second.name : std::string();
}

int RPC_Server::channelId(const std::string& name) const
{
  Lock hold(*this);
  for (const auto& entry : mConnectors)
    if (entry.second.name == name) return entry.first;
  return -2;
}

int RPC_Server::channelState(int id) const
{
  SmartPtr<NameResolution> naming;
  SourceSinkConnector* connector = nullptr;
  {
    Lock hold(*this);
    auto it = mConnectors.find(id);
    if (it == mConnectors.end() || it->second.connector == nullptr) return 0;
    connector = it->second.connector;
    if (!connector->isConnected()) return 1;
    naming = mNameResolution;
  }
  return naming && naming->isChannelGranted(id) ? 3 : 2;
}

int RPC_Server::channelState(const std::string& name) const { return channelState(channelId(name)); }

bool RPC_Server::isConnected(int id) const
{
  Lock hold(*this);
  return id >= 0 && id < mConnectedMask.width() && mConnectedMask.test(static_cast<unsigned>(id), 0);
}

std::string RPC_Server::resolve(int id) const
{
  SmartPtr<NameResolution> naming;
  {
    Lock hold(*this);
    naming = mNameResolution;
  }
  return naming ? naming->ResolveChannel(id) : std::string();
}

std::string RPC_Server::resolve(const std::string& name) const { return resolve(channelId(name)); }

unsigned int RPC_Server::getPendingBytes(int id, PriorityLevel level) const
{
  Lock hold(*this);
  auto it = mConnectors.find(id);
  return it != mConnectors.end() && it->second.connector != nullptr ? it->second.connector->getPendingBytes(level)
                                                                    : 0;
}

void RPC_Server::logProfile(int id, PriorityLevel level)
{
  Lock hold(*this);
  auto it = mConnectors.find(id);
  if (it != mConnectors.end() && it->second.connector != nullptr) it->second.connector->logProfile(level);
}

// ---- objects -------------------------------------------------------------------

ObjectRepository& RPC_Server::getObjectRepository() { return *mObjectRepository; }

const ObjectRepository& RPC_Server::getObjectRepository() const { return *mObjectRepository; }

bool RPC_Server::equals(const RPC_Server& other) const
{
  if (&other == this) return true;
  // Both locks in one order whichever side asks, so that a.equals(b) and
  // b.equals(a) on two threads cannot wait for each other.
  const RPC_Server* first = this < &other ? this : &other;
  const RPC_Server* second = this < &other ? &other : this;
  Lock one(*first);
  Lock two(*second);
  if (!mObjectRepository || !other.mObjectRepository) return !mObjectRepository && !other.mObjectRepository;
  return mObjectRepository->equals(*other.mObjectRepository);
}

bool RPC_Server::assignObject(IExternizable* object)
{
  if (object == nullptr || !accessEvent()) return false;
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock hold(*this);
    repository = mObjectRepository;
  }
  if (!repository || !repository->assignObject(object)) return false;
  object->onRPC_ServerAdded(SmartPtr<RPC_Server>(this));
  return true;
}

bool RPC_Server::removeObject(const std::string& name)
{
  hx::smart_ptr::HoldAlive hold;
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock lock(*this);
    repository = mObjectRepository;
  }
  if (!repository) return false;
  // Outside the server lock: while a peer browses, the removal changes the
  // object-info tree, which sends, and sending takes the server lock after
  // the repository's.
  IExternizable* removed = repository->removeObject(hold, name);
  if (removed == nullptr) return false;
  removed->onRPC_ServerRemoving();
  return true;
}

bool RPC_Server::removeObject(IExternizable* object)
{
  return removeObject(object != nullptr ? object->getUrpPath() : cNullObjectName);
}

bool RPC_Server::renameObject(IExternizable* object, const std::string& newName)
{
  if (object == nullptr) return false;
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock hold(*this);
    repository = mObjectRepository;
  }
  if (!repository) return false;
  // The object's lock first, then the repository's: the order every
  // object-side operation keeps.
  hx::threading::WriteHold objectLock(*object);
  hx::threading::WriteHold repositoryLock(static_cast<const ObjectRepository&>(*repository));
  const std::string oldPath = object->getUrpPath();
  object->setUrpPathElements(newName);
  const bool renamed = repository->renameObject(oldPath, newName, object);
  if (!renamed) object->setUrpPathElements(oldPath);
  return renamed;
}

bool RPC_Server::hasObject(const std::string& name) const
{
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock hold(*this);
    repository = mObjectRepository;
  }
  if (!repository) return false;
  hx::threading::ReadHold lock(static_cast<const ObjectRepository&>(*repository));
  return repository->find(name) != repository->end();
}

IExternizable* RPC_Server::getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, const std::string& name) const
{
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock lock(*this);
    repository = mObjectRepository;
  }
  return repository ? repository->getIExternizableInstance(hold, name) : nullptr;
}

std::string RPC_Server::getXmlTypeOfObject(const std::string& name) const
{
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock lock(*this);
    repository = mObjectRepository;
  }
  return repository ? repository->getXmlTypeOfObject(name) : std::string("unknown object");
}

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createRawPtr(hx::smart_ptr::HoldAlive& hold,
                                                                const std::string& name, const std::string& typeName,
                                                                BehaviourTraitsConstants traits, bool createFlag,
                                                                const LifeCycleCfg& lifeCycle)
{
  if (name.empty()) return {hx::sl_CannotResolveRoute, nullptr};
  if (traits == IS_UNKNOWN) return {hx::sl_WrongBehaviour, nullptr};
  const TypeInfo* type = mTypeRepository ? mTypeRepository->GetType(typeName, traits) : nullptr;
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock lock(*this);
    repository = mObjectRepository;
  }
  if (!repository) return {hx::sl_ServerNotFound, nullptr};
  hx::ErrorID error = hx::NoError;
  IExternizable* object =
      repository->createIExternizableInstance(hold, name, type, traits, createFlag, lifeCycle, error);
  if (object == nullptr) return {error, nullptr};
  if ((static_cast<std::uint32_t>(object->getBehaviourTraits()) & static_cast<std::uint32_t>(traits)) == 0)
    error = hx::sl_WrongBehaviour;
  const TypeInfo* record = object->getTypeInfo();
  if (record == nullptr || !record->isBaseOf(typeName)) error = hx::sl_WrongType;
  if (!object->mRpcServer) object->onRPC_ServerAdded(SmartPtr<RPC_Server>(this));
  return {error, object};
}

SmartPtr<IExternizable> RPC_Server::EvualuateCreateRawResult(hx::ErrorID* error,
                                                             const std::pair<hx::ErrorID, IExternizable*>& result)
{
  if (error != nullptr) *error = result.first;
  switch (result.first) {
  case hx::NoError:
  case hx::sl_WrongState:
  case hx::sl_InsufficientRights:
  case hx::sl_ServerNotFound:
    return SmartPtr<IExternizable>(result.second);
  default:
    return SmartPtr<IExternizable>();
  }
}

SmartPtr<IExternizable> RPC_Server::Create(hx::ErrorID* error, const std::string& name, const std::string& typeName,
                                           BehaviourTraitsConstants traits, const LifeCycleCfg& lifeCycle)
{
  hx::smart_ptr::HoldAlive hold;
  return EvualuateCreateRawResult(error, createRawPtr(hold, name, typeName, traits, true, lifeCycle));
}

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createRawPtr(
    hx::smart_ptr::HoldAlive& hold, const SmartPtr<presentation::WeakReferenceData>& reference,
    const LifeCycleCfg& lifeCycle)
{
  if (!reference) return {hx::sl_ValueMissing, nullptr};
  SmartPtr<NameResolution> naming;
  {
    Lock lock(*this);
    naming = mNameResolution;
  }
  if (!naming) return {hx::sl_ServerNotFound, nullptr};
  BehaviourTraitsConstants traits = IS_UNKNOWN;
  const std::string name = naming->ResolveWeakReference(&traits, reference);
  return createRawPtr(hold, name, reference->mType, traits, true, lifeCycle);
}

SmartPtr<IExternizable> RPC_Server::Create(hx::ErrorID* error, const SmartPtr<presentation::WeakReferenceData>& reference,
                                           const LifeCycleCfg& lifeCycle)
{
  hx::smart_ptr::HoldAlive hold;
  return EvualuateCreateRawResult(error, createRawPtr(hold, reference, lifeCycle));
}

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createAndSubscribeRawPtr(
    hx::smart_ptr::HoldAlive& hold, const SmartPtr<presentation::WeakReferenceData>& reference,
    const LifeCycleCfg& lifeCycle)
{
  std::pair<hx::ErrorID, IExternizable*> made = createRawPtr(hold, reference, lifeCycle);
  if (made.first == hx::NoError && made.second != nullptr) made.first = made.second->subscribe(LifeCycleCfg());
  return made;
}

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createAndSubscribeRawPtr(
    const SmartPtr<presentation::WeakReferenceData>& reference, const LifeCycleCfg& lifeCycle)
{
  hx::smart_ptr::HoldAlive hold;
  return createAndSubscribeRawPtr(hold, reference, lifeCycle);
}

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createAndSubscribeRawPtr(hx::smart_ptr::HoldAlive& hold,
                                                                            const std::string& name,
                                                                            const std::string& typeName,
                                                                            BehaviourTraitsConstants traits,
                                                                            bool createFlag,
                                                                            const LifeCycleCfg& lifeCycle)
{
  std::pair<hx::ErrorID, IExternizable*> made = createRawPtr(hold, name, typeName, traits, createFlag, lifeCycle);
  if (made.first == hx::NoError && made.second != nullptr &&
      made.second->getSubscribtionState() == IExternizable::UNSUBSCRIBED)
    made.first = made.second->subscribe(LifeCycleCfg());
  return made;
}

SmartPtr<IExternizable> RPC_Server::CreateAndSubscribe(hx::ErrorID* error, const std::string& name,
                                                       const std::string& typeName, BehaviourTraitsConstants traits,
                                                       const LifeCycleCfg& lifeCycle)
{
  hx::smart_ptr::HoldAlive hold;
  return EvualuateCreateRawResult(error, createAndSubscribeRawPtr(hold, name, typeName, traits, true, lifeCycle));
}

SmartPtr<IExternizable> RPC_Server::CreateAndSubscribe(hx::ErrorID* error,
                                                       const SmartPtr<presentation::WeakReferenceData>& reference,
                                                       const LifeCycleCfg& lifeCycle)
{
  hx::smart_ptr::HoldAlive hold;
  return EvualuateCreateRawResult(error, createAndSubscribeRawPtr(hold, reference, lifeCycle));
}

bool RPC_Server::hasObject(const SmartPtr<presentation::WeakReferenceData>& reference) const
{
  SmartPtr<NameResolution> naming;
  {
    Lock lock(*this);
    naming = mNameResolution;
  }
  return naming && hasObject(naming->ResolveWeakReference(nullptr, reference));
}

IExternizable* RPC_Server::getIExternizableInstance(hx::smart_ptr::HoldAlive& hold,
                                                    const SmartPtr<presentation::WeakReferenceData>& reference) const
{
  SmartPtr<NameResolution> naming;
  {
    Lock lock(*this);
    naming = mNameResolution;
  }
  return naming ? getIExternizableInstance(hold, naming->ResolveWeakReference(nullptr, reference)) : nullptr;
}

int RPC_Server::subscribe(const IExternizable* object, const LifeCycleCfg& lifeCycle)
{
  SmartPtr<NameResolution> naming;
  {
    Lock lock(*this);
    naming = mNameResolution;
  }
  return naming ? naming->subscribe(object, lifeCycle) : -2;
}

IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& hold, const std::string& name)
{
  const SmartPtr<RPC_Server> server = SerializationContext::GetSerializationContext().GetCurrentRPC_Server();
  if (!server || name == cNullObjectName) return nullptr;
  const IExternizable* current = SerializationContext::GetCurrentObject();
  const std::string location = current != nullptr ? current->getUrpLocation() : std::string();
  return server->getIExternizableInstance(hold, AddressLabel::MergePath(location, name));
}

// ---- sending -------------------------------------------------------------------

RPC_Server::CreateAndSendMessageContext::CreateAndSendMessageContext(const AddressLabel* label,
                                                                     const SmartPtr<RPC_Server>& server)
    : mMessage(nullptr), mAccess(server), mLabel(label)
{
  mMessage = SerializationContext::GetSerializationContext().PushSerializingMessage(label);
  if (mAccess.granted()) mSlot = mAccess.server()->onBeginSerialization();
}

RPC_Server::CreateAndSendMessageContext::~CreateAndSendMessageContext()
{
  if (mAccess.granted()) {
    SmartPtr<SerialScatterGather>* out =
        mLabel != nullptr ? &const_cast<AddressLabel*>(mLabel)->mPackage : nullptr;
    mAccess.server()->onEndSerialization(out, mSlot, mLabel, mMessage);
  }
  SerializationContext::GetSerializationContext().PopSerializingMessage();
}

Message* RPC_Server::CreateAndSendMessageContext::message() const { return mMessage; }

std::uint32_t RPC_Server::onBeginSerialization()
{
  std::lock_guard<hx::threading::CreateLockableType<std::map<pthread_t, SerializeReorderer>>> hold(
      mSerializeReorderers);
  SerializeReorderer& reorderer = mSerializeReorderers[pthread_self()];
  reorderer.mEntries.emplace_back();
  return static_cast<std::uint32_t>(reorderer.mEntries.size() - 1);
}

void RPC_Server::onEndSerialization(SmartPtr<SerialScatterGather>* out, std::uint32_t slot, const AddressLabel* label,
                                    Message* message)
{
  if (!accessEvent()) return;
  SerializeReorderer* reorderer = nullptr;
  {
    std::lock_guard<hx::threading::CreateLockableType<std::map<pthread_t, SerializeReorderer>>> hold(
        mSerializeReorderers);
    auto it = mSerializeReorderers.find(pthread_self());
    if (it == mSerializeReorderers.end()) return;
    reorderer = &it->second;
  }
  if (slot >= reorderer->mEntries.size()) return;
  auto& entry = reorderer->mEntries[slot];
  if (label != nullptr && message != nullptr) {
    entry.first = *label;
    entry.second = message->GetBinaryPackage();
    if (entry.second) {
      entry.second->mChannelId = getId();
      entry.second->mTimeStamp = hx::time::time_ms();
      entry.second->SetStackProperties(label->mTransportProperties);
    }
    message->Clear();
    if (out != nullptr) *out = entry.second;
  } else {
    entry.second.reset();
  }
  if (slot != 0) return;
  std::deque<std::pair<AddressLabel, SmartPtr<SerialScatterGather>>> taken;
  {
    std::lock_guard<hx::threading::CreateLockableType<std::map<pthread_t, SerializeReorderer>>> hold(
        mSerializeReorderers);
    taken.swap(reorderer->mEntries);
  }
  for (auto& sent : taken) {
    if (!sent.second || sent.second->mXml.size() + sent.second->mBinary.size() == 0) continue;
    mWriteEvent(sent.first, sent.second, gEmptyEvent);
  }
}

// ---- receiving -----------------------------------------------------------------

void RPC_Server::onWriteEvent(SmartPtr<SerialScatterGather>& message) { dispatch(message, 0); }

void RPC_Server::dispatch(SmartPtr<SerialScatterGather>& package, unsigned first)
{
  if (!package) return;
  std::string object;
  std::string method;
  // A method that throws ends this message, not the work thread; the
  // scopes opened for it are closed by then.
  try {
    dispatchCommands(package, first, object, method);
  } catch (const std::exception& e) {
    HX_LOG(hx::LogError) << "call of " << object << "::" << method << " threw: " << e.what();
  } catch (...) {
    HX_LOG(hx::LogError) << "call of " << object << "::" << method << " threw an unknown exception";
  }
}

void RPC_Server::dispatchCommands(SmartPtr<SerialScatterGather>& package, unsigned first, std::string& object,
                                  std::string& method)
{
  hx::smart_ptr::HoldAlive alive(this);
  if (alive.get() == nullptr) return;
  const SmartPtr<RPC_Server> self(this);
  AccessRpcServerContext access(self);
  if (!access.granted()) return;
  SmartPtr<NameResolution> naming;
  {
    Lock hold(*this);
    naming = mNameResolution;
  }
  if (!naming) return;
  const std::string address = naming->getNetworkAddress();
  RPC_ServerContext current(self, false);
  SerializationContext& context = SerializationContext::GetSerializationContext();
  context.PushChannel(package->mChannelId);
  struct PopChannel {
    SerializationContext& context;
    ~PopChannel() { context.PopChannel(); }
  } popChannel{context};
  DeserializingMessageContext reading(package, mTypeRepository);
  XmlMessage* message = reading.message();
  unsigned index = 0;
  while (message->HasUnparsedCommands()) {
    Message::ReadCommand command(message);
    message->StartReadCommand(&command);
    const unsigned position = index++;
    // Commands before `first` ran in an earlier pass of this message.
    if (position < first || !command.mIsValid) continue;
    object = command.mObjectReference;
    method = command.mMethodName;
    const std::string relative = AddressLabel::CutPrefixPathSegment(address, object);
    if (command.mIsStatic) {
      invokeStatic(*message, object, relative, method);
      continue;
    }
    hx::smart_ptr::HoldAlive hold;
    IExternizable* target = getIExternizableInstance(hold, relative);
    if (target == nullptr) target = getIExternizableInstance(hold, AddressLabel::CutPrefixPathSegment(object));
    if (target == nullptr) {
      if (method != RPCServerBios::cPingMethodName) naming->HandleMissingObject(relative, method);
      continue;
    }
    if (method == RPCServerBios::cPingMethodName) continue;
    const IExternizable::InvokeResult result = target->localInvoke(method, *message);
    if (result.first == hx::NoError) continue;
    if (result.first == hx::hx_AsyncExec && result.second != nullptr) {
      // The rest of the message, from this command on, runs on the object's
      // thread; each command runs once, in document order.
      SmartPtr<SerialScatterGather> copy = package;
      if (!result.second->post(callOf([self, copy, position] {
            SmartPtr<SerialScatterGather> again = copy;
            self->dispatch(again, position);
          }))
               .second)
        HX_LOG(hx::LogError) << "the thread of " << object << " takes no calls; dropped " << method;
      return;
    }
    naming->HandleMethodInvokeError(relative, method, result.first);
  }
}

void RPC_Server::invokeStatic(Message& message, const std::string& reference, const std::string& relative,
                              const std::string& method)
{
  const TypeInfo* type = mTypeRepository ? mTypeRepository->GetType(relative) : nullptr;
  if (type == nullptr && mTypeRepository) {
    std::string location;
    std::string name;
    AddressLabel::SplitPath(location, name, reference);
    type = mTypeRepository->GetType(name);
  }
  const MethodInfo* info = type != nullptr && type->HasMethod(method) ? type->GetMethod(method) : nullptr;
  // Only a method whose signature is static may run without an object.
  if (info != nullptr && info->mSignature != nullptr && info->mSignature->mIsStatic) {
    info->Invoke(nullptr, message);
    return;
  }
  if (hx::FullLog::isLevelEnabled(hx::LogError))
    hx::FullLog(hx::LogError, kRPCServerSource, 659).stream() << "could not find entry point for: " << reference << "::" << method;
  SmartPtr<NameResolution> naming;
  {
    Lock hold(*this);
    naming = mNameResolution;
  }
  if (naming) naming->HandleMissingType(reference, method);
}

// ---- timers --------------------------------------------------------------------

void RPC_Server::subscribeTimer(std::uint64_t dueMs, IExternizable* object, const SmartPtr<LocalMessage>& message)
{
  Lock hold(*this);
  // upper_bound keeps messages of one due time in their order of scheduling.
  auto position = mTimers.insert(mTimers.upper_bound(dueMs), {dueMs, {object, message}});
  mTimersByObject.emplace(object, position);
}

void RPC_Server::releaseTimers(const IExternizable* object)
{
  Lock hold(*this);
  auto range = mTimersByObject.equal_range(object);
  for (auto it = range.first; it != range.second; ++it) mTimers.erase(it->second);
  mTimersByObject.erase(range.first, range.second);
}

std::size_t RPC_Server::pendingTimers() const
{
  Lock hold(*this);
  return mTimers.size();
}

void RPC_Server::OnTimerEvent(void* context, const std::uint64_t&)
{
  auto* server = static_cast<RPC_Server*>(context);
  // Held for the whole tick: a server let go meanwhile (by a message the
  // tick delivers, say) ends when the tick is done, not inside it.
  hx::smart_ptr::HoldAlive hold;
  {
    TimerTargets& targets = timerTargets();
    std::lock_guard<std::mutex> guard(targets.lock);
    if (targets.live.count(server) == 0) return;
    hold.set(server);
  }
  if (hold.get() != nullptr) server->handleTimerEvent();
}

void RPC_Server::handleTimerEvent()
{
  const std::uint64_t now = hx::time::time_ms();
  if (mSendPings && now >= mLastPingMs + cPingPeriodMs) {
    SmartPtr<RPCServerBios> bios;
    {
      Lock hold(*this);
      bios = mServerBios;
    }
    if (bios) {
      AddressLabel label(-1);
      label.filterChannels(cPingFilter);
      bios->remoteInvoke(label, &RPCServerBios::Ping);
    }
    mLastPingMs = now;
  }
  bool more = true;
  while (more) {
    hx::smart_ptr::HoldAlive hold;
    IExternizable* object = nullptr;
    SmartPtr<LocalMessage> message;
    {
      Lock lock(*this);
      if (mTimers.empty() || mTimers.begin()->first > now) return;
      auto due = mTimers.begin();
      object = due->second.first;
      message = due->second.second;
      auto range = mTimersByObject.equal_range(object);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second == due) {
          mTimersByObject.erase(it);
          break;
        }
      }
      mTimers.erase(due);
      hold.set(object);
      if (hold.get() != nullptr && object->isShutDown())
        hx::FullLog(hx::LogError, kRPCServerSource, 1171).stream() << "Object is already shutting down ... ";
      more = !mTimers.empty();
    }
    // An object whose destruction runs elsewhere cannot be held: its
    // message is dropped rather than delivered into it.
    if (hold.get() == nullptr) continue;
    SmartPtr<RPC_Server> server;
    {
      hx::threading::ReadHold objectLock(*object);
      server = object->mRpcServer;
    }
    if (server) object->onPrivateLocalMessageEvent(message);
  }
}

// ---- dump ----------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const RPC_Server& server)
{
  SmartPtr<presentation::IntrospectorServer> repository;
  {
    Lock hold(server);
    const std::ios::fmtflags flags = os.flags();
    std::uint32_t low = 0;
    for (int bit = 0; bit < 32 && bit < server.mConnectedMask.width(); ++bit)
      if (server.mConnectedMask.test(static_cast<unsigned>(bit), 0)) low |= 1u << bit;
    os << "dump RPCServer, own id: " << std::dec << server.getId() << ", on transport layer connected to: 0x"
       << std::hex << low << '\n';
    os.flags(flags);
    repository = server.mObjectRepository;
  }
  if (repository) {
    hx::FullLog::incTab(1.0f);
    {
      hx::threading::ReadHold lock(static_cast<const ObjectRepository&>(*repository));
      os << static_cast<const ObjectRepository&>(*repository);
    }
    hx::FullLog::incTab(-1.0f);
  }
  return os;
}

}  // namespace sl
