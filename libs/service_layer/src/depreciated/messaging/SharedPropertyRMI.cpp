#include "depreciated/messaging/SharedPropertyRMI.h"
#include "presentation/CallingChannel.h"

#include "depreciated/messaging/SharedPropertyClientProxy.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "threading/InteractiveDesktopLCI.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"

#include <pthread.h>

namespace service::messaging {

using hx::threading::ReadHold;
using hx::threading::WriteHold;

namespace {

bool hasBit(const sl::IExternizable& object, unsigned bits)
{
  return (static_cast<unsigned>(object.getWorkBehaviour()) & bits) != 0;
}


// Every subscriber but `channel`.
sl::AddressLabel allBut(int channel)
{
  sl::AddressLabel label;
  label.ExcludeChannel(channel);
  return label;
}

void logUnregistered(std::uint32_t id)
{
  HX_LOG(hx::LogError) << "received an unregistered  transactionId: " << id;
}

// The constants of the type record are published as static properties.
unsigned gSyncPeriodConstant = SharedPropertyRMI::cDefaultSyncPeriodMs;
bool gStayingAliveConstant = SharedPropertyRMI::cDefaultStayingAliveAfterDisconnect;

}  // namespace

hx::delegate::signal4<const sl::RPC_Server*, SharedPropertyRMI*, int, hx::ErrorID> SharedPropertyRMI::gSusbcribtionChanged;

SharedPropertyRMI::SharedPropertyRMI() = default;

SharedPropertyRMI::SharedPropertyRMI(const std::string& name, bool stayAlive)
    : RecordingStreamSourceBase(name), mStayingAlive(stayAlive)
{
}

SharedPropertyRMI::~SharedPropertyRMI() = default;

void SharedPropertyRMI::reflectClass(sl::ClassRecipe<SharedPropertyRMI>& recipe)
{
  recipe.behaviour(sl::IS_INTERFACE);
  recipe.method("configureLifeTimeRequest", sl::METHOD_REQUEST, &SharedPropertyRMI::configureLifeTimeRequest);
  recipe.method("onConfigureLifeTimeEvent", sl::METHOD_EVENT, &SharedPropertyRMI::onConfigureLifeTimeEvent);
  recipe.method("SetSlotsRequest", sl::METHOD_REQUEST, &SharedPropertyRMI::SetSlotsRequest);
  recipe.method("OnSetSlotsEvent", sl::METHOD_EVENT, &SharedPropertyRMI::OnSetSlotsEvent);
  recipe.method("OnSetSlotResponse", sl::METHOD_RESPONSE, &SharedPropertyRMI::OnSetSlotResponse);
  recipe.method("ClearRequest", sl::METHOD_REQUEST, &SharedPropertyRMI::ClearRequest);
  recipe.method("OnClearEvent", sl::METHOD_EVENT, &SharedPropertyRMI::OnClearEvent);
  recipe.method("saveRequest", sl::METHOD_REQUEST, &SharedPropertyRMI::saveRequest);
  recipe.method("loadRequest", sl::METHOD_REQUEST, &SharedPropertyRMI::loadRequest);
  recipe.method("removeRequest", sl::METHOD_REQUEST, &SharedPropertyRMI::removeRequest);
  recipe.method("onIoResponse", sl::METHOD_RESPONSE, &SharedPropertyRMI::onIoResponse);
  registerRecordingStreamSource(recipe);
  recipe.property("mSlots", &SharedPropertyRMI::mSlots);
  recipe.staticProperty("cDefaultSyncPeriodMs", &gSyncPeriodConstant);
  recipe.staticProperty("cDefaultStayingAliveAfterDisconnect", &gStayingAliveConstant);
  recipe.enumProperty("0", "USER");
  recipe.enumProperty("1", "GLOBAL");
  recipe.enumProperty("2", "SHARED");
}

// ---- subscribing -------------------------------------------------------------------

hx::ErrorID SharedPropertyRMI::subscribe(int channel, const sl::LifeCycleCfg& settings)
{
  const hx::ErrorID result = RecordingStreamSourceBase::subscribe(channel, settings);
  afterSubscribe(result);
  return result;
}

void SharedPropertyRMI::afterSubscribe(hx::ErrorID)
{
  if (!hasBit(*this, sl::IS_CLIENT) || isStayingAliveAfterDisconnect()) return;
  remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::configureLifeTimeRequest, false);
}

void SharedPropertyRMI::onSubscriberDisconnected(int channel, hx::ErrorID error)
{
  RecordingStreamSourceBase::onSubscriberDisconnected(channel, error);
  bool ownerLeft = false;
  {
    ReadHold hold(*this);
    ownerLeft = !mStayingAlive && channel == mOwnerChannel;
  }
  if (!ownerLeft || !hasBit(*this, sl::IS_PROXY | sl::IS_SERVER)) return;
  SmartPtr<sl::RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  gSusbcribtionChanged(server.get(), this, channel, error);
  disconnectSubscribers();
}

SmartPtr<sl::ObjectCfg> SharedPropertyRMI::getConfiguration() const
{
  return SmartPtr<sl::ObjectCfg>(new PersistedSharedProperty(*this));
}

hx::ErrorID SharedPropertyRMI::publishWeakReference()
{
  hx::threading::InteractiveDesktopLCI* desktop = hx::threading::InteractiveDesktopLCI::gGetSingletonFoo != nullptr
                                                      ? hx::threading::InteractiveDesktopLCI::gGetSingletonFoo(pthread_self())
                                                      : nullptr;
  if (desktop == nullptr || !desktop->responsibleForInteractiveDesktop() || getRootServerAddress().empty())
    return hx::sl_WrongState;
  ReadHold hold(*this);
  if (!mRpcServer) return hx::sl_ServerNotFound;
  return hx::NoError;
}

// ---- slots ---------------------------------------------------------------------------

bool SharedPropertyRMI::hasSlot(const std::string& name) const
{
  ReadHold hold(*this);
  return mSlots.count(name) != 0;
}

DataFormat::DataFormatTypes SharedPropertyRMI::getSlotContentType(const std::string& name) const
{
  ReadHold hold(*this);
  const auto found = mSlots.find(name);
  return found == mSlots.end() ? DataFormat::EMPTY : found->second.first;
}

DataFormat::DataFormatTypes SharedPropertyRMI::getSlot(const std::string& name, hx::mem::MemoryAtomList& text,
                                                       hx::mem::MemoryAtomList& binary) const
{
  ReadHold hold(*this);
  const auto found = mSlots.find(name);
  if (found == mSlots.end()) return DataFormat::EMPTY;
  text = found->second.second.first;
  binary = found->second.second.second;
  return found->second.first;
}

bool SharedPropertyRMI::getSlot(const std::string& name, sl::ISerializable* value)
{
  hx::mem::MemoryAtomList text;
  hx::mem::MemoryAtomList binary;
  if (value == nullptr || getSlot(name, text, binary) != DataFormat::URP_XML) return false;
  sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
  sl::XmlMessage* message = context.PushDeserializingMessage(text, binary, SmartPtr<sl::TypeRepository>());
  sl::ISerializable* read = value->rawDeserialize(*message);
  context.PopDeserializingMessage();
  return read != nullptr;
}

std::string SharedPropertyRMI::getSlotAsString(const std::string& name) const
{
  hx::mem::MemoryAtomList text;
  hx::mem::MemoryAtomList binary;
  getSlot(name, text, binary);
  std::string bytes;
  text.peek(bytes);
  return bytes;
}

sl::ISerializable* SharedPropertyRMI::getSlotAsURP(const std::string& name) const
{
  return getSlotAsURP(name, std::string(), sl::IS_DATA, false);
}

sl::ISerializable* SharedPropertyRMI::getSlotAsURP(const std::string& name, const std::string& typeName,
                                                   sl::BehaviourTraitsConstants behaviour, bool flag) const
{
  SmartPtr<sl::RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  hx::mem::MemoryAtomList text;
  hx::mem::MemoryAtomList binary;
  if (!server || getSlot(name, text, binary) != DataFormat::URP_XML) return nullptr;
  sl::RPC_ServerContext current(server, false);
  sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
  sl::XmlMessage* message = context.PushDeserializingMessage(text, binary, SmartPtr<sl::TypeRepository>());
  struct Pop {
    sl::SerializationContext& context;
    ~Pop() { context.PopDeserializingMessage(); }
  } pop{context};
  const std::string stored = message->ReadTypeName();
  const std::string type = typeName.empty() ? stored : typeName;
  sl::ISerializable* made = nullptr;
  if (server->getTypeRepository())
    made = server->getTypeRepository()->Create(type, behaviour, std::string(), flag, sl::LifeCycleCfg());
  if (made == nullptr) {
    HX_LOG(hx::LogError) << "cannot deserialize SharedProperty slot '" << name << "' into unknown type '" << stored
                         << "'";
    return nullptr;
  }
  sl::ISerializable* read = made->rawDeserialize(*message);
  if (read != made) delete made;
  return read;
}

SlotMap SharedPropertyRMI::getSlots() const
{
  ReadHold hold(*this);
  return mSlots;
}

SlotParts SharedPropertyRMI::serializeValue(const sl::ISerializable* value) const
{
  SlotParts parts;
  sl::SerializingMessageContext scope;
  if (value != nullptr) value->serialize(*scope.message());
  const SmartPtr<sl::SerialScatterGather> package = scope.message()->GetBinaryPackage();
  if (package) {
    parts.first = package->mXml;
    parts.second = package->mBinary;
  }
  return parts;
}

void SharedPropertyRMI::setSlot(const std::string& name, const sl::ISerializable* value)
{
  setSlot(name, DataFormat::URP_XML, value);
}

void SharedPropertyRMI::setSlot(const std::string& name, DataFormat::DataFormatTypes format,
                                const sl::ISerializable* value)
{
  setSlotBase(name, format, serializeValue(value));
}

void SharedPropertyRMI::setSlot(const std::string& name, const std::string& text)
{
  SlotParts parts;
  parts.first.push_back(text.data(), static_cast<unsigned>(text.size()));
  const char zero = 0;
  parts.first.push_back(&zero, 1);
  setSlotBase(name, DataFormat::STRING, parts);
}

void SharedPropertyRMI::removeSlot(const std::string& name) { setSlotBase(name, DataFormat::EMPTY, SlotParts()); }

void SharedPropertyRMI::insertSlots(const SlotMap& changes)
{
  WriteHold hold(*this);
  for (const auto& [name, content] : changes) {
    if (content.first == DataFormat::EMPTY) {
      mSlots.erase(name);
    } else {
      mSlots[name] = content;
    }
  }
}

unsigned SharedPropertyRMI::clearSlots()
{
  WriteHold hold(*this);
  const auto count = static_cast<unsigned>(mSlots.size());
  mSlots.clear();
  return count;
}

void SharedPropertyRMI::setSlotsLocal(const SlotMap& changes)
{
  WriteHold hold(*this);
  if (!hasBit(*this, sl::IS_SERVER)) return;
  insertSlots(changes);
  remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, changes);
}

void SharedPropertyRMI::stayAliveAfterDisconnect(bool stayAlive)
{
  WriteHold hold(*this);
  mStayingAlive = stayAlive;
  mOwnerChannel = stayAlive ? -2 : sl::callingChannel();
}

// ---- reflected calls -------------------------------------------------------------------

void SharedPropertyRMI::lifeTime(bool stayAlive)
{
  if (stayAlive != isStayingAliveAfterDisconnect()) {
    const int channel = sl::callingChannel();
    remoteInvoke(allBut(channel), &SharedPropertyRMI::configureLifeTimeRequest, stayAlive);
    remoteInvoke(allBut(channel), &SharedPropertyRMI::onConfigureLifeTimeEvent, stayAlive);
  }
  stayAliveAfterDisconnect(stayAlive);
}

void SharedPropertyRMI::configureLifeTimeRequest(bool stayAlive) { lifeTime(stayAlive); }

void SharedPropertyRMI::onConfigureLifeTimeEvent(bool stayAlive) { lifeTime(stayAlive); }

void SharedPropertyRMI::recordAndForward(std::uint32_t callerId, const SlotMap& changes)
{
  const int channel = sl::callingChannel();
  std::uint32_t id = 0;
  {
    WriteHold hold(*this);
    id = sl::AddressLabel::CreateTransactionId();
    mPendingRequests[id] = SmartPtr<RequestInfo>(new RequestInfo(channel, callerId, changes, hx::time::time_ms()));
  }
  remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::SetSlotsRequest, id, changes);
}

void SharedPropertyRMI::SetSlotsRequest(unsigned int transactionId, const SlotMap& changes)
{
  if (hasBit(*this, sl::IS_PROXY | sl::IS_CLIENT)) {
    recordAndForward(transactionId, changes);
  } else if (hasBit(*this, sl::IS_SERVER)) {
    const int channel = sl::callingChannel();
    insertSlots(changes);
    remoteInvoke(allBut(channel), &SharedPropertyRMI::OnSetSlotsEvent, changes);
    if (channel >= 0)
      remoteInvoke(sl::AddressLabel(channel), &SharedPropertyRMI::OnSetSlotResponse, transactionId, hx::NoError);
  }
}

void SharedPropertyRMI::OnSetSlotsEvent(const SlotMap& changes)
{
  insertSlots(changes);
  if (hasBit(*this, sl::IS_PROXY))
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, changes);
}

void SharedPropertyRMI::OnSetSlotResponse(unsigned int transactionId, hx::ErrorID result)
{
  SmartPtr<RequestInfo> entry;
  {
    WriteHold hold(*this);
    const auto found = mPendingRequests.find(transactionId);
    if (found != mPendingRequests.end()) {
      entry = found->second;
      mPendingRequests.erase(found);
      insertSlots(entry->mChanges);
    } else if (transactionId != cNoTransaction) {
      logUnregistered(transactionId);
    }
  }
  if (!entry || !hasBit(*this, sl::IS_PROXY)) return;
  if (result == hx::NoError) remoteInvoke(allBut(entry->mChannel), &SharedPropertyRMI::OnSetSlotsEvent, entry->mChanges);
  if (entry->mChannel >= 0)
    remoteInvoke(sl::AddressLabel(entry->mChannel), &SharedPropertyRMI::OnSetSlotResponse, entry->mTransactionId,
                 result);
}

void SharedPropertyRMI::ClearRequest()
{
  if (hasBit(*this, sl::IS_PROXY)) {
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::ClearRequest);
  } else if (hasBit(*this, sl::IS_SERVER)) {
    if (clearSlots() != 0) remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnClearEvent);
  }
}

void SharedPropertyRMI::OnClearEvent()
{
  clearSlots();
  if (hasBit(*this, sl::IS_PROXY))
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnClearEvent);
}

namespace {
// What a proxy or client does with a persistence request: it records the
// caller and sends the request on under an id of its own, while holding the
// lock, so that the answer cannot overtake the record.
template <class M, class... A>
void forwardPersistence(SharedPropertyRMI& self, std::map<std::uint32_t, SmartPtr<SharedPropertyRMI::RequestInfo>>& pending,
                        bool send, std::uint32_t callerId, M member, const A&... args)
{
  WriteHold hold(self);
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  pending[id] = SmartPtr<SharedPropertyRMI::RequestInfo>(
      new SharedPropertyRMI::RequestInfo(sl::callingChannel(), callerId, SlotMap(), hx::time::time_ms()));
  if (send) self.remoteInvoke(sl::AddressLabel(), member, id, args...);
}
}  // namespace

void SharedPropertyRMI::saveRequest(unsigned int transactionId, PersistenceOptions level)
{
  forwardPersistence(*this, mPendingRequests, hasBit(*this, sl::IS_PROXY | sl::IS_CLIENT), transactionId,
                     &SharedPropertyRMI::saveRequest, level);
}

void SharedPropertyRMI::loadRequest(unsigned int transactionId, PersistenceOptions level, bool merge)
{
  forwardPersistence(*this, mPendingRequests, hasBit(*this, sl::IS_PROXY | sl::IS_CLIENT), transactionId,
                     &SharedPropertyRMI::loadRequest, level, merge);
}

void SharedPropertyRMI::removeRequest(unsigned int transactionId, PersistenceOptions level)
{
  forwardPersistence(*this, mPendingRequests, hasBit(*this, sl::IS_PROXY | sl::IS_CLIENT), transactionId,
                     &SharedPropertyRMI::removeRequest, level);
}

void SharedPropertyRMI::onIoResponse(unsigned int transactionId, hx::ErrorID result)
{
  WriteHold hold(*this);
  mLastIoResult = result;
  const auto found = mPendingRequests.find(transactionId);
  if (found == mPendingRequests.end()) {
    logUnregistered(transactionId);
    return;
  }
  const SmartPtr<RequestInfo> entry = found->second;
  mPendingRequests.erase(found);
  if (hasBit(*this, sl::IS_PROXY) && entry->mChannel >= 0)
    remoteInvoke(sl::AddressLabel(entry->mChannel), &SharedPropertyRMI::onIoResponse, entry->mTransactionId, result);
}

hx::ErrorID SharedPropertyRMI::getLastIoResult() const
{
  ReadHold hold(*this);
  return mLastIoResult;
}

bool SharedPropertyRMI::isStayingAliveAfterDisconnect() const
{
  ReadHold hold(*this);
  return mStayingAlive;
}

int SharedPropertyRMI::getOwnerChannel() const
{
  ReadHold hold(*this);
  return mOwnerChannel;
}

std::size_t SharedPropertyRMI::pendingRequestCount() const
{
  ReadHold hold(*this);
  return mPendingRequests.size();
}

// ---- the persisted configuration ----------------------------------------------------------

void SharedPropertyRMI::PersistedSharedProperty::reflectClass(sl::ClassRecipe<PersistedSharedProperty>& recipe)
{
  recipe.property("mContent", &PersistedSharedProperty::mContent);
  recipe.property("mIsStayingAliveAfterDisconnect", &PersistedSharedProperty::mIsStayingAliveAfterDisconnect);
}

SharedPropertyRMI::PersistedSharedProperty::PersistedSharedProperty(const sl::IPersistable& object)
{
  leachShared(object);
}

SharedPropertyRMI::PersistedSharedProperty::~PersistedSharedProperty() { hx::delegate::CallBack::disconnect_all(); }

bool SharedPropertyRMI::PersistedSharedProperty::leachShared(const sl::IPersistable& object)
{
  sl::ObjectCfg::leach(object);
  const auto* shared = dynamic_cast<const SharedPropertyRMI*>(&object);
  if (shared == nullptr) return true;
  mContent = shared->getSlots();
  mIsStayingAliveAfterDisconnect = shared->isStayingAliveAfterDisconnect();
  return mIsStayingAliveAfterDisconnect;
}

sl::IPersistable* SharedPropertyRMI::PersistedSharedProperty::apply(sl::RPC_Server* server,
                                                                     hx::smart_ptr::HoldAlive& hold,
                                                                     hx::ErrorID& error) const
{
  sl::IPersistable* made = sl::ObjectCfg::apply(server, hold, error);
  if (made == nullptr) return nullptr;
  auto* shared = dynamic_cast<SharedPropertyRMI*>(made);
  if (shared != nullptr) {
    shared->asLocalCall([&] { shared->configureLifeTimeRequest(mIsStayingAliveAfterDisconnect); });
    if (hasBit(*shared, sl::IS_CLIENT)) {
      auto* self = const_cast<PersistedSharedProperty*>(this);
      shared->mConnectionChangeEvent.connect(self, &PersistedSharedProperty::onSharedPropertyConnected);
      sl::LifeCycleCfg settings;
      settings.mShutDownDelayAfterClientDisconnectMs = mLifeCycle_mShutDownDelayAfterClientDisconnectMs;
      settings.mReTryConnectDelay = mLifeCycle_mReTryConnectDelay;
      shared->subscribe(server->getRootRpcServerNetworkAddress() + mUrpName, settings);
      if ((shared->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0) restore(*shared);
    } else {
      shared->setSlotsLocal(mContent);
    }
  }
  made->publishWeakReference();
  return made;
}

void SharedPropertyRMI::PersistedSharedProperty::onSharedPropertyConnected(sl::IExternizable* object)
{
  auto* shared = dynamic_cast<SharedPropertyRMI*>(object);
  if (shared != nullptr && (shared->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0) restore(*shared);
}

void SharedPropertyRMI::PersistedSharedProperty::restore(SharedPropertyRMI& object) const
{
  bool any = false;
  for (const auto& [name, content] : mContent) {
    if (object.getSlotContentType(name) != DataFormat::EMPTY) continue;
    object.setSlotBase(name, content.first, content.second);
    any = true;
  }
  if (!any) return;
  if (auto* client = dynamic_cast<SharedPropertyClientProxy*>(&object)) client->syncWithServer();
}

}  // namespace service::messaging
