#pragma once
// service::messaging::SharedPropertyRMI: a reflected map of named slots,
// each one serialized value with its data format, shared between processes.
// The server role (SharedPropertyServer) holds the authoritative map; client
// ends (SharedPropertyClientProxy) mirror it and send their changes; a proxy
// relays between a server and further clients. Every change is a
// transaction: a request up to the server, an event down to every other
// subscriber, a response back to the asker, which applies its own change
// only then. The same object carries the persistence requests (carried out
// by the server on files) and is a recording stream source.
//
// Threads: reflected calls run on the object's working thread; the local
// operations may be called from any thread. One lock, the object's
// re-entrant reader/writer lock, guards the slots, the pending requests, the
// stay-alive flag and the owner channel.
//
// Bad input: a response with an unregistered transaction id is logged and
// changes nothing (a set response with the all-ones id is dropped silently);
// a slot that cannot be read as an object gives null.
#include "depreciated/messaging/SharedPropertyTypes.h"
#include "recording/RecordingStreamSourceBase.h"

#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "presentation/IPersistable.h"
#include "ErrorID.h"

#include <cstdint>
#include <map>
#include <string>

namespace sl {
class ISerializable;
class RPC_Server;
}  // namespace sl

namespace service::messaging {

class SharedPropertyRMI : public recording::RecordingStreamSourceBase<sl::IPersistable> {
  SL_EXTERNIZABLE_CLASS(SharedPropertyRMI)

public:
  using SlBaseClass = sl::IPersistable;
  static constexpr unsigned cDefaultSyncPeriodMs = 200;
  static constexpr bool cDefaultStayingAliveAfterDisconnect = true;
  // The transaction id that means "no transaction".
  static constexpr std::uint32_t cNoTransaction = 0xFFFFFFFFu;

  // A transaction sent on and not yet answered.
  class RequestInfo : public hx::smart_ptr::Obj {
  public:
    RequestInfo(int channel, std::uint32_t id, SlotMap changes, std::uint64_t madeMs)
        : mChannel(channel), mTransactionId(id), mChanges(std::move(changes)), mMadeMs(madeMs)
    {
    }
    int mChannel;
    std::uint32_t mTransactionId;
    SlotMap mChanges;
    std::uint64_t mMadeMs;
  };

  // The configuration of a shared property as a reflected value: what
  // sl::ObjectCfg holds, the slots and the stay-alive flag.
  class PersistedSharedProperty : public sl::ObjectCfg, public virtual hx::delegate::CallBack {
    SL_REFLECTED_CLASS(PersistedSharedProperty)
    SL_CREATABLE_CLASS(PersistedSharedProperty)

  public:
    using SlBaseClass = sl::ObjectCfg;
    const sl::TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
    static void reflectClass(sl::ClassRecipe<PersistedSharedProperty>& recipe);

    PersistedSharedProperty() = default;
    explicit PersistedSharedProperty(const sl::IPersistable& object);
    ~PersistedSharedProperty() override;

    // Refreshes the record from a shared property object; returns its
    // stay-alive flag (true for any other object).
    bool leachShared(const sl::IPersistable& object);
    void leach(const sl::IPersistable& object) override { leachShared(object); }
    // Creates the object on the server and brings the stored slots into it
    // (a client restores only those its server lacks, once subscribed).
    sl::IPersistable* apply(sl::RPC_Server* server, hx::smart_ptr::HoldAlive& hold,
                            hx::ErrorID& error) const override;
    // Receiver of a client's subscription-state signal.
    void onSharedPropertyConnected(sl::IExternizable* object);

    SlotMap mContent;
    bool mIsStayingAliveAfterDisconnect = cDefaultStayingAliveAfterDisconnect;

  private:
    void restore(SharedPropertyRMI& object) const;
  };

  SharedPropertyRMI();
  SharedPropertyRMI(const std::string& name, bool stayAlive);
  ~SharedPropertyRMI() override;
  static void reflectClass(sl::ClassRecipe<SharedPropertyRMI>& recipe);

  // ---- subscribing: a client that does not keep the object alive says so
  // to its home once the subscription is asked for.
  // (Every form of subscribe, by channel, path or weak reference, ends here.)
  using RecordingStreamSourceBase::subscribe;
  hx::ErrorID subscribe(int channel, const sl::LifeCycleCfg& settings) override;

  void onSubscriberDisconnected(int channel, hx::ErrorID error) override;
  SmartPtr<sl::ObjectCfg> getConfiguration() const override;
  // Publishes nothing: sl_WrongState while this process does not serve the
  // interactive desktop or the root address is unknown, sl_ServerNotFound
  // on no server, else NoError.
  hx::ErrorID publishWeakReference() override;

  // ---- slots (read lock) ----
  bool hasSlot(const std::string& name) const;
  DataFormat::DataFormatTypes getSlotContentType(const std::string& name) const;
  // Shares the slot's buffers; EMPTY (buffers untouched) when absent.
  DataFormat::DataFormatTypes getSlot(const std::string& name, hx::mem::MemoryAtomList& text,
                                      hx::mem::MemoryAtomList& binary) const;
  // Lets `value` read a "urp-xml" slot; false for another format or no slot.
  virtual bool getSlot(const std::string& name, sl::ISerializable* value);
  // Every byte of the text part as stored.
  std::string getSlotAsString(const std::string& name) const;
  // A new object read from a "urp-xml" slot (the caller owns it), or null.
  sl::ISerializable* getSlotAsURP(const std::string& name) const;
  sl::ISerializable* getSlotAsURP(const std::string& name, const std::string& typeName,
                                  sl::BehaviourTraitsConstants behaviour, bool flag) const;
  SlotMap getSlots() const;

  // ---- local changes, through setSlotBase ----
  void setSlot(const std::string& name, const sl::ISerializable* value);
  void setSlot(const std::string& name, DataFormat::DataFormatTypes format, const sl::ISerializable* value);
  template <class T>
  void setSlot(const std::string& name, DataFormat::DataFormatTypes format, const T* value);
  // The text and one zero byte, format "string".
  void setSlot(const std::string& name, const std::string& text);
  void removeSlot(const std::string& name);
  virtual void setSlotBase(const std::string& name, DataFormat::DataFormatTypes format, const SlotParts& parts) = 0;

  // Applies changes in name order (write lock): EMPTY erases, others set.
  void insertSlots(const SlotMap& changes);
  // Empties the map; the number of slots it held. Sends nothing.
  unsigned clearSlots();
  // Server role: insertSlots, then "OnSetSlotsEvent" to every subscriber.
  virtual void setSlotsLocal(const SlotMap& changes);
  void stayAliveAfterDisconnect(bool stayAlive);

  // ---- reflected calls ----
  void configureLifeTimeRequest(bool stayAlive);
  void onConfigureLifeTimeEvent(bool stayAlive);
  virtual void SetSlotsRequest(unsigned int transactionId, const SlotMap& changes);
  void OnSetSlotsEvent(const SlotMap& changes);
  void OnSetSlotResponse(unsigned int transactionId, hx::ErrorID result);
  void ClearRequest();
  void OnClearEvent();
  virtual void saveRequest(unsigned int transactionId, PersistenceOptions level);
  virtual void loadRequest(unsigned int transactionId, PersistenceOptions level, bool merge);
  virtual void removeRequest(unsigned int transactionId, PersistenceOptions level);
  virtual void onIoResponse(unsigned int transactionId, hx::ErrorID result);

  hx::ErrorID getLastIoResult() const;
  bool isStayingAliveAfterDisconnect() const;
  int getOwnerChannel() const;
  std::size_t pendingRequestCount() const;

  // The object's server, the object, the owner channel and the reason, when
  // the owner channel goes while the stay-alive flag is false.
  static hx::delegate::signal4<const sl::RPC_Server*, SharedPropertyRMI*, int, hx::ErrorID> gSusbcribtionChanged;

protected:
  // Runs one of the object's own reflected handlers as a local call: no
  // calling channel.
  template <class F>
  void asLocalCall(F call);
  void lifeTime(bool stayAlive);
  void recordAndForward(std::uint32_t callerId, const SlotMap& changes);

  SlotMap mSlots;
  bool mStayingAlive = cDefaultStayingAliveAfterDisconnect;
  int mOwnerChannel = -2;
  std::map<std::uint32_t, SmartPtr<RequestInfo>> mPendingRequests;
  hx::ErrorID mLastIoResult = hx::NoError;

private:
  void afterSubscribe(hx::ErrorID result);
  SlotParts serializeValue(const sl::ISerializable* value) const;
};

}  // namespace service::messaging

#include "presentation/SerializationContext.h"

namespace service::messaging {

template <class T>
void SharedPropertyRMI::setSlot(const std::string& name, DataFormat::DataFormatTypes format, const T* value)
{
  SlotParts parts;
  if (value != nullptr) {
    sl::SerializingMessageContext scope;
    sl::detail::writeValue(*scope.message(), *value);
    const SmartPtr<sl::SerialScatterGather> package = scope.message()->GetBinaryPackage();
    parts.first = package->mXml;
    parts.second = package->mBinary;
  }
  setSlotBase(name, format, parts);
}

template <class F>
void SharedPropertyRMI::asLocalCall(F call)
{
  sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
  context.PushChannel(-2);
  struct Pop {
    sl::SerializationContext& context;
    ~Pop() { context.PopChannel(); }
  } pop{context};
  call();
}

}  // namespace service::messaging
