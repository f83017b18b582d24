#pragma once
// sl::RPC_Server: the channel multiplexer that hosts remote objects. It
// turns their outgoing calls into messages for its channels (one message per
// call, handed out in the order the calling thread began them), dispatches
// the commands of received messages to its objects (on the objects' own
// threads where they demand it), keeps its objects in its repository, ticks
// every cTickMs on the layer timer for pings and timed local messages, and
// owns its name resolution, its built-in object and its repository.
//
// Life: Create makes a server that keeps itself alive (mSelf) until Destroy;
// ShutDown refuses every new access, waits for the outstanding ones (at most
// cDrainLimitMs on hx::time::time_ms), removes every object, waits for the
// repository to empty, separates the channels and releases the built-in
// pieces. Everything that must not run on a dying server (sending,
// receiving, timers) runs inside an AccessRpcServerContext and does nothing
// when it is refused.
//
// Threads: any thread may create, query and send. Received messages are
// handled on the work thread (or the delivering thread without one); the
// tick runs on the layer-timer thread and holds the server while it runs.
// ShutDown takes the server off its ticks even when the timer thread does
// not confirm the kill in time: a tick that comes later does nothing. Locks, in the order they may be
// taken: an object's lock before the repository's, the repository's before
// the server lock (a browsed repository sends while it changes); the server
// lock (the multiplexer's recursive lock) guards the channel table, the
// timers and the release of the built-in pieces; the reorder lock guards only the
// per-thread send queues; no lock of the server is held while a method runs
// or while channels are written.
//
// Bad input: a received message that is malformed, names no object or no
// method, or whose method throws, is logged or answered through name
// resolution and the server goes on serving.
#include "presentation/AddressLabel.h"
#include "presentation/LifeCycleCfg.h"
#include "presentation/EnumerationNames.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "ErrorID.h"
#include "threading/CreateLockableType.h"
#include "transport/SourceSinkConnector.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <pthread.h>

namespace hx::smart_ptr {
class HoldAlive;
}
namespace hx::threading {
class CountableEvent;
class ThreadInfo;
}  // namespace hx::threading

namespace sl {

class IExternizable;
class LocalMessage;
class Message;
class NameResolution;
class ObjectRepository;
class RPCServerBios;
class SerialScatterGather;
class TypeRepository;
class XmlMessage;
namespace presentation {
class IntrospectorServer;
class WeakReferenceData;
}

enum ConnectorState : int { CONNECTOR_REMOVED = 1, CONNECTOR_ADDED = 2, CONNECTOR_GRANTED = 3 };

class RPC_Server : public SourceSinkConnector {
public:
  static const std::string cChannelName;
  // The tick of the layer timer, the ping period, and how long ShutDown waits
  // for accesses and for objects (on hx::time::time_ms, which tests drive).
  static constexpr unsigned cTickMs = 48;
  static constexpr std::uint64_t cPingPeriodMs = 2500;
  static constexpr std::uint64_t cDrainLimitMs = 25000;
  static constexpr unsigned cSettleMs = 10;

  // Holds a server and destroys it when it ends.
  class Holder {
  public:
    explicit Holder(RPC_Server* server) : mServer(server) {}
    Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRoot, bool sendPings,
           const ChannelAttributes& attributes);
    Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRoot, bool sendPings,
           const SmartPtr<hx::threading::ThreadInfo>& workThread);
    Holder(const std::string& name, bool isRoot, bool sendPings);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    void Destroy();
    RPC_Server* get() const { return mServer; }
    RPC_Server* operator->() const { return mServer; }
    static std::string getDefaultName();

  private:
    RPC_Server* mServer;
  };

  // An access to a server: granted while the server is not shutting down;
  // ShutDown waits until every granted access has ended.
  class AccessRpcServerContext {
  public:
    explicit AccessRpcServerContext(const SmartPtr<RPC_Server>& server);
    ~AccessRpcServerContext();
    AccessRpcServerContext(const AccessRpcServerContext&) = delete;
    AccessRpcServerContext& operator=(const AccessRpcServerContext&) = delete;
    bool granted() const { return static_cast<bool>(mServer); }
    RPC_Server* server() const { return mServer.get(); }

  private:
    SmartPtr<RPC_Server> mServer;
    SmartPtr<hx::threading::CountableEvent> mEvent;
  };

  // The message of one outgoing call on the calling thread: sent through the
  // server's channels when the thread's outermost message ends.
  class CreateAndSendMessageContext {
  public:
    CreateAndSendMessageContext(const AddressLabel* label, const SmartPtr<RPC_Server>& server);
    ~CreateAndSendMessageContext();
    CreateAndSendMessageContext(const CreateAndSendMessageContext&) = delete;
    CreateAndSendMessageContext& operator=(const CreateAndSendMessageContext&) = delete;
    Message* message() const;

  private:
    XmlMessage* mMessage;
    AccessRpcServerContext mAccess;
    const AddressLabel* mLabel;
    std::uint32_t mSlot = 0;
  };

  struct SerializeReorderer {
    std::deque<std::pair<AddressLabel, SmartPtr<SerialScatterGather>>> mEntries;
  };

  static RPC_Server* Create(const std::string& name, bool isRoot, bool sendPings, bool noRouteForwarding,
                            const SmartPtr<TypeRepository>& types, ChannelAttributes attributes);
  RPC_Server(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRoot, bool sendPings,
             bool noRouteForwarding, ChannelAttributes attributes);
  RPC_Server(const std::string& name, bool isRoot, bool sendPings, bool noRouteForwarding);
  ~RPC_Server() override;
  RPC_Server(const RPC_Server&) = delete;
  RPC_Server& operator=(const RPC_Server&) = delete;

  // A null server does nothing. On the work thread, or for a server without
  // one, shuts down here; otherwise posts the shut-down to the work thread
  // and returns (`done`, when given, fires after it). A work thread that
  // takes no more calls gets nothing: the shut-down then runs here.
  static void Destroy(RPC_Server* server, SmartPtr<hx::threading::CountableEvent>& done);
  static void Destroy(RPC_Server* server);
  static void asyncDestroy(RPC_Server* server);
  // Idempotent; see the header comment.
  void ShutDown();

  // ---- multiplexer ----
  unsigned int getPendingBytes(PriorityLevel) const override { return 0; }
  void logProfile(PriorityLevel) override {}
  bool isConnected() const override;
  void onAddedConnector(int id) override;
  void onRemovedConnector(int id, const std::string& name) override;
  void onWriteEvent(SmartPtr<SerialScatterGather>& message) override;

  // ---- names ----
  std::string getNetworkAddress() const;
  std::string getName() const;
  static std::string getNewObjName();
  bool isRootServer() const;
  std::string getRootRpcServerNetworkAddress() const;
  std::string getRootRpcServerName() const;
  std::string retrievePath2NearestRootNode(const std::string& path) const;

  // ---- channels ----
  SourceSinkConnector* channel(int id) const;
  std::string channelName(int id) const;
  int channelId(const std::string& name) const;
  int channelState(int id) const;
  int channelState(const std::string& name) const;
  bool isConnected(int id) const;
  std::string resolve(int id) const;
  std::string resolve(const std::string& name) const;
  unsigned int getPendingBytes(int id, PriorityLevel level) const;
  void logProfile(int id, PriorityLevel level);
  hx::delegate::signal1<int>& getAddedSinkConnectorEvent() { return mAddedSinkConnectorEvent; }
  hx::delegate::signal1<int>& getRemovedSinkConnectorEvent() { return mRemovedSinkConnectorEvent; }
  hx::delegate::signal3<int, const std::string&, ConnectorState>& getOnChangedRouteEvent()
  {
    return mOnChangedRouteEvent;
  }
  void onOnChangedRouteEvent(int id, bool granted);

  // ---- objects ----
  ObjectRepository& getObjectRepository();
  const ObjectRepository& getObjectRepository() const;
  presentation::IntrospectorServer* getIntrospector() const { return mObjectRepository.get(); }
  const SmartPtr<TypeRepository>& getTypeRepository() const { return mTypeRepository; }
  NameResolution* getNameResolution() const { return mNameResolution.get(); }
  RPCServerBios* getServerBios() const { return mServerBios.get(); }
  bool equals(const RPC_Server& other) const;

  bool assignObject(IExternizable* object);
  bool removeObject(const std::string& name);
  bool removeObject(IExternizable* object);
  bool renameObject(IExternizable* object, const std::string& newName);
  bool hasObject(const std::string& name) const;
  IExternizable* getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, const std::string& name) const;
  std::string getXmlTypeOfObject(const std::string& name) const;
  std::pair<hx::ErrorID, IExternizable*> createRawPtr(hx::smart_ptr::HoldAlive& hold, const std::string& name,
                                                      const std::string& typeName, BehaviourTraitsConstants traits,
                                                      bool createFlag, const LifeCycleCfg& lifeCycle);
  SmartPtr<IExternizable> Create(hx::ErrorID* error, const std::string& name, const std::string& typeName,
                                 BehaviourTraitsConstants traits, const LifeCycleCfg& lifeCycle);
  // Weak references, resolved by name resolution first: an empty one gives
  // sl_ValueMissing and no object.
  std::pair<hx::ErrorID, IExternizable*> createRawPtr(hx::smart_ptr::HoldAlive& hold,
                                                      const SmartPtr<presentation::WeakReferenceData>& reference,
                                                      const LifeCycleCfg& lifeCycle);
  SmartPtr<IExternizable> Create(hx::ErrorID* error, const SmartPtr<presentation::WeakReferenceData>& reference,
                                 const LifeCycleCfg& lifeCycle);
  // createRawPtr, then, when that gave no error, a subscription of the
  // object with all-zero settings, whose code becomes the result. The form
  // without a holder holds the object for the call only.
  std::pair<hx::ErrorID, IExternizable*> createAndSubscribeRawPtr(
      hx::smart_ptr::HoldAlive& hold, const SmartPtr<presentation::WeakReferenceData>& reference,
      const LifeCycleCfg& lifeCycle);
  std::pair<hx::ErrorID, IExternizable*> createAndSubscribeRawPtr(
      const SmartPtr<presentation::WeakReferenceData>& reference, const LifeCycleCfg& lifeCycle);
  // By name only an object still in its first, unsubscribed state is
  // subscribed: one found subscribed (or having lost its home) is handed
  // out as it is.
  std::pair<hx::ErrorID, IExternizable*> createAndSubscribeRawPtr(hx::smart_ptr::HoldAlive& hold,
                                                                  const std::string& name,
                                                                  const std::string& typeName,
                                                                  BehaviourTraitsConstants traits, bool createFlag,
                                                                  const LifeCycleCfg& lifeCycle);
  SmartPtr<IExternizable> CreateAndSubscribe(hx::ErrorID* error, const std::string& name, const std::string& typeName,
                                             BehaviourTraitsConstants traits, const LifeCycleCfg& lifeCycle);
  SmartPtr<IExternizable> CreateAndSubscribe(hx::ErrorID* error,
                                             const SmartPtr<presentation::WeakReferenceData>& reference,
                                             const LifeCycleCfg& lifeCycle);
  bool hasObject(const SmartPtr<presentation::WeakReferenceData>& reference) const;
  IExternizable* getIExternizableInstance(hx::smart_ptr::HoldAlive& hold,
                                          const SmartPtr<presentation::WeakReferenceData>& reference) const;
  // Name resolution's subscription of `object` along its path: the channel
  // the request went over, negative (-3 local, -2 unknown) without one.
  int subscribe(const IExternizable* object, const LifeCycleCfg& lifeCycle);
  static SmartPtr<IExternizable> EvualuateCreateRawResult(hx::ErrorID* error,
                                                          const std::pair<hx::ErrorID, IExternizable*>& result);

  // ---- sending ----
  std::uint32_t onBeginSerialization();
  void onEndSerialization(SmartPtr<SerialScatterGather>* out, std::uint32_t slot, const AddressLabel* label,
                          Message* message);

  // ---- timers ----
  void subscribeTimer(std::uint64_t dueMs, IExternizable* object, const SmartPtr<LocalMessage>& message);
  void releaseTimers(const IExternizable* object);
  static void OnTimerEvent(void* context, const std::uint64_t& tick);
  void handleTimerEvent();
  std::size_t pendingTimers() const;

  friend std::ostream& operator<<(std::ostream& os, const RPC_Server& server);

private:
  using Timers = std::multimap<std::uint64_t, std::pair<IExternizable*, SmartPtr<LocalMessage>>>;

  void construct(const std::string& name, bool isRoot, bool noRouteForwarding, const std::string& timerName);
  SmartPtr<hx::threading::CountableEvent> accessEvent() const;
  // Reads the package's commands from `first` on; stops where a command
  // must run on another thread, after posting the rest there.
  void dispatch(SmartPtr<SerialScatterGather>& package, unsigned first);
  void dispatchCommands(SmartPtr<SerialScatterGather>& package, unsigned first, std::string& object,
                        std::string& method);
  void invokeStatic(Message& message, const std::string& reference, const std::string& relative,
                    const std::string& method);

  hx::delegate::signal1<int> mAddedSinkConnectorEvent;
  hx::delegate::signal1<int> mRemovedSinkConnectorEvent;
  hx::delegate::signal3<int, const std::string&, ConnectorState> mOnChangedRouteEvent;
  mutable std::mutex mAccessLock;
  SmartPtr<hx::threading::CountableEvent> mAccessEvent;
  SmartPtr<presentation::IntrospectorServer> mObjectRepository;
  SmartPtr<TypeRepository> mTypeRepository;
  SmartPtr<NameResolution> mNameResolution;
  SmartPtr<RPCServerBios> mServerBios;
  WriteEventType& mWriteEvent;
  unsigned mTimerId;
  bool mSendPings;
  Timers mTimers;
  std::multimap<const IExternizable*, Timers::iterator> mTimersByObject;
  std::uint64_t mLastPingMs = 0;
  SmartPtr<RPC_Server> mSelf;
  hx::threading::CreateLockableType<std::map<pthread_t, SerializeReorderer>> mSerializeReorderers;
  static const std::string cEmpty;
};

std::ostream& operator<<(std::ostream& os, const RPC_Server& server);

// The object a reference read from a message names, relative to the location
// of the thread's current object, on the thread's current server; null
// without a server and for "NULL".
IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& hold, const std::string& name);


}  // namespace sl
