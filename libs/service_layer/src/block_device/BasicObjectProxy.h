#pragma once
// service::block_device::BasicObjectProxy<Base>: the shared-connection part
// of a remote object's proxy. Per hash the stream object cache makes the
// first proxy the master and every later one its slave. Only the master
// subscribes and sends; a slave mirrors the master's subscription state,
// hands its requests up to the master and gets its answers from it. The
// master keeps a transaction per request on the wire in its action tracker,
// and hands each answer to every waiting proxy under that proxy's own id.
//
// Thread rule: the object's reader/writer lock guards the slave set and the
// master link; the tracker has its own mutex, never held while an event
// handler runs. Slaves are held alive while a master calls into them.
// Bad input: an event whose id names no pending transaction reaches nobody.
#include "block_device/BasicActionTracker.h"
#include "block_device/ObjectProxyLCI.h"
#include "block_device/RequestRecord.h"
#include "delegate/HoldAlive.h"
#include "presentation/IExternizable.h"
#include "threading/ReaderWriterHolds.h"
#include "block_device/SizeCounter.h"
#include "time/Clock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace service::block_device {

using ActionTracker = BasicActionTracker<RequestRecord, std::uint32_t>;

// The cache's registration, reached from the template without its header.
void registerWithObjectCache(ObjectProxyLCI* proxy);
void unregisterFromObjectCache(ObjectProxyLCI* proxy);

template <class Base>
class BasicObjectProxy : public ObjectProxyLCI, public Base {
public:
  // A sibling of `parent` under `name`; with the stream object's flags the
  // new object takes over the parent's subscription state, not its
  // subscribers.
  BasicObjectProxy(const Base& parent, const std::string& name, bool copySubscriptions, bool copyState)
      : Base(parent, name, copySubscriptions, copyState)
  {
  }
  explicit BasicObjectProxy(const SmartPtr<hx::threading::ThreadInfo>& thread) : Base(thread) {}
  BasicObjectProxy() = default;
  ~BasicObjectProxy() override
  {
    if (isMaster() || isSlave()) unregisterFromObjectCache(this);
    mActionTracker.clear();
  }

  // ---- ObjectProxyLCI ----
  void setMaster(ObjectProxyLCI* master) override
  {
    hx::threading::WriteHold hold(*this);
    mMaster = master != nullptr ? master->getIExternizable() : nullptr;
    mMasterProxy = master;
  }
  void removeMaster() override
  {
    SmartPtr<sl::IExternizable> dropped;
    {
      hx::threading::WriteHold hold(*this);
      dropped.swap(mMaster);
      mMasterProxy = nullptr;
    }
  }
  ObjectProxyLCI* getMaster() override
  {
    hx::threading::ReadHold hold(*this);
    return mMasterProxy;
  }
  void declareAsMaster() override { mDeclaredMaster = true; }
  void undeclareAsMaster() override { mDeclaredMaster = false; }
  void addSlave(ObjectProxyLCI* slave) override
  {
    // Found while the slave is alive: a slave's type is not asked again
    // once its destruction may have begun.
    hx::smart_ptr::Obj* object = dynamic_cast<hx::smart_ptr::Obj*>(slave);
    hx::threading::WriteHold hold(*this);
    mSlaves[slave] = object;
  }
  void removeSlave(ObjectProxyLCI* slave) override
  {
    hx::threading::WriteHold hold(*this);
    mSlaves.erase(slave);
    mActionTracker.eraseActions(slave, nullptr, nullptr);
  }
  const std::string& getHash() const override { return mHash; }
  bool isMaster() const override { return mDeclaredMaster.load(); }
  std::size_t hasSlaves() const override
  {
    hx::threading::ReadHold hold(*this);
    return mSlaves.size();
  }
  bool isSlave() const override
  {
    hx::threading::ReadHold hold(*this);
    return mMasterProxy != nullptr;
  }
  std::uint64_t getLastAccessMs() const override { return mLastAccessMs.load(); }
  std::uint64_t getInstanceSize() const override { return mInstanceSize.load(); }
  sl::IExternizable* getIExternizable() override { return this; }
  void setSizeCounter(SizeCounter* counter) override
  {
    hx::threading::WriteHold hold(*this);
    mSizeCounter = counter;
    if (counter != nullptr) counter->add(static_cast<std::int64_t>(getInstanceSize()));
  }
  void resetSizeCounter() override
  {
    hx::threading::WriteHold hold(*this);
    if (SizeCounter* counter = mSizeCounter.load()) counter->add(-static_cast<std::int64_t>(getInstanceSize()));
    mSizeCounter = nullptr;
  }

  // ---- subscriptions: a slave follows its master ----
  // A proxy built before it had a server registers once it has one.
  void onRPC_ServerAdded(const SmartPtr<sl::RPC_Server>& server) override
  {
    Base::onRPC_ServerAdded(server);
    registerWhenDue();
  }
  void onRPC_ServerRemoving() override
  {
    if (isMaster() || isSlave()) unregisterFromObjectCache(this);
    Base::onRPC_ServerRemoving();
  }
  void callSubscribeRequest(const sl::AddressLabel& label, bool clientRoot) override
  {
    registerWhenDue();
    sl::IExternizable* master = masterObject();
    if (master == nullptr) {
      Base::callSubscribeRequest(label, clientRoot);
      return;
    }
    const std::uint32_t state = master->getSubscribtionState();
    if ((state & sl::IExternizable::UNSUBSCRIBED) != 0) {
      this->OnUnsubscribeEvent(hx::sl_ConnectionRefused);
    } else if ((state & sl::IExternizable::SUBSCRIBED) != 0) {
      this->OnSubscribeResponse(hx::NoError);
    }
    // While the master waits, its answer reaches this slave too.
  }
  int callSubscribeRequestOverRpcServer(const sl::LifeCycleCfg& settings) override
  {
    registerWhenDue();
    sl::IExternizable* master = masterObject();
    if (master == nullptr) return Base::callSubscribeRequestOverRpcServer(settings);
    if ((master->getSubscribtionState() & sl::IExternizable::UNSUBSCRIBED) != 0) master->subscribe(settings);
    const std::uint32_t state = master->getSubscribtionState();
    if ((state & sl::IExternizable::UNSUBSCRIBED) != 0) {
      this->OnUnsubscribeEvent(hx::sl_ConnectionRefused);
    } else if ((state & sl::IExternizable::SUBSCRIBED) != 0) {
      this->Copy(*master);
      this->OnSubscribeResponse(hx::NoError);
    }
    return master->getHomeChannel();
  }
  void callUpdateSubscribeStateRequest(bool clientRoot) override
  {
    if (!isSlave()) Base::callUpdateSubscribeStateRequest(clientRoot);
  }
  void callUnsubscribeRequest(hx::ErrorID error) override
  {
    if (!isSlave()) {
      Base::callUnsubscribeRequest(error);
      return;
    }
    const hx::smart_ptr::HoldAlive keep = holdIfAlive(this);
    unregisterFromObjectCache(this);
    this->OnUnsubscribeEvent(error);
  }
  void Copy(const sl::IExternizable& source) override
  {
    if (isSlave()) {
      if (const auto* proxy = dynamic_cast<const ObjectProxyLCI*>(&source)) syncWith(proxy);
      this->setSubscribtionState(source.getSubscribtionState(), source.getHomeChannel(), false,
                                 source.getSubscribtionError());
    }
    Base::Copy(source);
  }
  void OnSubscribeResponse(hx::ErrorID error) override
  {
    for (auto& [slave, hold] : slavesHeld()) {
      (void)hold;
      auto* object = dynamic_cast<sl::IExternizable*>(slave);
      if (error == hx::NoError) object->Copy(*this);
      object->OnSubscribeResponse(error);
    }
    Base::OnSubscribeResponse(error);
  }
  void OnUnsubscribeEvent(hx::ErrorID error) override
  {
    tellSlavesUnsubscribed(error);
    Base::OnUnsubscribeEvent(error);
  }
  void onObjectHomeDisconnected(hx::ErrorID error) override
  {
    tellSlavesUnsubscribed(error);
    Base::onObjectHomeDisconnected(error);
  }

  virtual void setRequestPending(std::uint32_t code, std::int32_t transactionId, const RequestRecord& record)
  {
    mActionTracker.insert(code, transactionId, record);
  }

  ActionTracker& actionTracker() { return mActionTracker; }

  // Holds an object alive unless it is already being destroyed: a proxy
  // that ends issues its last requests from its destructor, and taking a
  // reference on it then would end it a second time.
  static hx::smart_ptr::HoldAlive holdIfAlive(hx::smart_ptr::Obj* object)
  {
    return hx::smart_ptr::HoldAlive(object != nullptr && !object->isShutDown() ? object : nullptr);
  }
  ObjectProxyLCI* currentRequester() const { return mCurrentRequester.load(); }

  // ---- issuing: a request travels up to the master without master ----
  // May join a pending transaction under the same code; otherwise a new
  // transaction is answered by `answer` (when given and it answers) or sent.
  template <class C, class... P, class... A>
  void sequentialRequest(ObjectProxyLCI* requester, std::int32_t id, std::uint32_t code,
                         void (C::*method)(int, P...), bool (C::*answer)(int, P...), const A&... args)
  {
    if (C* master = masterAs<C>()) {
      // Held while it works: its owner may let it go on another thread.
      const hx::smart_ptr::HoldAlive keep = holdIfAlive(master);
      if (keep.get() != nullptr) master->sequentialRequest(requester, id, code, method, answer, args...);
      return;
    }
    const RequestRecord record{hx::time::time_ms(), requester, id};
    std::uint32_t highest = 0;
    if (mActionTracker.has(highest, code)) {
      setRequestPending(code, static_cast<std::int32_t>(highest), record);
      return;
    }
    issue(record, code, method, answer, args...);
  }
  // Always a transaction of its own.
  template <class C, class... P, class... A>
  void parallelRequest(ObjectProxyLCI* requester, std::int32_t id, std::uint32_t code,
                       void (C::*method)(int, P...), bool (C::*answer)(int, P...), const A&... args)
  {
    if (C* master = masterAs<C>()) {
      // Held while it works: its owner may let it go on another thread.
      const hx::smart_ptr::HoldAlive keep = holdIfAlive(master);
      if (keep.get() != nullptr) master->parallelRequest(requester, id, code, method, answer, args...);
      return;
    }
    issue(RequestRecord{hx::time::time_ms(), requester, id}, code, method, answer, args...);
  }

  // Dispatches an incoming event: every other waiting proxy gets it under
  // its own request id; true when this proxy handles it too, `id` then
  // being its own request id. A slave always handles what it is given.
  template <class C, class... P, class... A>
  bool processEvent(void (C::*method)(int, P...), int& id, bool toAll, bool final, const A&... args)
  {
    if (isSlave()) return true;
    typename ActionTracker::Transaction transaction;
    const bool found = final ? mActionTracker.swapActions(transaction, static_cast<std::uint32_t>(id))
                             : mActionTracker.getActions(transaction, static_cast<std::uint32_t>(id));
    const bool broadcast = id == -1;
    if (!found && !toAll && !broadcast) return false;
    bool handles = false;
    std::set<ObjectProxyLCI*> called;
    // Every other requester is a slave, called only as slavesHeld gives it:
    // one whose destruction runs on another thread is told nothing.
    const auto held = slavesHeld();
    const auto heldSlave = [&held](ObjectProxyLCI* proxy) {
      for (const auto& entry : held)
        if (entry.first == proxy) return true;
      return false;
    };
    for (const RequestRecord& record : transaction.second) {
      if (record.mRequester == nullptr) continue;
      if (record.mRequester == static_cast<ObjectProxyLCI*>(this)) {
        id = record.mRequestId;
        handles = true;
        continue;
      }
      if (!heldSlave(record.mRequester)) continue;
      C* other = dynamic_cast<C*>(record.mRequester);
      if (other == nullptr) continue;
      (other->*method)(record.mRequestId, args...);
      if (toAll) called.insert(record.mRequester);
    }
    if (toAll || broadcast) {
      for (const auto& entry : held) {
        if (called.count(entry.first) != 0) continue;
        if (C* other = dynamic_cast<C*>(entry.first)) (other->*method)(-1, args...);
      }
      handles = true;
    }
    return handles;
  }

protected:
  // The slaves, each held alive, copied under the read lock. A slave whose
  // destruction runs on another thread is left out: it stays listed until
  // its destructor reaches this master, and nothing may call into it
  // meanwhile. Its type is not asked either (its destructors rewrite it),
  // only the counts of the object recorded when it joined. A slave that
  // ends on this very thread is further up the stack and stays in, unheld.
  std::vector<std::pair<ObjectProxyLCI*, hx::smart_ptr::HoldAlive>> slavesHeld() const
  {
    std::vector<std::pair<ObjectProxyLCI*, hx::smart_ptr::HoldAlive>> held;
    hx::threading::ReadHold hold(*this);
    for (const auto& [slave, object] : mSlaves) {
      hx::smart_ptr::HoldAlive keep = holdIfAlive(object);
      const bool endsHere = object != nullptr && object->isShutDown() &&
                            pthread_equal(object->shutdownThreadId(), pthread_self()) != 0;
      if (keep.get() != nullptr || endsHere) held.emplace_back(slave, keep);
    }
    return held;
  }
  // The master at the top of the chain: this proxy when it has none.
  BasicObjectProxy* rootMaster()
  {
    BasicObjectProxy* at = this;
    while (ObjectProxyLCI* up = at->getMaster()) {
      auto* next = dynamic_cast<BasicObjectProxy*>(up);
      if (next == nullptr) break;
      at = next;
    }
    return at;
  }
  void registerWhenDue()
  {
    if (!mHash.empty() && !isMaster() && !isSlave()) registerWithObjectCache(this);
  }
  // Adds (or with a negative value subtracts) content bytes to the instance
  // size and to the shared counter while one is set.
  void addInstanceSize(std::int64_t delta)
  {
    mInstanceSize.fetch_add(static_cast<std::uint64_t>(delta));
    if (SizeCounter* counter = mSizeCounter.load()) counter->add(delta);
  }
  void touch() { mLastAccessMs.store(hx::time::time_ms()); }

  std::atomic<std::uint64_t> mLastAccessMs{0};
  std::atomic<std::uint64_t> mInstanceSize{0};
  std::atomic<SizeCounter*> mSizeCounter{nullptr};
  std::string mHash;
  SmartPtr<sl::IExternizable> mMaster;
  ObjectProxyLCI* mMasterProxy = nullptr;
  // Each slave with its counted object.
  std::map<ObjectProxyLCI*, hx::smart_ptr::Obj*> mSlaves;
  std::atomic<ObjectProxyLCI*> mCurrentRequester{nullptr};
  std::atomic<bool> mDeclaredMaster{false};
  ActionTracker mActionTracker;

private:
  sl::IExternizable* masterObject()
  {
    hx::threading::ReadHold hold(*this);
    return mMaster.get();
  }
  template <class C>
  C* masterAs()
  {
    ObjectProxyLCI* master = getMaster();
    return master != nullptr ? dynamic_cast<C*>(master) : nullptr;
  }
  void tellSlavesUnsubscribed(hx::ErrorID error)
  {
    for (auto& [slave, hold] : slavesHeld()) {
      (void)hold;
      dynamic_cast<sl::IExternizable*>(slave)->OnUnsubscribeEvent(error);
    }
  }
  template <class C, class... P, class... A>
  void issue(const RequestRecord& record, std::uint32_t code, void (C::*method)(int, P...),
             bool (C::*answer)(int, P...), const A&... args)
  {
    const auto transaction = static_cast<std::int32_t>(sl::AddressLabel::CreateTransactionId());
    mActionTracker.insert(code, transaction, record);
    C* self = static_cast<C*>(this);
    if (answer != nullptr) {
      mCurrentRequester = record.mRequester;
      if ((self->*answer)(transaction, args...)) return;
    }
    self->remoteInvoke(sl::AddressLabel(), method, transaction, args...);
  }
};

}  // namespace service::block_device
