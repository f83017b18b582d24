#include "presentation/IExternizable.h"

#include "delegate/bind_w_args.h"
#include "graphic/Point.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "presentation/CallStack.h"
#include "presentation/NameResolution.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/StaticPropertyHold.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"
#include "time/MonitorCallDuration.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <vector>

namespace sl {

namespace {

using MatrixHold = std::lock_guard<const hx::threading::Lockable>;

using hx::threading::ReadHold;
using hx::threading::WriteHold;

// The children of an object, each held alive, taken under the children
// lock; the caller visits them after the lock is released.
std::vector<hx::smart_ptr::HoldAlive> heldChildren(const IExternizable& object)
{
  std::vector<hx::smart_ptr::HoldAlive> holds;
  std::lock_guard<const hx::threading::Lockable> hold(object.mChildren);
  for (IExternizable* child : object.mChildren) {
    hx::smart_ptr::HoldAlive childHold(child);
    if (childHold.get() != nullptr) holds.push_back(childHold);
  }
  return holds;
}

// The lock under which a child leaves its root, and under which an ending
// root lets go of the children whose destructors have begun on other
// threads. The root cannot hold such a child, and it must neither wait for
// it (that thread may wait for the root's) nor call into it (its
// destructors rewrite the vtable pointer that a call through a virtual
// base reads): it clears the child's root pointer, a plain member, and
// drops it from its list. A child reads its root and leaves it under the
// same lock, so it either finds no root or leaves one that cannot end
// meanwhile. Process-wide; taken before any children lock.
std::mutex& rootLinkLock()
{
  // Never destroyed: objects still end after the statics have gone.
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

// Whether `object` is `root` or one of root's roots. A peer's states may
// name objects in any order; linking the object under such a root would
// make it its own descendant, and every walk over the children (disconnect,
// unlink, subscription, dump) would go round for ever.
bool isInRootChain(const IExternizable& object, const IExternizable* root)
{
  for (const IExternizable* r = root; r != nullptr; r = r->getRootObj())
    if (r == &object) return true;
  return false;
}

IExternizable* asObject(const hx::smart_ptr::HoldAlive& hold)
{
  return static_cast<IExternizable*>(static_cast<ISerializable*>(hold.get()));
}

// The offset of the sl::IExternizable part inside an object of the record's
// class: the base offsets summed up the chain.
unsigned long externizableOffset(const TypeInfo* record)
{
  unsigned long offset = 0;
  const TypeInfo* base = IExternizable::getStaticTypeInfo();
  for (const TypeInfo* r = record; r != nullptr && r != base; r = r->mBaseClass) offset += r->mBaseOffset;
  return offset;
}

bool chainContains(const TypeInfo* chain, const TypeInfo* record)
{
  for (const TypeInfo* r = chain; r != nullptr; r = r->mBaseClass)
    if (r == record) return true;
  return false;
}

bool skipped(const PropertyInfo* property)
{
  const TypeInfo* type = property->mType;
  if (type == nullptr) return true;
  if ((type->mTypeTraits & TypeInfo::IS_CONST) != 0) return true;
  if ((type->mTypeTraits & TypeInfo::IS_POINTER) != 0 && !type->mNestedTypes.empty() &&
      type->mNestedTypes.front() != nullptr && (type->mNestedTypes.front()->mTypeTraits & TypeInfo::IS_CONST) != 0)
    return true;
  return false;
}

void* propertyAddress(unsigned char* classAddress, const PropertyInfo* property)
{
  if ((property->mType->mTypeTraits & TypeInfo::IS_STATIC) != 0) return reinterpret_cast<void*>(property->mOffset);
  return classAddress + property->mOffset;
}

struct Ending {
  const std::string* appendix;
  unsigned int behaviour;
};

bool endsWith(const std::string& text, const std::string& ending)
{
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool beginsWith(const std::string& text, const std::string& start)
{
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

}  // namespace

// ---- construction ------------------------------------------------------------

void IExternizable::init()
{
  mBehaviourTraits.store(0, std::memory_order_relaxed);
  mWorkBehaviour.store(0, std::memory_order_relaxed);
  mRootObj = nullptr;
  mSubscribtionState = UNSUBSCRIBED;
  mHomeChannel = -2;
  mSubscribtionStateTime = hx::time::time_ms();
  mSubscribtionError = hx::NoError;
  mAutoLifeCycleDelay = 0;
  mSubscribeRetryDelay = 0;
  mRequestChannel = -2;
  mAutoLifeCycleEnabled = false;
  mAutoLifeCyclePointerCount = 0;
  mChannelEventsState = 0;
  mCreationChannel = SerializationContext::GetSerializationContext().GetCurrentChannel();
}

void IExternizable::nameNew() { setUrpPath(NameResolution::getNewObjName("s")); }

void IExternizable::bindTo(hx::threading::ThreadObj* thread)
{
  if (thread != nullptr) moveToThread(thread->getHandle());
}

void IExternizable::markConstructed(std::uint32_t mark) const { addLifeCycleMark(hx::LifeCycleState(mark)); }

IExternizable::IExternizable()
{
  init();
  nameNew();
  markConstructed(0x1000);
}

IExternizable::IExternizable(const hx::Empty&)
{
  init();
  markConstructed(0x2000);
}

IExternizable::IExternizable(const std::string& path)
{
  init();
  registerAs(path);
  markConstructed(0x100);
}

IExternizable::IExternizable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread)
{
  moveToThread(thread);
  init();
  registerAs(path);
  markConstructed(0x200);
}

IExternizable::IExternizable(hx::threading::ThreadObj* thread)
{
  bindTo(thread);
  init();
  nameNew();
  markConstructed(0x2000);
}

IExternizable::IExternizable(const std::string& path, hx::threading::ThreadObj* thread)
{
  bindTo(thread);
  init();
  registerAs(path);
  markConstructed(0x4000);
}

IExternizable::IExternizable(const SmartPtr<hx::threading::ThreadInfo>& thread)
{
  moveToThread(thread);
  init();
  nameNew();
  markConstructed(0x400);
}

IExternizable::IExternizable(const IExternizable& other, const std::string& name, bool copySubscriptions,
                             bool copyState)
    : hx::delegate::CallBack(), hx::threading::ReaderWriterLockable(), ISerializable(other)
{
  init();
  mBehaviourTraits.store(other.mBehaviourTraits.load(std::memory_order_relaxed), std::memory_order_relaxed);
  mWorkBehaviour.store(other.mWorkBehaviour.load(std::memory_order_relaxed), std::memory_order_relaxed);
  const std::uint32_t events = other.mChannelEventsState.load();
  mChannelEventsState = (((events >> 16) | (events & 0xFFFFu)) & 0xFFFFu) << 16;
  if (copySubscriptions) {
    MatrixHold hold(other.mSubscribers);
    mSubscribers = other.mSubscribers;
    mRequestChannel = other.mRequestChannel;
  }
  std::string location;
  {
    ReadHold hold(other);
    if (copyState) {
      mSubscribtionState = other.mSubscribtionState;
      mHomeChannel = other.mHomeChannel;
      mSubscribtionStateTime = other.mSubscribtionStateTime;
      mSubscribtionError = other.mSubscribtionError;
    }
    location = other.mUrpLocation;
  }
  registerAs(AddressLabel::MergePath(location, name));
  configure(getUrpPath(), other.getWorkBehaviour(), other.mAutoLifeCycleEnabled.load(),
            other.mAutoLifeCycleDelay.load(), other.mSubscribeRetryDelay.load());
  markConstructed(0x800);
}

IExternizable::~IExternizable()
{
  markConstructed(0x8000);
  // A later object at this address must not inherit this one's description.
  SerializablePropertyInfo::Forget(this);
  disconnect_all();
  // The server keeps plain pointers in its timers: they go whenever the
  // object knows its server, also while the server drains at shut-down.
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  if (server) server->releaseTimers(this);
  onObjectHomeDisconnecting(hx::sl_DeleteObjectHome, true, true);
  localUnlink();
  markConstructed(0x2000000);
  mAutoLifeCyclePointer.reset();
}

void IExternizable::localUnlink()
{
  SmartPtr<RPC_Server> server;
  std::string path;
  {
    ReadHold hold(*this);
    server = mRpcServer;
    path = mUrpPath;
  }
  if (server && !path.empty()) server->removeObject(this);
  const std::vector<hx::smart_ptr::HoldAlive> children = heldChildren(*this);
  for (const hx::smart_ptr::HoldAlive& child : children) asObject(child)->localUnlink();
  releaseDyingChildren();
  localUnlinkFromRoot();
}

void IExternizable::releaseDyingChildren()
{
  // A child still listed here has not passed its own unlink, which takes
  // the link lock first: its root pointer and its marks (the plain base)
  // are still there, and nothing else of it is read.
  {
    std::lock_guard<const hx::threading::Lockable> hold(mChildren);
    if (mChildren.empty()) return;
  }
  std::lock_guard<std::mutex> link(rootLinkLock());
  std::lock_guard<const hx::threading::Lockable> hold(mChildren);
  for (auto it = mChildren.begin(); it != mChildren.end();) {
    IExternizable* child = *it;
    if (child->isShutDown()) {
      const IExternizable* self = this;
      child->mRootObj.compare_exchange_strong(self, nullptr);
      it = mChildren.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- reflection ----------------------------------------------------------------

void IExternizable::reflectClass(ClassRecipe<IExternizable>& recipe)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationPath] = "libs/serialization/src/presentation/IExternizableDecl";
  record->mAnnotations[TypeInfo::cDeclarationLine] = "276";
  recipe.behaviour(IS_SYSTEM);
  record->AddMethod(new CopyRpcCall());
  recipe.method("SubscribeRequest", METHOD_REQUEST, &IExternizable::SubscribeRequest);
  recipe.method("UpdateSubscribeStateRequest", METHOD_REQUEST, &IExternizable::UpdateSubscribeStateRequest);
  recipe.method("OnSubscribeResponse", METHOD_RESPONSE, &IExternizable::OnSubscribeResponse);
  recipe.method("UnsubscribeRequest", METHOD_REQUEST, &IExternizable::UnsubscribeRequest);
  recipe.method("OnUnsubscribeEvent", METHOD_EVENT, &IExternizable::OnUnsubscribeEvent);
  recipe.property("mInstanceName", &IExternizable::mInstanceName);
}

void IExternizable::onFinishReflectionSetup(TypeInfo* record)
{
  if (record == nullptr || record->GetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT) == -1) return;
  std::string name = record->mXmlName;
  while (true) {
    std::string type;
    std::string appendix;
    splitObjectType(type, appendix, name);
    if (appendix.empty() || type.empty()) break;
    name = type;
  }
  record->SetXmlName(name.c_str());
}

const TypeInfo* IExternizable::initTypeInfo() const { return getStaticTypeInfo(); }

const TypeInfo* IExternizable::getTypeInfo() const
{
  const TypeInfo* record = __atomic_load_n(&mTypeInfo, __ATOMIC_ACQUIRE);
  if (record == nullptr) {
    record = initTypeInfo();
    __atomic_store_n(&mTypeInfo, record, __ATOMIC_RELEASE);
  }
  return record;
}

BehaviourTraitsConstants IExternizable::getBehaviourTraits() const
{
  std::uint32_t traits = mBehaviourTraits.load(std::memory_order_relaxed);
  if (traits != 0) return static_cast<BehaviourTraitsConstants>(traits);
  WriteHold hold(*this);
  const long trait = getTypeInfo()->GetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT);
  traits = trait == -1 ? static_cast<std::uint32_t>(IS_UNKNOWN) : static_cast<std::uint32_t>(trait);
  mBehaviourTraits.store(traits, std::memory_order_relaxed);
  return static_cast<BehaviourTraitsConstants>(traits);
}

BehaviourTraitsConstants IExternizable::getWorkBehaviour() const
{
  std::uint32_t behaviour = mWorkBehaviour.load(std::memory_order_relaxed);
  if (behaviour != 0) return static_cast<BehaviourTraitsConstants>(behaviour);
  WriteHold hold(*this);
  behaviour = mWorkBehaviour.load(std::memory_order_relaxed);
  if (behaviour == 0) {
    behaviour = getBehaviourTraits();
    mWorkBehaviour.store(behaviour, std::memory_order_relaxed);
  }
  return static_cast<BehaviourTraitsConstants>(behaviour);
}

void IExternizable::setWorkBehaviour(BehaviourTraitsConstants behaviour)
{
  mWorkBehaviour.store(static_cast<std::uint32_t>(behaviour), std::memory_order_relaxed);
}

void IExternizable::configure(const std::string& path, BehaviourTraitsConstants behaviour, bool autoLifeCycle,
                              unsigned int autoLifeCycleDelayMs, unsigned int subscribeRetryDelayMs)
{
  hx::smart_ptr::HoldAlive hold(this);
  setUrpPath(path.empty() ? getUrpPath() : path);
  setWorkBehaviour(behaviour);
  mAutoLifeCycleEnabled = autoLifeCycle;
  mAutoLifeCycleDelay = autoLifeCycleDelayMs;
  evualateAutoLifeCycleMode(false);
  mSubscribeRetryDelay = subscribeRetryDelayMs;
}

void IExternizable::setAutoLifeCycle(bool enabled, unsigned int delayMs)
{
  mAutoLifeCycleEnabled = enabled;
  mAutoLifeCycleDelay = delayMs;
  evualateAutoLifeCycleMode(false);
}

unsigned int IExternizable::splitObjectType(std::string& type, std::string& appendix, const std::string& className)
{
  static const Ending endings[] = {{&cInterfaceAppendix, IS_INTERFACE},
                                   {&cServerAppendix, IS_SERVER},
                                   {&cProxyAppendix, IS_PROXY},
                                   {&cClientAppendix, IS_CLIENT},
                                   {&cMessageAppendix, IS_DATA}};
  for (const Ending& ending : endings) {
    if (endsWith(className, *ending.appendix)) {
      type = className.substr(0, className.size() - ending.appendix->size());
      appendix = *ending.appendix;
      return ending.behaviour;
    }
  }
  type = className;
  appendix.clear();
  return IS_UNKNOWN;
}

unsigned int IExternizable::splitFooType(std::string& prefix, std::string& base, std::string& appendix,
                                         const std::string& methodName)
{
  std::string rest = methodName;
  std::string matched;
  if (beginsWith(methodName, cEventPrefix)) {
    matched = cEventPrefix;
  } else if (beginsWith(methodName, cAlternativeEventPrefix)) {
    matched = cAlternativeEventPrefix;
  }
  rest = methodName.substr(matched.size());
  const bool prefixed = !matched.empty();
  unsigned int kind = 8;
  const std::string* ending = nullptr;
  if (prefixed && endsWith(rest, cEventAppendix)) {
    kind = METHOD_EVENT;
    ending = &cEventAppendix;
  } else if (endsWith(rest, cRequestAppendix)) {
    kind = METHOD_REQUEST;
    ending = &cRequestAppendix;
  } else if (prefixed && endsWith(rest, cResponseAppendix)) {
    kind = METHOD_RESPONSE;
    ending = &cResponseAppendix;
  }
  if (ending == nullptr) {
    prefix.clear();
    base.clear();
    appendix.clear();
    return kind;
  }
  if (prefixed) prefix = matched;
  appendix = *ending;
  base = rest.substr(0, rest.size() - ending->size());
  return kind;
}

// ---- naming and placement ---------------------------------------------------------

bool IExternizable::registerAs(const std::string& path)
{
  std::string location;
  std::string name;
  AddressLabel::SplitPath(location, name, path);
  return registerAs(location, name);
}

bool IExternizable::registerAs(const std::string& location, const std::string& name)
{
  SmartPtr<RPC_Server> target;
  bool hadBoth = false;
  {
  WriteHold hold(*this);
  target = mRpcServer;
  hadBoth = target && !mUrpPath.empty();
  const bool changes = name != mInstanceName || location != mUrpLocation;
  if (!target) target = SerializationContext::GetSerializationContext().GetCurrentRPC_Server();
  if (mRootObj.load() == nullptr) {
    const IExternizable* parent = SerializationContext::GetCurrentParent(this);
    if (parent != nullptr && !isInRootChain(*this, parent)) {
      mRootObj.store(parent);
      const_cast<IExternizable*>(parent)->RegisterChild(this);
    }
  }
  std::string rootLocation;
  if (const IExternizable* root = mRootObj.load()) rootLocation = root->getUrpLocation();
  if (!rootLocation.empty() && location.empty()) {
    setUrpPath(AddressLabel::MergePath(rootLocation, name));
  } else if (changes) {
    setUrpPath(AddressLabel::MergePath(location, name));
  }
  }
  if (target && !hadBoth && !getUrpPath().empty()) target->assignObject(this);
  ReadHold hold(*this);
  return !mUrpPath.empty() && static_cast<bool>(mRpcServer);
}

bool IExternizable::setUrpPath(const std::string& path)
{
  SmartPtr<RPC_Server> server;
  bool named = false;
  {
    ReadHold hold(*this);
    server = mRpcServer;
    named = !mUrpPath.empty();
  }
  if (named && server) {
    RPC_Server::AccessRpcServerContext access(server);
    if (access.granted()) return server->renameObject(this, path);
  }
  setUrpPathElements(path);
  return true;
}

bool IExternizable::setUrpPath(const std::string& location, const std::string& name)
{
  return setUrpPath(AddressLabel::MergePath(location, name));
}

void IExternizable::setUrpPathElements(const std::string& path)
{
  WriteHold hold(*this);
  mUrpPath = path;
  AddressLabel::SplitPath(mUrpLocation, mInstanceName, path);
}

std::string IExternizable::getRessourcePath() const
{
  std::string path;
  std::string location;
  std::string name;
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    path = mUrpPath;
    name = mInstanceName;
    server = mRpcServer;
  }
  std::string splitName;
  AddressLabel::SplitPath(location, splitName, path);
  RPC_Server::AccessRpcServerContext access(server);
  if (!access.granted()) return path;
  if (location.empty()) {
    if (server->isRootServer()) return server->getName() + "/" + name;
    return AddressLabel::FlipPath(server->getRootRpcServerNetworkAddress()) + server->getName() + "/" + name;
  }
  const std::string rootName = server->getRootRpcServerName();
  std::vector<std::string> elements;
  for (std::size_t start = 0; start < location.size();) {
    const std::size_t slash = location.find('/', start);
    const std::size_t end = slash == std::string::npos ? location.size() : slash;
    elements.push_back(location.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i] + "/" != rootName) continue;
    std::string result = elements[i] + "/";
    for (std::size_t j = i + 1; j < elements.size(); ++j) result += elements[j] + "/";
    return result + name;
  }
  return AddressLabel::FlipPath(server->retrievePath2NearestRootNode(location)) + path;
}

std::string IExternizable::getUrpPath() const
{
  ReadHold hold(*this);
  return mUrpPath;
}

std::string IExternizable::getUrpLocation() const
{
  ReadHold hold(*this);
  return mUrpLocation;
}

std::string IExternizable::getInstanceName() const
{
  ReadHold hold(*this);
  return mInstanceName;
}

void IExternizable::setRootObj(const IExternizable* root)
{
  WriteHold hold(*this);
  mRootObj.store(root);
}

void IExternizable::RegisterChild(IExternizable* child)
{
  std::lock_guard<const hx::threading::Lockable> hold(mChildren);
  mChildren.insert(child);
}

void IExternizable::DeregisterChild(IExternizable* child)
{
  std::lock_guard<const hx::threading::Lockable> hold(mChildren);
  mChildren.erase(child);
}

std::set<IExternizable*> IExternizable::getChildren() const
{
  std::lock_guard<const hx::threading::Lockable> hold(mChildren);
  return std::set<IExternizable*>(mChildren.begin(), mChildren.end());
}

void IExternizable::RemoveRootObj(const IExternizable* root)
{
  WriteHold hold(*this);
  mRootObj.compare_exchange_strong(root, nullptr);
}

void IExternizable::localUnlinkFromRoot()
{
  if (mRootObj.load() == nullptr) return;
  std::lock_guard<std::mutex> link(rootLinkLock());
  const IExternizable* root = mRootObj.exchange(nullptr);
  if (root != nullptr) const_cast<IExternizable*>(root)->DeregisterChild(this);
}

bool IExternizable::isOwnedByType(const std::string& cppTypeName) const
{
  for (const IExternizable* object = this; object != nullptr; object = object->mRootObj.load()) {
    const TypeInfo* record = object->getTypeInfo();
    if (record != nullptr && record->GetCppName() == cppTypeName) return true;
  }
  return false;
}

bool IExternizable::isOwnedByObject(const std::string& name) const
{
  for (const IExternizable* object = this; object != nullptr; object = object->mRootObj.load())
    if (object->getInstanceName() == name) return true;
  return false;
}

SmartPtr<hx::threading::ThreadInfo> IExternizable::getWorkingThreadInfo() const
{
  hx::threading::ThreadObj* thread = ownerThread();
  return thread != nullptr ? thread->getHandle() : SmartPtr<hx::threading::ThreadInfo>();
}

bool IExternizable::rpcServerIsActive() const { return static_cast<bool>(mRpcServer); }

// ---- invocation ------------------------------------------------------------------

IExternizable::InvokeResult IExternizable::localInvoke(const std::string& name, Message& message)
{
  hx::smart_ptr::HoldAlive keep(this);
  if (isShutDown()) return {hx::sl_ObjectIsFinishing, nullptr};
  const TypeInfo* record = getTypeInfo();
  const MethodInfo* method = record != nullptr ? record->GetMethod(name) : nullptr;
  // A received call never reaches a private method: to a peer it does not
  // exist.
  if (method == nullptr || (method->mAttributes & METHOD_PRIVATE) != 0) {
    if (onFailedLocalInvoke(name, message)) return {hx::NoError, nullptr};
    return {hx::sl_UnknownMethod, nullptr};
  }
  if (ownerThread() != nullptr && !isCurrentThread() && (method->mAttributes & METHOD_ANY_THREAD) == 0)
    return {hx::hx_AsyncExec, ownerThread()};

  char text[512];
  std::snprintf(text, sizeof text, "%s::%s", record->GetCppName_c_str(), name.c_str());
  CallResult result;
  {
    hx::time::MonitorCallDuration watch(text, cCallDurationLimitQs);
    {
      CurrentObjectScope current(this);
      hx::smart_ptr::HoldAlive hold(this);
      {
        CallRecordScope call(method);
        if ((method->mAttributes & METHOD_REQUEST) != 0) {
          // Under the matrix lock like every other access: a subscriber
          // leaving on another thread (a root taking its children out of
          // the server) clears the channel meanwhile.
          const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
          MatrixHold channelHold(mSubscribers);
          mRequestChannel = channel;
        }
        method->Invoke(this, message);
        result = call.result();
      }
      mInvokedEvent(this, name);
    }
  }
  return {result.mError, result.mThread};
}

hx::ErrorID IExternizable::rawInvoke(const std::string& name, const ArgContainer& args)
{
  hx::smart_ptr::HoldAlive keep(this);
  if (isShutDown()) return hx::sl_ObjectIsFinishing;
  const TypeInfo* record = getTypeInfo();
  const MethodInfo* method = record != nullptr ? record->GetMethod(name) : nullptr;
  if (method == nullptr) return onFailedRawInvoke(name, args) ? hx::NoError : hx::sl_UnknownMethod;
  {
    CurrentObjectScope current(this);
    hx::smart_ptr::HoldAlive hold(this);
    {
      CallRecordScope call(method);
      method->rawInvoke(this, args);
    }
    mInvokedEvent(this, name);
  }
  return hx::NoError;
}

bool IExternizable::isWithinRequestContext() const
{
  const CallRecord& call = CallStack::GetCurrentCall();
  return call.first != nullptr && (call.first->mAttributes & METHOD_REQUEST) != 0;
}

hx::ErrorID IExternizable::scheduleLocalMessageEvent(unsigned long deadlineMs,
                                                     const SmartPtr<LocalMessage>& message) const
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  RPC_Server::AccessRpcServerContext access(server);
  if (!access.granted()) return hx::sl_ServerNotFound;
  server->subscribeTimer(deadlineMs, const_cast<IExternizable*>(this), message);
  return hx::NoError;
}

void IExternizable::onPrivateLocalMessageEvent(const SmartPtr<LocalMessage>& message)
{
  if (!message) return;
  hx::smart_ptr::HoldAlive keep(this);
  const std::uint64_t now = hx::time::time_ms();
  switch (message->mId) {
  case LocalMessage::cClientsLeftTimeout: {
    std::int64_t changed = 0;
    {
      MatrixHold hold(mSubscribers);
      changed = mSubscribers.mStateChangeTime < 0 ? 0 : mSubscribers.mStateChangeTime;
    }
    if (now >= static_cast<std::uint64_t>(changed) + mAutoLifeCycleDelay.load() && !hasClientRootSubscriber() &&
        (getSubscribtionState() & (SUBSCRIBING | SUBSCRIBED)) != 0)
      onObjectHomeDisconnecting(hx::sl_RemovedLastClient, true, true);
    break;
  }
  case LocalMessage::cRetrySubscribe:
    if ((getSubscribtionState() & UNSUBSCRIBED) != 0 && getNumberWeakRootSubscribers() != 0 &&
        retryWaitMs(now) <= 0)
      subscribe(-2, LifeCycleCfg());
    break;
  case LocalMessage::cEvaluateAutoLifeCycle:
    evualateAutoLifeCycleMode(false);
    break;
  case LocalMessage::cSubscribeTimeout:
    if ((getSubscribtionState() & SUBSCRIBING) != 0 && getNumberWeakRootSubscribers() != 0 &&
        static_cast<std::uint32_t>(now - getSubscribtionStateTime()) >= cSubscribeTimeoutMs)
      onObjectHomeDisconnecting(hx::sl_TimeOut, true, true);
    break;
  default:
    break;
  }
  onLocalMessage(message);
}

std::int32_t IExternizable::retryWaitMs(std::uint64_t now) const
{
  // 32-bit signed, as the retry pause is measured on a wrapping clock.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(getSubscribtionStateTime() + mSubscribeRetryDelay.load() - now));
}

bool IExternizable::prepareRemoteCall(AddressLabel& label, const MethodInfo* method) const
{
  return label.FinishAddressLabel(this, method);
}

// ---- serialization ------------------------------------------------------------------

void IExternizable::serialize(Message& message) const
{
  IExternizable& self = const_cast<IExternizable&>(*this);
  WriteHold hold(*this);
  if (mInstanceName.empty()) {
    self.registerAs(NameResolution::getNewObjName("s"));
  } else if (!mRpcServer) {
    // Under its own location: an object on no server keeps its place.
    self.registerAs(mUrpLocation, mInstanceName);
  }
  const TypeInfo* record = getTypeInfo();
  AddressLabel* label = message.getDestinationLabel();
  if (isSynchronizedWith(label)) {
    WriteReferenceScope reference(message, record->GetXmlName_c_str(), mInstanceName.c_str());
    return;
  }
  if (label != nullptr) self.setAsSynchronized(label, false);
  WriteComplexTypeScope complex(message, record->GetXmlName_c_str());
  CurrentObjectScope current(this);
  rawSerialize(message, record, 0);
}

void IExternizable::rawSerialize(Message& message) const
{
  const TypeInfo* record = getTypeInfo();
  WriteComplexTypeScope complex(message, record->GetXmlName_c_str());
  CurrentObjectScope current(this);
  rawSerialize(message, record, 0);
}

void IExternizable::rawSerialize(Message& message, const TypeInfo* record, int depth) const
{
  if (record == nullptr) return;
  if (record->mBaseClass != nullptr) rawSerialize(message, record->mBaseClass, depth + 1);
  const unsigned char* self = reinterpret_cast<const unsigned char*>(this);
  unsigned char* classAddress = const_cast<unsigned char*>(self) - externizableOffset(record);
  for (const PropertyInfo* property : record->mProperties) {
    if (property == nullptr || skipped(property) || property->mType->mSerialize == nullptr) continue;
    const StaticPropertyHold hold(property->mType);
    property->mType->mSerialize(message, propertyAddress(classAddress, property));
  }
}

IExternizable* IExternizable::rawDeserialize(Message& message)
{
  ReadComplexTypeScope complex(message);
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* r = getTypeInfo(); r != nullptr; r = r->mBaseClass) chain.push_back(r);
  CurrentObjectScope current(this);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    unsigned char* classAddress = reinterpret_cast<unsigned char*>(this) - externizableOffset(*it);
    for (const PropertyInfo* property : (*it)->mProperties) {
      if (property == nullptr || skipped(property) || property->mType->mDeserialize == nullptr) continue;
      const StaticPropertyHold hold(property->mType);
      property->mType->mDeserialize(propertyAddress(classAddress, property), message);
    }
  }
  return this;
}

IExternizable* IExternizable::rawDeserialize(IExternizable* target, Message& message, const TypeInfo* record)
{
  if (target == nullptr || record == nullptr) return nullptr;
  IExternizable* object = target;
  if (record->mBaseClass != nullptr) object = rawDeserialize(target, message, record->mBaseClass);
  // Classes of one service share one XML name with different layouts:
  // only an object of the reading class itself may take its properties.
  if (object == nullptr || !chainContains(object->getTypeInfo(), record)) {
    CallStack::GetCurrentCall().second.mError = hx::sl_WrongType;
    return nullptr;
  }
  CurrentObjectScope current(object);
  unsigned char* classAddress = reinterpret_cast<unsigned char*>(object) - externizableOffset(record);
  for (const PropertyInfo* property : record->mProperties) {
    if (property == nullptr || skipped(property) || property->mType->mDeserialize == nullptr) continue;
    const std::string before = object->mInstanceName;
    {
      const StaticPropertyHold hold(property->mType);
      property->mType->mDeserialize(propertyAddress(classAddress, property), message);
    }
    if (object->mInstanceName != before) {
      const std::string name = object->mInstanceName;
      object->mInstanceName = before;
      const IExternizable* parent = SerializationContext::GetCurrentParent(object);
      const std::string location = parent != nullptr ? parent->getUrpLocation() : std::string();
      // A state naming an object already registered on the current server
      // lands in that object, unless that object is one being read right
      // now around this one: a nested state must never overwrite the
      // container whose members are still being filled.
      if (!object->registerAs(location, name)) {
        SerializationContext& context = SerializationContext::GetSerializationContext();
        const SmartPtr<RPC_Server> server = context.GetCurrentRPC_Server();
        hx::smart_ptr::HoldAlive existingHold;
        IExternizable* existing =
            server ? server->getIExternizableInstance(existingHold, AddressLabel::MergePath(location, name)) : nullptr;
        if (existing != nullptr && existing != object && chainContains(existing->getTypeInfo(), record) &&
            context.hasObjectInParentContextStack(existing) == -1) {
          object = existing;
          classAddress = reinterpret_cast<unsigned char*>(object) - externizableOffset(record);
        }
      }
    }
  }
  return object;
}

IExternizable* IExternizable::deserialize(Message& message)
{
  ReadComplexTypeScope complex(message);
  IExternizable* result = rawDeserialize(this, message, getTypeInfo());
  if (result != nullptr) {
    SerializationContext& context = SerializationContext::GetSerializationContext();
    AddressLabel label(context.GetCurrentChannel());
    const CallRecord& call = CallStack::GetCurrentCall();
    if (call.first != nullptr) label.mAttributes = call.first->mAttributes;
    result->setAsSynchronized(&label, true);
  }
  return result;
}

// ---- subscription state -------------------------------------------------------------

std::uint32_t IExternizable::getSubscribtionState() const
{
  ReadHold hold(*this);
  return mSubscribtionState;
}

int IExternizable::getHomeChannel() const
{
  ReadHold hold(*this);
  return mHomeChannel;
}

int IExternizable::getRequestChannel() const
{
  MatrixHold hold(mSubscribers);
  return mRequestChannel;
}

hx::ErrorID IExternizable::getSubscribtionError() const
{
  ReadHold hold(*this);
  return mSubscribtionError;
}

std::uint64_t IExternizable::getSubscribtionStateTime() const
{
  ReadHold hold(*this);
  return mSubscribtionStateTime;
}

void IExternizable::setSubscribtionState(std::uint32_t state, int homeChannel, bool toChildren, hx::ErrorID error)
{
  setSubscribtionStateWhile(~static_cast<std::uint32_t>(0), state, homeChannel, toChildren, error);
}

void IExternizable::refreshSubscribtionState()
{
  WriteHold hold(*this);
  MatrixHold matrix(mSubscribers);
  mSubscribtionStateTime = hx::time::time_ms();
  mSubscribtionError = hx::NoError;
}

bool IExternizable::setSubscribtionStateWhile(std::uint32_t required, std::uint32_t state, int homeChannel,
                                              bool toChildren, hx::ErrorID error)
{
  std::uint32_t old = 0;
  {
    WriteHold hold(*this);
    MatrixHold matrix(mSubscribers);
    if ((mSubscribtionState & required) == 0) return false;
    old = mSubscribtionState;
    mSubscribtionState = state;
    mHomeChannel = homeChannel;
    mSubscribtionStateTime = hx::time::time_ms();
    mSubscribtionError = error;
  }
  if (old != state) {
    if ((state & SUBSCRIBED) != 0) {
      onObjectHomeConnected();
      mConnectionChangeEvent(this);
    } else if ((state & UNSUBSCRIBED) != 0) {
      onObjectHomeDisconnected(error);
      mConnectionChangeEvent(this);
    } else {
      scheduleLocalMessageEvent(hx::time::time_ms() + cSubscribeTimeoutMs,
                                SmartPtr<LocalMessage>(new LocalMessage(LocalMessage::cSubscribeTimeout)));
    }
  }
  if ((state & (UNSUBSCRIBED | SUBSCRIBED)) != 0 && toChildren) {
    for (const hx::smart_ptr::HoldAlive& child : heldChildren(*this))
      asObject(child)->setSubscribtionState(state & ~static_cast<std::uint32_t>(ROOT), homeChannel, true, error);
  }
  return true;
}

void IExternizable::setRootSubscribtion()
{
  hx::smart_ptr::HoldAlive keep(this);
  if ((getSubscribtionState() & SUBSCRIBED) == 0) setSubscribtionState(ROOT | SUBSCRIBED, getHomeChannel(), true, hx::NoError);
  evualateAutoLifeCycleMode(false);
}

bool IExternizable::isSubscribedBy(const AddressLabel* label) const
{
  if (label == nullptr) return false;
  const int destination = label->getDestination();
  if (destination >= 0) return mSubscribers.isSet(destination, SUBSCRIBERS);
  const hx::StatBitArray* set = label->GetMultiCastAddress();
  if (set != nullptr && set->sumSetPositions() != 0) return mSubscribers.bitArrayInBitArray(SUBSCRIBERS, *set) == 1;
  return false;
}

bool IExternizable::isSynchronizedWith(const AddressLabel* label) const
{
  if (label == nullptr) return false;
  if (isSubscribedBy(label)) return true;
  ReadHold hold(*this);
  if ((mSubscribtionState & SUBSCRIBED) == 0 || mHomeChannel < 0) return false;
  if (label->getDestination() == mHomeChannel) return true;
  const hx::StatBitArray* set = label->GetMultiCastAddress();
  return set != nullptr && set->sumSetPositions() == 1 && mHomeChannel < set->width() &&
         set->test(static_cast<unsigned>(mHomeChannel), 0);
}

void IExternizable::setAsSynchronized(const AddressLabel* label, bool received)
{
  if (label == nullptr || (getWorkBehaviour() & IS_DATA) != 0) return;
  hx::smart_ptr::HoldAlive keep(this);
  const IExternizable* root = nullptr;
  {
    ReadHold hold(*this);
    root = mRootObj.load();
  }
  if (root == nullptr) {
    const IExternizable* current = SerializationContext::GetCurrentObject();
    if (current != nullptr && !isInRootChain(*this, current)) {
      root = current;
      setRootObj(current);
      const_cast<IExternizable*>(current)->RegisterChild(this);
    } else {
      root = this;
    }
  }
  const int attributes = label->getAttributes();
  bool towardsHome = false;
  if ((attributes & (METHOD_EVENT | METHOD_RESPONSE)) != 0) {
    towardsHome = received;
  } else if ((attributes & METHOD_REQUEST) != 0) {
    towardsHome = !received;
  } else {
    return;
  }

  const std::uint32_t rootState = root->getSubscribtionState();
  const bool rootFollowsHome = (rootState & (SUBSCRIBING | SUBSCRIBED)) != 0;
  const int home = (rootState & SUBSCRIBING) != 0 ? SerializationContext::GetSerializationContext().GetCurrentChannel()
                                                  : root->getHomeChannel();
  const hx::StatBitArray* labelSet = label->GetMultiCastAddress();
  int width = label->getDestination() + 1;
  if (labelSet != nullptr && labelSet->width() > width) width = labelSet->width();
  if (home + 1 > width) width = home + 1;
  {
    MatrixHold own(mSubscribers);
    if (mSubscribers.width() > width) width = mSubscribers.width();
  }
  if (root != this) {
    MatrixHold theirs(root->mSubscribers);
    if (root->mSubscribers.width() > width) width = root->mSubscribers.width();
  }
  StatBitArrayContext scope(static_cast<unsigned int>(width > 0 ? width : 1));
  hx::StatBitArray& work = *scope.array();

  if (towardsHome) {
    if (rootFollowsHome && home >= 0 && home < work.width()) work.Set(static_cast<unsigned>(home), 0u);
  } else {
    if (root != this) {
      MatrixHold theirs(root->mSubscribers);
      if (root->mSubscribers.height() > SUBSCRIBERS) work.AssignUnion(0, root->mSubscribers.bits(), SUBSCRIBERS, 1);
    }
    MatrixHold own(mSubscribers);
    if (mSubscribers.height() > WEAK_ROOT_SUBSCRIBERS)
      work.AssignUnion(0, mSubscribers.bits(), WEAK_ROOT_SUBSCRIBERS, 1);
  }

  if (labelSet != nullptr) {
    work.AssignIntersect(0, labelSet->bits(), 0, 1);
  } else if (label->getDestination() >= 0) {
    const unsigned destination = static_cast<unsigned>(label->getDestination());
    const bool member = static_cast<int>(destination) < work.width() && work.test(destination, 0);
    work.Reset();
    if (member) work.Set(destination, 0u);
  } else if (label->getDestination() != -1) {
    work.Reset();
  }

  if (towardsHome && rootFollowsHome) {
    const std::uint32_t state = getSubscribtionState();
    if ((state & SUBSCRIBED) == 0 && home >= 0 && home < work.width() && work.test(static_cast<unsigned>(home), 0))
      setSubscribtionState((state & ROOT) | SUBSCRIBED, home, false, hx::NoError);
  }
  const int ownHome = getHomeChannel();
  if (ownHome >= 0 && ownHome < work.width()) work.Reset(static_cast<unsigned>(ownHome), 0u);
  if (!towardsHome && work.sumSetPositions() != 0) onSubscriberConnected(work);
}

void IExternizable::onSubscriberConnected(const hx::StatBitArray& channels)
{
  hx::smart_ptr::HoldAlive keep(this);
  {
    // The multiplexer's lock comes first once the object has a server.
    MatrixHold hold(mSubscribers);
    mSubscribers.AssignUnion(SUBSCRIBERS, channels.bits(), 0, 1);
    if (mSubscribers.getSetPositions(WEAK_ROOT_SUBSCRIBERS) != 0) {
      StatBitArrayContext scope(static_cast<unsigned int>(mSubscribers.width()));
      hx::StatBitArray& moved = *scope.array();
      moved.Assign(0, mSubscribers, WEAK_ROOT_SUBSCRIBERS, 1);
      moved.AssignIntersect(0, channels.bits(), 0, 1);
      if (moved.sumSetPositions() != 0) {
        mSubscribers.AssignSubtract(WEAK_ROOT_SUBSCRIBERS, moved.bits(), 0, 1);
        mSubscribers.AssignUnion(ROOT_SUBSCRIBERS, moved.bits(), 0, 1);
        subscribeChannelEvents(true);
        for (int channel = 0; channel < moved.width(); ++channel)
          if (moved.test(static_cast<unsigned>(channel), 0)) onSubscriberConnected(channel);
      }
    }
    evualateAutoLifeCycleMode(false);
  }
}

int IExternizable::getNumberSubscribers() const { return mSubscribers.getSetPositions(SUBSCRIBERS); }
int IExternizable::getNumberRootSubscribers() const { return mSubscribers.getSetPositions(ROOT_SUBSCRIBERS); }
int IExternizable::getNumberWeakRootSubscribers() const { return mSubscribers.getSetPositions(WEAK_ROOT_SUBSCRIBERS); }

int IExternizable::getNumberAtLeastWeakRootSubscribers() const
{
  MatrixHold hold(mSubscribers);
  return mSubscribers.getSetPositions(ROOT_SUBSCRIBERS) + mSubscribers.getSetPositions(WEAK_ROOT_SUBSCRIBERS);
}

hx::StatBitArray* IExternizable::getSubscribers(StatBitArrayContext& scope) const
{
  MatrixHold hold(mSubscribers);
  hx::StatBitArray* copy = scope.array();
  if (mSubscribers.height() > SUBSCRIBERS) copy->AssignUnion(0, mSubscribers.bits(), SUBSCRIBERS, 1);
  return copy;
}

hx::StatBitArray* IExternizable::getAtLeastWeakRootSubscribers(StatBitArrayContext& scope) const
{
  MatrixHold hold(mSubscribers);
  hx::StatBitArray* copy = scope.array();
  if (mSubscribers.height() > WEAK_ROOT_SUBSCRIBERS) {
    copy->AssignUnion(0, mSubscribers.bits(), ROOT_SUBSCRIBERS, 1);
    copy->AssignUnion(0, mSubscribers.bits(), WEAK_ROOT_SUBSCRIBERS, 1);
  }
  return copy;
}

bool IExternizable::hasClientRootSubscriber() const { return mSubscribers.hasClientRootSubscriber(); }

bool IExternizable::hasClientRootSubscriber(int channel) const { return mSubscribers.hasClientRootSubscriber(channel); }

bool IExternizable::hasOrIsClientRootSubscriber() const
{
  return (getWorkBehaviour() & IS_CLIENT) != 0 || hasClientRootSubscriber();
}

// ---- life cycle -------------------------------------------------------------------------

void IExternizable::subscribeChannelEvents(bool wish)
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  RPC_Server::AccessRpcServerContext access(server);
  const std::uint32_t state = mChannelEventsState.load();
  if (access.granted() && (state & 0xFFFFu) == 0 && (wish || (state >> 16) != 0)) {
    std::vector<int> channels;
    {
      std::lock_guard<const hx::threading::Lockable> hold(*server);
      const SmartPtr<hx::threading::ThreadInfo> thread = getWorkingThreadInfo();
      server->getAddedSinkConnectorEvent().connect(this, &IExternizable::onAddedSinkConnector, thread);
      server->getRemovedSinkConnectorEvent().connect(this, &IExternizable::onRemovedSinkConnector, thread);
      for (const auto& entry : server->mConnectors) channels.push_back(entry.first);
      mChannelEventsState.fetch_add(1u);
    }
    for (int channel : channels) onAddedSinkConnector(channel);
    return;
  }
  // With no server the wish is kept until one joins.
  if (wish && (state & 0xFFFFu) == 0) mChannelEventsState.fetch_add(0x10000u);
}

void IExternizable::onRPC_ServerAdded(const SmartPtr<RPC_Server>& server)
{
  {
    WriteHold hold(*this);
    mRpcServer = server;
  }
  subscribeChannelEvents(false);
}

void IExternizable::onRPC_ServerRemoving()
{
  hx::smart_ptr::HoldAlive keep(this);
  WriteHold hold(*this);
  if (mRpcServer && (mChannelEventsState.load() & 0xFFFFu) != 0) {
    mRpcServer->getAddedSinkConnectorEvent().disconnect(this);
    mRpcServer->getRemovedSinkConnectorEvent().disconnect(this);
    mChannelEventsState = 0x10000u;
  }
  onSubscriberDisconnecting(-3, hx::sl_ConnectionClosed, false, false);
  onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, false);
  mRpcServer.reset();
  evualateAutoLifeCycleMode(true);
}

void IExternizable::onAddedSinkConnector(int) { hx::smart_ptr::HoldAlive keep(this); }

void IExternizable::onRemovedSinkConnector(int channel)
{
  hx::smart_ptr::HoldAlive keep(this);
  if (channel == getHomeChannel()) {
    onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, true);
  } else {
    onSubscriberDisconnecting(channel, hx::sl_ConnectionClosed, true, false);
  }
}

namespace {
// Sends `member` with `error` to the channels of one matrix row.
template <class M>
void tellRow(IExternizable& object, const hx::StatBitArray& channels, M member, hx::ErrorID error)
{
  if (channels.sumSetPositions() == 0) return;
  AddressLabel label(channels, 0u);
  object.remoteInvoke(label, member, error);
}
}  // namespace

void IExternizable::onSubscriberDisconnecting(int channel, hx::ErrorID error, bool passClientChanges,
                                              bool tellSubscriber)
{
  hx::smart_ptr::HoldAlive keep(this);
  std::vector<int> gone;
  bool hadClientRoots = false;
  bool hasClientRoots = false;
  StatBitArrayContext scope(64);
  hx::StatBitArray& synchronized = *scope.array();
  StatBitArrayContext waitingScope(64);
  hx::StatBitArray& waiting = *waitingScope.array();
  {
    MatrixHold hold(mSubscribers);
    if (channel == mRequestChannel || channel == -3) mRequestChannel = -2;
    hadClientRoots = hasOrIsClientRootSubscriber();
    const bool hadClientRootRow = mSubscribers.hasClientRootSubscriber();
    if (mSubscribers.width() > synchronized.width()) synchronized.Resize(hx::Point(mSubscribers.width(), 1));
    if (mSubscribers.width() > waiting.width()) waiting.Resize(hx::Point(mSubscribers.width(), 1));
    // One channel's column alone, or every column while any bit is left:
    // most objects have no subscriber at all, and a removal reaches every
    // object of a tree, each walking its children too.
    const int first = channel >= 0 ? channel : 0;
    const int end = channel >= 0 ? std::min(channel + 1, mSubscribers.width()) : mSubscribers.width();
    for (int c = first; c < end && mSubscribers.sumSetPositions() != 0; ++c) {
      bool member = false;
      for (int row = 0; row < SubscribtionStateMatrix::cRows; ++row)
        member = mSubscribers.isSet(c, static_cast<PropertyKey>(row)) || member;
      if (!member) continue;
      if (tellSubscriber && mSubscribers.isSet(c, ROOT_SUBSCRIBERS)) synchronized.Set(static_cast<unsigned>(c), 0u);
      if (tellSubscriber && mSubscribers.isSet(c, WEAK_ROOT_SUBSCRIBERS)) waiting.Set(static_cast<unsigned>(c), 0u);
      mSubscribers.ResetColumn(c);
      gone.push_back(c);
    }
    if (!gone.empty()) mSubscribers.updateStateChangeTime(hadClientRootRow);
    hasClientRoots = hasOrIsClientRootSubscriber();
  }
  if (tellSubscriber) {
    tellRow(*this, waiting, &IExternizable::OnSubscribeResponse, error);
    tellRow(*this, synchronized, &IExternizable::OnUnsubscribeEvent, error);
  }
  if (hadClientRoots != hasClientRoots) onClientsChangingSubscribtion(error, passClientChanges);
  for (const hx::smart_ptr::HoldAlive& child : heldChildren(*this))
    asObject(child)->onSubscriberDisconnecting(channel, error, false, false);
  for (int c : gone) onSubscriberDisconnected(c, error);
  evualateAutoLifeCycleMode(false);
}

void IExternizable::disconnectSubscribers()
{
  hx::smart_ptr::HoldAlive keep(this);
  onSubscriberDisconnecting(-3, hx::sl_DisconnectByOtherUsersRequest, true, true);
}

void IExternizable::onObjectHomeDisconnecting(hx::ErrorID error, bool tellHome, bool tellSubscribers)
{
  hx::smart_ptr::HoldAlive keep(this);
  StatBitArrayContext scope(64);
  hx::StatBitArray& synchronized = *scope.array();
  StatBitArrayContext waitingScope(64);
  hx::StatBitArray& waiting = *waitingScope.array();
  bool tellTheHome = false;
  bool hadClientRoots = false;
  std::uint32_t state = 0;
  {
    WriteHold hold(*this);
    MatrixHold matrix(mSubscribers);
    hadClientRoots = mSubscribers.hasClientRootSubscriber();
    if (tellSubscribers && mSubscribers.height() > WEAK_ROOT_SUBSCRIBERS) {
      if (mSubscribers.width() > synchronized.width()) synchronized.Resize(hx::Point(mSubscribers.width(), 1));
      if (mSubscribers.width() > waiting.width()) waiting.Resize(hx::Point(mSubscribers.width(), 1));
      synchronized.AssignUnion(0, mSubscribers.bits(), ROOT_SUBSCRIBERS, 1);
      waiting.AssignUnion(0, mSubscribers.bits(), WEAK_ROOT_SUBSCRIBERS, 1);
    }
    state = mSubscribtionState;
    tellTheHome = tellHome && (state & UNSUBSCRIBED) == 0;
    mSubscribers.Reset();
    if (hadClientRoots) mSubscribers.updateStateChangeTime(true);
  }
  if (tellSubscribers) {
    tellRow(*this, waiting, &IExternizable::OnSubscribeResponse, error);
    tellRow(*this, synchronized, &IExternizable::OnUnsubscribeEvent, error);
  }
  if (tellTheHome) callUnsubscribeRequest(error);
  if ((state & UNSUBSCRIBED) == 0) setSubscribtionState(UNSUBSCRIBED | (state & ROOT), -2, false, error);
  if (hadClientRoots) onClientsChangingSubscribtion(error, false);
  for (const hx::smart_ptr::HoldAlive& child : heldChildren(*this))
    asObject(child)->onObjectHomeDisconnecting(error, false, false);
  evualateAutoLifeCycleMode(false);
}

hx::ErrorID IExternizable::unsubscribe(hx::ErrorID error)
{
  if (!rpcServerIsActive()) return hx::sl_ServerNotFound;
  if ((getSubscribtionState() & UNSUBSCRIBED) != 0) return hx::sl_WrongState;
  onObjectHomeDisconnecting(error, true, true);
  return hx::NoError;
}

void IExternizable::UnsubscribeRequest(hx::ErrorID error)
{
  onSubscriberDisconnecting(SerializationContext::GetSerializationContext().GetCurrentChannel(), error, true, false);
}

void IExternizable::OnUnsubscribeEvent(hx::ErrorID error)
{
  hx::smart_ptr::HoldAlive keep(this);
  onObjectHomeDisconnecting(error, false, true);
}

void IExternizable::asyncUnsubscribe(int channel, hx::ErrorID error)
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  const SmartPtr<hx::threading::ThreadInfo> work = server ? server->getWorkThread() : SmartPtr<hx::threading::ThreadInfo>();
  hx::threading::ThreadObj* thread = work ? work->GetThreadObj() : nullptr;
  if (thread != nullptr && hx::threading::ThreadObj::currentThreadObj() != thread) {
    thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(this, &IExternizable::asyncUnsubscribe, channel, error, nullptr, nullptr)));
    return;
  }
  SerializationContext& context = SerializationContext::GetSerializationContext();
  context.PushChannel(channel);
  UnsubscribeRequest(error);
  context.PopChannel();
}

// ---- subscribing ------------------------------------------------------------------------

namespace {
// Runs `request` for `channel` on the server's work thread: posted there
// from any other thread, otherwise with the channel as the current one.
template <class F>
bool postToWorkThread(IExternizable& object, F post)
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(object);
    server = object.mRpcServer;
  }
  const SmartPtr<hx::threading::ThreadInfo> work = server ? server->getWorkThread() : SmartPtr<hx::threading::ThreadInfo>();
  hx::threading::ThreadObj* thread = work ? work->GetThreadObj() : nullptr;
  if (thread == nullptr || hx::threading::ThreadObj::currentThreadObj() == thread) return false;
  post(thread);
  return true;
}

}  // namespace

hx::ErrorID IExternizable::subscribe(int channel, const LifeCycleCfg& settings)
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  RPC_Server::AccessRpcServerContext access(server);
  if ((getSubscribtionState() & UNSUBSCRIBED) == 0) return hx::sl_WrongState;
  if (!access.granted()) return hx::sl_ServerNotFound;
  if ((getWorkBehaviour() & (IS_PROXY | IS_CLIENT)) == 0) return hx::sl_InsufficientRights;
  hx::smart_ptr::HoldAlive keep(this);
  subscribeChannelEvents(true);
  setSubscribtionState(ROOT | SUBSCRIBING, -2, true, hx::NoError);
  if (channel < 0) {
    channel = callSubscribeRequestOverRpcServer(settings);
  } else {
    callSubscribeRequest(AddressLabel(channel), hasOrIsClientRootSubscriber());
  }
  if (channel < 0) {
    onObjectHomeDisconnecting(channel == -3 ? hx::sl_NoDirectConnectionPossible : hx::sl_ServerNotFound, false, true);
  } else {
    // The home's answer may have come in on the receiving thread meanwhile:
    // a subscribed state stays.
    setSubscribtionStateWhile(SUBSCRIBING, ROOT | SUBSCRIBING, channel, true, hx::NoError);
  }
  evualateAutoLifeCycleMode(false);
  return getSubscribtionError();
}

hx::ErrorID IExternizable::subscribe(const LifeCycleCfg& settings) { return subscribe(-2, settings); }

hx::ErrorID IExternizable::subscribe(const std::string& path, const LifeCycleCfg& settings)
{
  setUrpPath(path);
  return subscribe(-2, settings);
}

void IExternizable::callSubscribeRequest(const AddressLabel& label, bool clientRoot)
{
  remoteInvoke(label, &IExternizable::SubscribeRequest, clientRoot);
}

int IExternizable::callSubscribeRequestOverRpcServer(const LifeCycleCfg& settings)
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  return server ? server->subscribe(this, settings) : -2;
}

void IExternizable::callUpdateSubscribeStateRequest(bool clientRoot)
{
  remoteInvoke(AddressLabel(), &IExternizable::UpdateSubscribeStateRequest, clientRoot);
}

void IExternizable::callUnsubscribeRequest(hx::ErrorID error)
{
  remoteInvoke(AddressLabel(), &IExternizable::UnsubscribeRequest, error);
}

void IExternizable::SubscribeRequest(bool clientRoot)
{
  const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
  // Only a peer's channel can subscribe.
  if (channel < 0) return;
  hx::smart_ptr::HoldAlive keep(this);
  bool known = false;
  bool relayWaits = false;
  bool subscribeNow = false;
  bool clientsChanged = false;
  std::uint64_t retryAt = 0;
  {
    WriteHold hold(*this);
    MatrixHold matrix(mSubscribers);
    known = mSubscribers.isSet(channel, WEAK_ROOT_SUBSCRIBERS) || mSubscribers.isSet(channel, ROOT_SUBSCRIBERS);
    if (clientRoot) {
      const bool had = mSubscribers.hasClientRootSubscriber();
      mSubscribers.Set(channel, CLIENT_ROOT_SUBSCRIBERS);
      mSubscribers.updateStateChangeTime(had);
      clientsChanged = !had;
    }
    mSubscribers.Set(channel, WEAK_ROOT_SUBSCRIBERS);
    // A relay without its home's state lets the channel wait and subscribes
    // itself on the channel's behalf.
    relayWaits = (getWorkBehaviour() & IS_PROXY) != 0 && (mSubscribtionState & SUBSCRIBED) == 0;
    if (relayWaits && (mSubscribtionState & UNSUBSCRIBED) != 0) {
      if (mSubscribtionError != hx::NoError && retryWaitMs(hx::time::time_ms()) > 0) {
        retryAt = mSubscribtionStateTime + mSubscribeRetryDelay.load();
      } else {
        subscribeNow = true;
      }
    }
  }
  if (clientsChanged) onClientsChangingSubscribtion(hx::NoError, true);
  evualateAutoLifeCycleMode(false);
  subscribeChannelEvents(true);
  if (retryAt != 0)
    scheduleLocalMessageEvent(retryAt, SmartPtr<LocalMessage>(new LocalMessage(LocalMessage::cRetrySubscribe)));
  if (subscribeNow) subscribe(-2, LifeCycleCfg());
  if (!relayWaits && !known) {
    StatBitArrayContext scope(static_cast<unsigned int>(channel + 1));
    hx::StatBitArray& channels = *scope.array();
    channels.Set(static_cast<unsigned>(channel), 0u);
    SynchronizeWaitingSubscribers(channels, 0);
  }
  evualateAutoLifeCycleMode(false);
}

void IExternizable::UpdateSubscribeStateRequest(bool clientRoot)
{
  const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
  if (channel < 0) return;
  hx::smart_ptr::HoldAlive keep(this);
  bool changed = false;
  {
    WriteHold hold(*this);
    MatrixHold matrix(mSubscribers);
    const bool had = mSubscribers.hasClientRootSubscriber();
    if (clientRoot) {
      mSubscribers.Set(channel, CLIENT_ROOT_SUBSCRIBERS);
    } else {
      mSubscribers.Reset(channel, CLIENT_ROOT_SUBSCRIBERS);
    }
    mSubscribers.updateStateChangeTime(had);
    changed = had != mSubscribers.hasClientRootSubscriber();
  }
  if (changed) onClientsChangingSubscribtion(hx::sl_RemovedLastClient, true);
}

void IExternizable::asyncSubscribe(int channel, bool clientRoot)
{
  if (postToWorkThread(*this, [&](hx::threading::ThreadObj* thread) {
        thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            hx::delegate::bind_w_args(this, &IExternizable::asyncSubscribe, channel, clientRoot, nullptr, nullptr)));
      }))
    return;
  ChannelScope scope(channel);
  SubscribeRequest(clientRoot);
}

void IExternizable::asyncUpdateSubscribeState(int channel, bool clientRoot)
{
  if (postToWorkThread(*this, [&](hx::threading::ThreadObj* thread) {
        thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
            this, &IExternizable::asyncUpdateSubscribeState, channel, clientRoot, nullptr, nullptr)));
      }))
    return;
  ChannelScope scope(channel);
  UpdateSubscribeStateRequest(clientRoot);
}

void IExternizable::SynchronizeWaitingSubscribers(hx::StatBitArray& channels, unsigned int filter)
{
  hx::smart_ptr::HoldAlive keep(this);
  // Filter 0 lets every connector through.
  AddressLabel label(channels, filter == 0 ? CONNECTOR_BEHAVIOUR_ANY : static_cast<ConnectorBehaviour>(filter));
  remoteInvoke(label, &IExternizable::Copy, static_cast<const IExternizable&>(*this));
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  RPC_Server::AccessRpcServerContext access(server);
  if (!access.granted()) return;
  label.mMethod.clear();
  label.mPath.clear();
  remoteInvoke(label, &IExternizable::OnSubscribeResponse, hx::NoError);
}

void IExternizable::OnSubscribeResponse(hx::ErrorID error)
{
  hx::smart_ptr::HoldAlive keep(this);
  if (error != hx::NoError) {
    onObjectHomeDisconnecting(error, false, true);
    return;
  }
  StatBitArrayContext scope(64);
  hx::StatBitArray& waiting = *scope.array();
  bool forward = false;
  {
    WriteHold hold(*this);
    MatrixHold matrix(mSubscribers);
    if ((mSubscribtionState & SUBSCRIBING) != 0 && hx::FullLog::isLevelEnabled(hx::LogError))
      hx::FullLog(hx::LogError, "libs/serialization/src/presentation/IExternizable", 804).stream()
          << "received a OnSubscribe for an wrong state (" << mSubscribtionState << ")";
    if ((getWorkBehaviour() & IS_PROXY) != 0 && (mSubscribtionState & SUBSCRIBED) != 0 &&
        mSubscribers.getSetPositions(WEAK_ROOT_SUBSCRIBERS) != 0) {
      if (mSubscribers.width() > waiting.width()) waiting.Resize(hx::Point(mSubscribers.width(), 1));
      waiting.AssignUnion(0, mSubscribers.bits(), ROOT_SUBSCRIBERS, 1);
      waiting.AssignUnion(0, mSubscribers.bits(), WEAK_ROOT_SUBSCRIBERS, 1);
      forward = true;
    }
  }
  if (forward) SynchronizeWaitingSubscribers(waiting, 0);
}

void IExternizable::setRootSubscribedBy(int channel)
{
  if (channel < 0) return;
  hx::smart_ptr::HoldAlive keep(this);
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  {
    std::unique_lock<const hx::threading::Lockable> multiplexer;
    if (server) multiplexer = std::unique_lock<const hx::threading::Lockable>(*server);
    if (!server || server->isConnected(channel)) {
      MatrixHold matrix(mSubscribers);
      const bool had = mSubscribers.hasClientRootSubscriber();
      mSubscribers.Set(channel, SUBSCRIBERS);
      mSubscribers.Set(channel, ROOT_SUBSCRIBERS);
      mSubscribers.Set(channel, CLIENT_ROOT_SUBSCRIBERS);
      mSubscribers.Reset(channel, WEAK_ROOT_SUBSCRIBERS);
      mSubscribers.updateStateChangeTime(had);
    }
  }
  evualateAutoLifeCycleMode(false);
}

void IExternizable::onClientsChangingSubscribtion(hx::ErrorID error, bool tellHome)
{
  hx::smart_ptr::HoldAlive keep(this);
  const bool clients = hasClientRootSubscriber();
  const bool following = (getSubscribtionState() & (SUBSCRIBING | SUBSCRIBED)) != 0;
  if (!clients && following) {
    if (mAutoLifeCycleDelay.load() == 0) {
      onObjectHomeDisconnecting(error, tellHome, false);
    } else if (tellHome) {
      callUpdateSubscribeStateRequest(hasOrIsClientRootSubscriber());
      std::int64_t changed = 0;
      {
        MatrixHold hold(mSubscribers);
        changed = mSubscribers.mStateChangeTime < 0 ? 0 : mSubscribers.mStateChangeTime;
      }
      scheduleLocalMessageEvent(static_cast<std::uint64_t>(changed) + mAutoLifeCycleDelay.load(),
                                SmartPtr<LocalMessage>(new LocalMessage(LocalMessage::cClientsLeftTimeout)));
    }
  } else if (clients && tellHome && following) {
    callUpdateSubscribeStateRequest(hasOrIsClientRootSubscriber());
  }
  mConnectionChangeEvent(this);
  onClientsChangingSubscribtion(clients);
}

// ---- weak references ------------------------------------------------------------------

SmartPtr<presentation::WeakReferenceData> IExternizable::createWeakReference() const
{
  const std::string path = getRessourcePath();
  const TypeInfo* record = getTypeInfo();
  SmartPtr<presentation::WeakReferenceData> reference(new presentation::WeakReferenceData());
  reference->mResourcePath = path;
  reference->mType = record != nullptr ? record->GetXmlName_c_str() : "";
  return reference;
}

bool IExternizable::isMyself(const SmartPtr<presentation::WeakReferenceData>& reference) const
{
  if (!reference) return true;
  const TypeInfo* record = getTypeInfo();
  if (record == nullptr || reference->mType != record->GetXmlName_c_str()) return false;
  SmartPtr<RPC_Server> server;
  std::string own;
  {
    ReadHold hold(*this);
    server = mRpcServer;
    own = mInstanceName;
  }
  if (server) own = server->getNetworkAddress() + own;
  const std::string& path = reference->mResourcePath;
  if (path.size() < own.size() || path.compare(path.size() - own.size(), own.size(), own) != 0) return false;
  // Whole segments only: "xB/obj" is not the object "obj" of "B/".
  const std::size_t before = path.size() - own.size();
  return before == 0 || path[before - 1] == '/';
}

bool IExternizable::setUrpPath(const presentation::WeakReferenceData& reference)
{
  return setUrpPath(reference.mResourcePath);
}

hx::ErrorID IExternizable::subscribe(const SmartPtr<presentation::WeakReferenceData>& reference,
                                     const LifeCycleCfg& settings)
{
  SmartPtr<RPC_Server> server;
  {
    ReadHold hold(*this);
    server = mRpcServer;
  }
  std::string path;
  BehaviourTraitsConstants behaviour = IS_UNKNOWN;
  {
    RPC_Server::AccessRpcServerContext access(server);
    if (!access.granted()) return hx::sl_ServerNotFound;
    NameResolution* naming = server->getNameResolution();
    if (naming != nullptr) path = naming->ResolveWeakReference(&behaviour, reference);
  }
  if (path.empty() || behaviour == IS_UNKNOWN) return hx::sl_CannotResolveRoute;
  setUrpPath(path);
  return subscribe(-2, settings);
}

void IExternizable::evualateAutoLifeCycleMode(bool keepAlive)
{
  if (!mAutoLifeCycleEnabled.load() || isShutDown()) return;
  hx::threading::ThreadObj* owner = ownerThread();
  if (owner != nullptr && !isCurrentThread()) {
    owner->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(this, &IExternizable::evualateAutoLifeCycleMode, keepAlive, nullptr, nullptr)));
    return;
  }
  // Dropping the self reference may end the object: that happens when this
  // hold goes, after the last use of the object.
  hx::smart_ptr::HoldAlive keep(this);
  if (keepAlive && !mAutoLifeCyclePointer) setAutoLifeCyclePointer(false);
  int subscribers = 0;
  std::int64_t changed = -1;
  {
    MatrixHold hold(mSubscribers);
    subscribers = mSubscribers.getSetPositions(SUBSCRIBERS) + mSubscribers.getSetPositions(ROOT_SUBSCRIBERS) +
                  mSubscribers.getSetPositions(WEAK_ROOT_SUBSCRIBERS);
    changed = mSubscribers.mStateChangeTime;
  }
  if (subscribers != 0) {
    if (!mAutoLifeCyclePointer) setAutoLifeCyclePointer(true);
    return;
  }
  if (!mAutoLifeCyclePointer || getNumberAtLeastWeakRootSubscribers() != 0) return;
  const std::uint64_t deadline = static_cast<std::uint64_t>(changed < 0 ? 0 : changed) + mAutoLifeCycleDelay.load();
  if (hx::time::time_ms() >= deadline) {
    resetAutoLifeCyclePointer();
  } else {
    scheduleLocalMessageEvent(deadline, SmartPtr<LocalMessage>(new LocalMessage(LocalMessage::cEvaluateAutoLifeCycle)));
  }
}

void IExternizable::setAutoLifeCyclePointer(bool force)
{
  if (mAutoLifeCyclePointerCount == 0 || force) mAutoLifeCyclePointer = this;
  ++mAutoLifeCyclePointerCount;
}

void IExternizable::resetAutoLifeCyclePointer()
{
  onAnnounceResetAutoLifeCyclePointer();
  SmartPtr<IExternizable> dropped(std::move(mAutoLifeCyclePointer));
}

bool IExternizable::hasAutoLifeCyclePointer() const { return static_cast<bool>(mAutoLifeCyclePointer); }

std::uint32_t IExternizable::getAutoLifeCyclePointerCount() const { return mAutoLifeCyclePointerCount; }

// ---- diagnostics ------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const IExternizable& object)
{
  {
    ReadHold hold(object);
    const TypeInfo* record = object.getTypeInfo();
    const int subscribers = object.mSubscribers.getSetPositions(SUBSCRIBERS);
    const std::uint32_t mask = object.mSubscribers.getClientMask(SUBSCRIBERS);
    const std::ios::fmtflags flags = os.flags();
    os << hx::tab << object.mUrpPath << " <--> " << (record != nullptr ? record->GetCppName() : std::string("unknown"))
       << "   ( " << std::dec << subscribers << "(0x" << std::hex << subscribers << ")" << std::dec << ", "
       << ((object.mSubscribtionState & (IExternizable::SUBSCRIBING | IExternizable::SUBSCRIBED)) != 0 ? "1" : "0")
       << "(channel: " << static_cast<std::uint32_t>(object.mHomeChannel) << ")" << ", " << subscribers << "(0x"
       << std::hex << mask << ")" << ")" << '\n';
    os.flags(flags);
  }
  const std::vector<hx::smart_ptr::HoldAlive> children = heldChildren(object);
  hx::FullLog::incTab(1.0f);
  for (const hx::smart_ptr::HoldAlive& child : children) os << *asObject(child);
  hx::FullLog::incTab(-1.0f);
  return os;
}

bool SortIExternizableForPath::operator()(const IExternizable* a, const IExternizable* b) const
{
  if (a == nullptr || b == nullptr) return a < b;
  const int ha = a->getHomeChannel();
  const int hb = b->getHomeChannel();
  if (ha != hb) return ha < hb;
  return a->getUrpPath() < b->getUrpPath();
}

// ---- "Copy" -------------------------------------------------------------------------------

namespace {
std::atomic<CopyRpcCall::StateRefreshedHook> gStateRefreshedHook{nullptr};
}  // namespace

void CopyRpcCall::setStateRefreshedHook(StateRefreshedHook hook) { gStateRefreshedHook = hook; }

CopyRpcCall::CopyRpcCall()
    : RpcCall<void (IExternizable::*)(const IExternizable&)>("Copy", METHOD_RESPONSE, &IExternizable::Copy, 0)
{
}

void CopyRpcCall::Invoke(IExternizable* target, Message& message) const
{
  if (target == nullptr) return;
  // In one step: the subscribing thread may set the home channel right now,
  // and a state read before that and written back after would take it away
  // again while the object's requests already go out.
  target->refreshSubscribtionState();
  if (const StateRefreshedHook hook = gStateRefreshedHook.load()) hook(*target);
  TryReadReferenceScope reference(message);
  if (!reference.reference().empty()) {
    // The sender knows the object synchronized over this channel already.
    const std::uint32_t state = target->getSubscribtionState();
    target->setSubscribtionState((state & IExternizable::ROOT) | IExternizable::SUBSCRIBED,
                                 SerializationContext::GetSerializationContext().GetCurrentChannel(), false,
                                 hx::NoError);
  } else {
    target->deserialize(message);
  }
  target->Copy(*target);
}

void CopyRpcCall::rawInvoke(IExternizable* target, const ArgContainer& args) const
{
  if (target == nullptr || args.mCount < 1 || args.mArgs[0] == nullptr) return;
  target->Copy(*static_cast<const IExternizable*>(args.mArgs[0]));
}

}  // namespace sl

namespace sl::detail {

namespace {
// Remote objects read inside remote objects on this thread. A class that
// holds a pointer to its own kind (the type twins, the object-info tree)
// would otherwise recurse without end on a message that ends early, and a
// peer could nest deeper than the stack holds.
constexpr int cMaxNestedObjects = 200;
thread_local int gNestedObjects = 0;
struct NestingScope {
  NestingScope() { ++gNestedObjects; }
  ~NestingScope() { --gNestedObjects; }
};
}  // namespace

ISerializable* readRemoteObject(Message& m, ISerializable* (*make)(), bool (*accepts)(const ISerializable*))
{
  NestingScope nesting;
  if (gNestedObjects > cMaxNestedObjects) {
    logCannotCreate(nullptr);
    ReadComplexTypeScope skipped(m);
    return nullptr;
  }
  std::string referenced;
  {
    TryReadReferenceScope reference(m);
    referenced = reference.reference();
  }
  // A reference names an object of the current server, relative to the
  // object being read; with no server there is no object.
  if (!referenced.empty()) {
    hx::smart_ptr::HoldAlive hold;
    IExternizable* object = GetObjectPtr(hold, referenced);
    return object != nullptr && accepts(object) ? object : nullptr;
  }
  const std::string type = m.ReadTypeName();
  // No value at all (a message that ended early): nothing to make.
  if (type.empty()) return nullptr;
  ISerializable* made = nullptr;
  if (m.getTypeRepository()) made = m.getTypeRepository()->ContextAwareCreate(type);
  if (made == nullptr && make != nullptr) made = make();
  if (made == nullptr || !accepts(made)) {
    if (made != nullptr) SmartPtr<ISerializable> discard(made);
    logCannotCreate(nullptr);
    ReadComplexTypeScope skipped(m);
    return nullptr;
  }
  ISerializable* result = made->deserialize(m);
  if (result != made) SmartPtr<ISerializable> discard(made);
  if (result != nullptr && !accepts(result)) return nullptr;
  return result;
}

}  // namespace sl::detail
