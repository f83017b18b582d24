#pragma once
// sl::IExternizable: the base class of every object a peer can see across a
// channel. An object is named by a path (location and instance name), bound
// to an owner thread, called by one-way reflected calls decoded from a
// message (localInvoke) or with decoded arguments (rawInvoke), written into
// messages as its full state or as a reference (serialize), and records
// which channels subscribe it, by role (mSubscribers).
//
// Objects are held by SmartPtr; a last reference dropped off the owner
// thread deletes the object on its owner thread.
//
// Locks, one order for the whole system (kept by every later user):
//   1. the object lock (the ReaderWriterLockable base, write side for every
//      change of names, root and subscription state) before the matrix lock
//      (mSubscribers);
//   2. a multiplexer's main lock before a matrix lock;
//   3. an object lock before a repository's lock, and never an object lock
//      taken while a repository lock is held;
//   4. children (mChildren, own lock) are visited after the visiting
//      operation has released its holds of the other locks;
//   5. the process-wide lock of the root links (a child leaving its root,
//      an ending root letting go of dying children) before an object lock
//      and a children lock.
// mBehaviourTraits and mWorkBehaviour are caches read without a lock.
//
// Bad input: paths are taken as they are (see AddressLabel's predicates);
// a call naming a method the record lacks, or a private one, is refused
// with sl_UnknownMethod unless onFailedLocalInvoke takes it; a state read
// into an object of another class gives sl_WrongType and no object.
#include "Reflection.h"
#include "delegate/CallBack.h"
#include "delegate/HoldAlive.h"
#include "delegate/Signal.h"
#include "presentation/AddressLabel.h"
#include "presentation/CallStack.h"
#include "presentation/LifeCycleCfg.h"
#include "presentation/LocalMessage.h"
#include "presentation/SerializationContext.h"
#include "presentation/SubscribtionStateMatrix.h"
#include "ErrorID.h"
#include "threading/CreateLockableType.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ReaderWriterLockable.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <tuple>
#include <string>
#include <utility>

namespace hx {
// The tag of the constructors that build an object without a name.
struct Empty {};
namespace threading {
class ThreadInfo;
class ThreadObj;
}  // namespace threading
}  // namespace hx

namespace sl::detail {

// A remote object where a pointer to one is read: a reference names an
// object of the current RPC server (none without one); otherwise the
// message's type repository makes the object for the type name read, or
// `make` does, and the object reads its state. `accepts` tells whether an
// object is of the pointer's class; any other is discarded. The result
// belongs to the caller.
ISerializable* readRemoteObject(Message& m, ISerializable* (*make)(), bool (*accepts)(const ISerializable*));

template <class T>
concept RemoteObject = std::is_base_of_v<IExternizable, T>;

// Smart pointers to remote objects: written like any smart pointer, read
// through readRemoteObject.
template <class T>
  requires RemoteObject<std::remove_cv_t<T>>
struct Kind<hx::smart_ptr::SmartPtr<T>> {
  using Pointee = std::remove_cv_t<T>;
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    const TypeInfo* pointee = RpcProperty<T>::getStaticTypeInfo();
    return makePattern(slot, pointee, nullptr, "hx::smart_ptr", "SmartPtr<%cpp0>", "%xml0", nullptr,
                       TypeInfo::IS_SMART_POINTER | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    writePointee(Self::getStaticTypeInfo()->mNestedTypes.front(), m,
                 static_cast<const hx::smart_ptr::SmartPtr<T>*>(address)->get());
  }
  template <class Self>
  static void* read(void* address, Message& m)
  {
    auto& target = *static_cast<hx::smart_ptr::SmartPtr<T>*>(address);
    ISerializable* (*make)() = nullptr;
    if constexpr (Makeable<Pointee>) make = []() -> ISerializable* { return new Pointee(); };
    ISerializable* object = readRemoteObject(
        m, make, [](const ISerializable* o) { return dynamic_cast<const Pointee*>(o) != nullptr; });
    target = object != nullptr ? dynamic_cast<Pointee*>(object) : nullptr;
    return address;
  }
};

}  // namespace sl::detail

// In the body of every class derived from sl::IExternizable: its
// reflection and the virtual look-up of its record.
#define SL_EXTERNIZABLE_CLASS(Class) \
  SL_REFLECTED_CLASS(Class) \
  const ::sl::TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }

namespace sl {

class RPC_Server;
namespace presentation {
class WeakReferenceData;
}

namespace detail {
template <class M>
struct MemberParameters;
template <class C, class... P>
struct MemberParameters<void (C::*)(P...)> {
  using types = std::tuple<std::decay_t<P>...>;
};
template <class C, class... P>
struct MemberParameters<void (C::*)(P...) const> {
  using types = std::tuple<std::decay_t<P>...>;
};
template <class P, class A>
void writeCallArg(Message& message, const A& arg)
{
  // A remote object is written as itself: it cannot be copied.
  if constexpr (std::is_base_of_v<ISerializable, P> && std::is_base_of_v<P, A>) {
    writeValue<P>(message, arg);
  } else {
    const P value(arg);
    writeValue(message, value);
  }
}
template <class T, std::size_t... I, class... A>
void writeCallArgs(Message& message, std::index_sequence<I...>, const A&... args)
{
  (writeCallArg<std::tuple_element_t<I, T>>(message, args), ...);
}
// The arguments of a call, each as the member's parameter type.
template <class M, class... A>
void writeCallArgs(Message& message, const A&... args)
{
  using T = typename MemberParameters<M>::types;
  static_assert(std::tuple_size_v<T> == sizeof...(A), "a call passes every parameter");
  writeCallArgs<T>(message, std::index_sequence_for<A...>{}, args...);
}
}  // namespace detail

class IExternizable : public ISerializable,
                      public virtual hx::delegate::CallBack,
                      public virtual hx::threading::ReaderWriterLockable {
  SL_REFLECTED_CLASS(IExternizable)
  SL_CREATABLE_CLASS(IExternizable)

public:
  using SubscribtionStateMatrix = sl::SubscribtionStateMatrix;
  using PropertyKey = sl::PropertyKey;
  // Bits: 1 unsubscribed, 2 subscribing, 4 subscribed, 8 root.
  enum SubscribtionState : std::uint32_t {
    UNSUBSCRIBED = 1,
    SUBSCRIBING = 2,
    SUBSCRIBED = 4,
    ROOT = 8,
  };
  using InvokeResult = std::pair<hx::ErrorID, hx::threading::ThreadObj*>;

  IExternizable();
  explicit IExternizable(const hx::Empty&);
  explicit IExternizable(const std::string& path);
  IExternizable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread);
  explicit IExternizable(hx::threading::ThreadObj* thread);
  IExternizable(const std::string& path, hx::threading::ThreadObj* thread);
  explicit IExternizable(const SmartPtr<hx::threading::ThreadInfo>& thread);
  // A sibling of `other` under `name`; with `copySubscriptions` its
  // subscriber matrix and request channel, with `copyState` its
  // subscription state are taken over.
  IExternizable(const IExternizable& other, const std::string& name, bool copySubscriptions, bool copyState);
  IExternizable(const IExternizable&) = delete;
  IExternizable& operator=(const IExternizable&) = delete;
  ~IExternizable() override;

  // ---- ISerializable ----
  void serialize(Message& message) const override;
  IExternizable* deserialize(Message& message) override;
  IExternizable* rawDeserialize(Message& message) override;
  BehaviourTraitsConstants getWorkBehaviour() const override;
  void configure(const std::string& path, BehaviourTraitsConstants behaviour, bool autoLifeCycle,
                 unsigned int autoLifeCycleDelayMs, unsigned int subscribeRetryDelayMs) override;

  virtual const TypeInfo* initTypeInfo() const;

  // ---- hooks ----
  virtual void onObjectHomeConnected() {}
  virtual void onSubscriberConnected(int /*channel*/) {}
  virtual void onSubscriberDisconnected(int /*channel*/, hx::ErrorID /*error*/) {}
  virtual void onClientsChangingSubscribtion(bool /*hasClientRoots*/) {}
  virtual void onObjectHomeDisconnected(hx::ErrorID /*error*/) {}
  // Runs after a "Copy" call replaced the object's state.
  virtual void Copy(const IExternizable& /*state*/) {}
  virtual void onLocalMessage(const SmartPtr<LocalMessage>& /*message*/) {}
  // For a method name the record lacks (or a private method received):
  // true when the derived class handled the call.
  virtual bool onFailedLocalInvoke(const std::string& /*method*/, Message& /*message*/) { return false; }
  virtual bool onFailedRawInvoke(const std::string& /*method*/, const ArgContainer& /*args*/) { return false; }
  virtual void onAnnounceResetAutoLifeCyclePointer() {}

  // ---- server and channels ----
  // The server took the object into its repository / is about to remove it.
  virtual void onRPC_ServerAdded(const SmartPtr<RPC_Server>& server);
  virtual void onRPC_ServerRemoving();
  // The receivers of the server's channel signals.
  virtual void onAddedSinkConnector(int channel);
  virtual void onRemovedSinkConnector(int channel);
  // A subscriber (-3: every subscriber) leaves: its bits go from every row;
  // the subscriber-disconnected hook runs for each and, with
  // `passClientChanges`, a change of client roots is passed on.
  void onSubscriberDisconnecting(int channel, hx::ErrorID error, bool passClientChanges, bool tellSubscriber);
  // Every subscriber leaves with sl_DisconnectByOtherUsersRequest and is told.
  void disconnectSubscribers();
  // The object loses its home: its synchronized subscribers are told
  // ("OnUnsubscribeEvent"), with `tellHome` the home too ("UnsubscribeRequest"),
  // the matrix is cleared and the object becomes unsubscribed with `error`.
  void onObjectHomeDisconnecting(hx::ErrorID error, bool tellHome, bool tellSubscribers);
  // Leaves the home: sl_ServerNotFound without a server, sl_WrongState when
  // not subscribed.
  virtual hx::ErrorID unsubscribe(hx::ErrorID error);

  // ---- subscribing (the proxy's half) ----
  // Subscribes over `channel`, or with a channel below 0 through the
  // server's route to the home. sl_WrongState when not unsubscribed,
  // sl_ServerNotFound without server (or without route),
  // sl_InsufficientRights for an object that is neither proxy nor client,
  // sl_NoDirectConnectionPossible when the route search finds the path
  // local; otherwise the error of an attempt that failed at once, or 0.
  virtual hx::ErrorID subscribe(int channel, const LifeCycleCfg& settings);
  hx::ErrorID subscribe(const LifeCycleCfg& settings);
  // Takes `path` as the object's path first.
  hx::ErrorID subscribe(const std::string& path, const LifeCycleCfg& settings);
  // Points the object at the referenced one: sl_ServerNotFound without a
  // server, sl_CannotResolveRoute (path and state unchanged) when name
  // resolution knows no way to it.
  hx::ErrorID subscribe(const SmartPtr<presentation::WeakReferenceData>& reference, const LifeCycleCfg& settings);
  virtual void callSubscribeRequest(const AddressLabel& label, bool clientRoot);
  // The channel the request went over; negative without a route.
  virtual int callSubscribeRequestOverRpcServer(const LifeCycleCfg& settings);
  virtual void callUpdateSubscribeStateRequest(bool clientRoot);
  virtual void callUnsubscribeRequest(hx::ErrorID error);
  // Reflected: the home's confirmation (0) or refusal.
  virtual void OnSubscribeResponse(hx::ErrorID error);

  // ---- subscribing (the home's half) ----
  // Reflected requests of the channel of the message being handled.
  void SubscribeRequest(bool clientRoot);
  void UpdateSubscribeStateRequest(bool clientRoot);
  // The same for a given channel, on the server's work thread.
  void asyncSubscribe(int channel, bool clientRoot);
  void asyncUpdateSubscribeState(int channel, bool clientRoot);
  // Sends "Copy" with the state and "OnSubscribeResponse" 0 to row 0 of
  // `channels` (the connector-behaviour filter of the label).
  void SynchronizeWaitingSubscribers(hx::StatBitArray& channels, unsigned int filter);
  // Makes a connected channel a synchronized client-root subscriber at once.
  void setRootSubscribedBy(int channel);
  // Row 3 became empty or non-empty: a relay without end consumers gives its
  // home up (at once, or after mAutoLifeCycleDelay through 4097); with
  // `tellHome` the home learns the new client-root answer.
  void onClientsChangingSubscribtion(hx::ErrorID error, bool tellHome);

  // ---- weak references ----
  SmartPtr<presentation::WeakReferenceData> createWeakReference() const;
  // Whether the reference names this object (an empty one does).
  bool isMyself(const SmartPtr<presentation::WeakReferenceData>& reference) const;
  bool setUrpPath(const presentation::WeakReferenceData& reference);
  // Reflected: a subscriber on the calling channel leaves / the home drops
  // this object.
  void UnsubscribeRequest(hx::ErrorID error);
  virtual void OnUnsubscribeEvent(hx::ErrorID error);
  // UnsubscribeRequest for `channel` on the server's work thread.
  void asyncUnsubscribe(int channel, hx::ErrorID error);

  // ---- naming and placement ----
  bool registerAs(const std::string& path);
  bool registerAs(const std::string& location, const std::string& name);
  bool setUrpPath(const std::string& path);
  bool setUrpPath(const std::string& location, const std::string& name);
  void setUrpPathElements(const std::string& path);
  std::string getRessourcePath() const;
  void setRootObj(const IExternizable* root);
  void RegisterChild(IExternizable* child);
  void DeregisterChild(IExternizable* child);
  void RemoveRootObj(const IExternizable* root);
  void localUnlinkFromRoot();
  // Detaches the object and, recursively, its children from their server
  // and their root.
  void localUnlink();
  bool isOwnedByType(const std::string& cppTypeName) const;
  bool isOwnedByObject(const std::string& name) const;

  std::string getUrpPath() const;
  std::string getUrpLocation() const;
  std::string getInstanceName() const;
  const IExternizable* getRootObj() const { return mRootObj.load(); }
  std::set<IExternizable*> getChildren() const;

  // ---- type and behaviour ----
  // The record, cached.
  const TypeInfo* getTypeInfo() const;
  BehaviourTraitsConstants getBehaviourTraits() const;
  void setWorkBehaviour(BehaviourTraitsConstants behaviour);
  void setAutoLifeCycle(bool enabled, unsigned int delayMs);
  void setSubscribeRetry(unsigned int delayMs) { mSubscribeRetryDelay = delayMs; }
  static unsigned int splitObjectType(std::string& type, std::string& appendix, const std::string& className);
  static unsigned int splitFooType(std::string& prefix, std::string& base, std::string& appendix,
                                   const std::string& methodName);
  static void onFinishReflectionSetup(TypeInfo* record);
  static void reflectClass(ClassRecipe<IExternizable>& recipe);

  // ---- thread and server ----
  SmartPtr<hx::threading::ThreadInfo> getWorkingThreadInfo() const;
  bool rpcServerIsActive() const;
  bool checkConsistency() const { return true; }

  // ---- invocation ----
  InvokeResult localInvoke(const std::string& method, Message& message);
  hx::ErrorID rawInvoke(const std::string& method, const ArgContainer& args);
  bool isWithinRequestContext() const;
  hx::ErrorID scheduleLocalMessageEvent(unsigned long deadlineMs, const SmartPtr<LocalMessage>& message) const;
  void onPrivateLocalMessageEvent(const SmartPtr<LocalMessage>& message);

  // Sends one call of `member` to the label's destinations. Without a
  // server nothing is sent.
  template <class M, class... A>
  void remoteInvoke(const AddressLabel& label, M member, const A&... args);
  // remoteInvoke, then the member runs on this object too.
  template <class M, class A>
  void allInvoke(const AddressLabel& label, M member, const A& arg);

  // ---- serialization ----
  void rawSerialize(Message& message) const;
  void rawSerialize(Message& message, const TypeInfo* record, int depth) const;
  static IExternizable* rawDeserialize(IExternizable* target, Message& message, const TypeInfo* record);

  // ---- subscription state and synchronization ----
  void setSubscribtionState(std::uint32_t state, int homeChannel, bool toChildren, hx::ErrorID error);
  // As setSubscribtionState, but only while the state has a bit of
  // `required`, looked at under the same hold as the write: a state another
  // thread set meanwhile is never overwritten by one decided on before it.
  // True when it was set.
  bool setSubscribtionStateWhile(std::uint32_t required, std::uint32_t state, int homeChannel, bool toChildren,
                                 hx::ErrorID error);
  // The state time becomes now and the last error is cleared; state and home
  // channel stay as they are in that very moment.
  void refreshSubscribtionState();
  void setRootSubscribtion();
  bool isSynchronizedWith(const AddressLabel* label) const;
  bool isSubscribedBy(const AddressLabel* label) const;
  void setAsSynchronized(const AddressLabel* label, bool received);
  void onSubscriberConnected(const hx::StatBitArray& channels);
  std::uint32_t getSubscribtionState() const;
  int getHomeChannel() const;
  int getRequestChannel() const;
  hx::ErrorID getSubscribtionError() const;
  std::uint64_t getSubscribtionStateTime() const;
  int getNumberSubscribers() const;
  int getNumberRootSubscribers() const;
  int getNumberWeakRootSubscribers() const;
  int getNumberAtLeastWeakRootSubscribers() const;
  hx::StatBitArray* getSubscribers(StatBitArrayContext& scope) const;
  hx::StatBitArray* getAtLeastWeakRootSubscribers(StatBitArrayContext& scope) const;
  bool hasClientRootSubscriber() const;
  bool hasClientRootSubscriber(int channel) const;
  bool hasOrIsClientRootSubscriber() const;

  // ---- life cycle ----
  // A connection to the server's channel signals; without a server only
  // the wish is recorded.
  void subscribeChannelEvents(bool wish);
  void evualateAutoLifeCycleMode(bool keepAlive);
  void setAutoLifeCyclePointer(bool force);
  void resetAutoLifeCyclePointer();
  bool hasAutoLifeCyclePointer() const;
  std::uint32_t getAutoLifeCyclePointerCount() const;
  std::uint32_t getChannelEventsState() const { return mChannelEventsState.load(); }

  // The channel of the call during which the object was built.
  int mCreationChannel = -2;
  SmartPtr<RPC_Server> mRpcServer;
  mutable const TypeInfo* mTypeInfo = nullptr;
  mutable std::atomic<std::uint32_t> mBehaviourTraits{0};
  mutable std::atomic<std::uint32_t> mWorkBehaviour{0};
  std::string mUrpLocation;
  std::string mInstanceName;
  std::string mUrpPath;
  hx::threading::CreateLockableType<std::set<IExternizable*>> mChildren;
  // Cleared by an ending root while this object's destructors may run on
  // another thread (see localUnlink).
  std::atomic<const IExternizable*> mRootObj{nullptr};
  hx::delegate::signal2<IExternizable*, const std::string&> mInvokedEvent;
  hx::delegate::signal1<IExternizable*> mConnectionChangeEvent;
  std::uint32_t mSubscribtionState = UNSUBSCRIBED;
  int mHomeChannel = -2;
  std::uint64_t mSubscribtionStateTime = 0;
  hx::ErrorID mSubscribtionError = hx::NoError;
  SubscribtionStateMatrix mSubscribers;
  std::atomic<std::uint32_t> mAutoLifeCycleDelay{0};
  std::atomic<std::uint32_t> mSubscribeRetryDelay{0};
  int mRequestChannel = -2;
  std::atomic<bool> mAutoLifeCycleEnabled{false};
  std::uint32_t mAutoLifeCyclePointerCount = 0;
  SmartPtr<IExternizable> mAutoLifeCyclePointer;
  std::atomic<std::uint32_t> mChannelEventsState{0};

  // The slow-call watch, in microseconds.
  static constexpr std::uint32_t cCallDurationLimitQs = 50000;
  // How long a relay's subscription may stay unanswered while peers wait.
  static constexpr std::uint32_t cSubscribeTimeoutMs = 60000;

private:
  void init();
  void nameNew();
  // Lets go of the children whose destructors have begun on other threads,
  // touching nothing of them beyond their marks.
  void releaseDyingChildren();
  void markConstructed(std::uint32_t mark) const;
  void bindTo(hx::threading::ThreadObj* thread);
  // The sending half of remoteInvoke (the server's part joins with the
  // server): completes the label and reports whether a call could go.
  bool prepareRemoteCall(AddressLabel& label, const MethodInfo* method) const;
  // What is left of the retry pause after the last failure, at `now`.
  std::int32_t retryWaitMs(std::uint64_t now) const;
};

// The object's line and, indented, its children's.
std::ostream& operator<<(std::ostream& os, const IExternizable& object);

// Orders by home channel, then by path; null pointers by address.
struct SortIExternizableForPath {
  bool operator()(const IExternizable* a, const IExternizable* b) const;
};

// The record of the reflected method "Copy": a reference marks the object
// subscribed over the message's channel, a full state is read into it;
// either way the Copy hook runs.
class CopyRpcCall : public RpcCall<void (IExternizable::*)(const IExternizable&)> {
public:
  CopyRpcCall();
  void Invoke(IExternizable* target, Message& message) const override;
  void rawInvoke(IExternizable* target, const ArgContainer& args) const override;

  // For tests: runs on the receiving thread once the receiver's state time
  // was refreshed, before the argument is read. Null for none.
  using StateRefreshedHook = void (*)(IExternizable& target);
  static void setStateRefreshedHook(StateRefreshedHook hook);
};

// Pushes an object as the thread's current object for a scope.
class CurrentObjectScope {
public:
  explicit CurrentObjectScope(const IExternizable* object)
  {
    SerializationContext::GetSerializationContext().PushCurrentObject(object);
  }
  ~CurrentObjectScope() { SerializationContext::GetSerializationContext().PopCurrentObject(); }
  CurrentObjectScope(const CurrentObjectScope&) = delete;
  CurrentObjectScope& operator=(const CurrentObjectScope&) = delete;
};

}  // namespace sl

#include "presentation/RPC_Server.h"

namespace sl {

template <class M, class... A>
void IExternizable::remoteInvoke(const AddressLabel& constLabel, M member, const A&... args)
{
  // Completion writes into the label, as the caller's label is meant to be
  // filled for the send path.
  AddressLabel& label = const_cast<AddressLabel&>(constLabel);
  SmartPtr<RPC_Server> server;
  {
    hx::threading::ReadHold hold(*this);
    server = mRpcServer;
  }
  if (!server) return;
  RPC_Server::CreateAndSendMessageContext send(&label, server);
  const MethodInfo* method = nullptr;
  if (label.mMethod.empty()) method = label.AddMethod(member, this);
  if (!prepareRemoteCall(label, method)) return;
  IExternizableAndRpcServerContext current(server, this, true);
  Message& message = *send.message();
  Message::WriteCommand command;
  command.mMessage = &message;
  message.StartWriteCommand(&command, label);
  detail::writeCallArgs<M>(message, args...);
  message.StopWriteCommand(&command);
}

template <class M, class A>
void IExternizable::allInvoke(const AddressLabel& label, M member, const A& arg)
{
  remoteInvoke(label, member, arg);
  hx::smart_ptr::HoldAlive hold(this);
  CurrentObjectScope current(this);
  using Class = typename detail::MemberClass<M>::type;
  (static_cast<Class*>(this)->*member)(arg);
  mInvokedEvent(this, label.mMethod);
}

}  // namespace sl
