#pragma once
// hx::delegate::comfort::SignalObserver: the connection set behind a signal,
// shared by every copy of the signal (DelegateMemenToProxy), by the
// receivers connected to it and by emissions in progress.
//
// Connections are kept ordered by receiver address (null first), each
// receiver's in connection order. Readers (emission, counting) hold the
// set's re-entrant read lock; every change holds its write lock. A thread
// that changes the set from inside its own emission gives its read up for
// the moment of the change and takes it back afterwards. Records are never
// freed while any emission walks the set: removals made meanwhile only mark
// the records, and dead records go once no emission walks.
//
// Lock order: a receiver's lock may be held while a set's read lock is
// taken; a set's lock is never held while a receiver's lock is taken.
#include "delegate/DelegateMemento.h"
#include "delegate/Obj.h"
#include "threading/ReaderWriterLockable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>

namespace hx::threading {
class ThreadInfo;
}

namespace hx::delegate {

class CallBack;

namespace comfort {

class SignalObserver : public smart_ptr::Obj, public threading::ReaderWriterLockable {
public:
  struct ByReceiver {
    bool operator()(const ComplexMemento& a, const ComplexMemento& b) const
    {
      return std::less<const CallBack*>()(a.mReceiver, b.mReceiver);
    }
  };
  using Connections = std::multiset<ComplexMemento, ByReceiver>;

  // Orders sets by address (for the receivers' records of their sets).
  struct Sort4Ptr {
    bool operator()(const SmartPtr<SignalObserver>& a, const SmartPtr<SignalObserver>& b) const
    {
      return std::less<const SignalObserver*>()(a.get(), b.get());
    }
  };

  // What an emission does with each live connection it meets.
  class Emission {
  public:
    virtual void direct(const ComplexMemento& connection) = 0;
    virtual void queue(const ComplexMemento& connection) = 0;

  protected:
    ~Emission() = default;
  };

  SignalObserver();
  ~SignalObserver() override;

  // Adds a connection of `callable` called on `thread` (empty: on the
  // emitting thread); the new record shares the callable's liveness counter.
  // False, changing nothing, when a live connection of the same identity
  // exists. The receiver is told after the set's lock is released.
  bool connect(const DelegateMemento& callable, const SmartPtr<threading::ThreadInfo>& thread);
  bool connect(const DelegateMemento& callable);
  // Look-ups without a lock (used right before connect, which checks again).
  bool hasConnected(const DelegateMemento& callable) const;
  Connections::const_iterator findConnected(const DelegateMemento& callable) const;
  Connections::const_iterator find(const DelegateMemento& callable) const;
  bool has(const DelegateMemento& callable) const;
  Connections::const_iterator end() const { return mConnections.end(); }

  // Marks every connection of `receiver` dead; records stay until pruned.
  void disconnect(const CallBack* receiver);
  // Removes the first connection with the same callee and method. Its
  // liveness counter is left alone, so calls already queued still arrive.
  void disconnect(const DelegateMemento& callable);
  // Removes every connection.
  void disconnect_all();
  // Removes dead connections, unless this thread is inside a read of the set.
  void disconnect_empties();

  std::uint32_t GetNumberSlots() const;
  std::uint32_t GetNumberConnectedSlots() const;
  bool hasConnectedSlots() const;
  // True when the set holds no record at all; reads no lock.
  bool isEmpty() const { return mRecordCount.load(std::memory_order_acquire) == 0; }

  // Walks the connections in order: live ones bound to another framework
  // thread go to `queue`, all other live ones to `direct`; then prunes the
  // dead ones met, unless nested in another emission of this set.
  void deliver(Emission& emission) const;

  std::atomic<std::uint32_t> mProxyCount{0};

private:
  // Runs `change` under the write lock, giving up and then taking back a
  // read this thread holds.
  void change(const std::function<void()>& change);
  // With the write lock held: erases `position`, or only marks it while an
  // emission walks the set.
  void remove_locked(Connections::const_iterator position);
  void eraseDead_locked();
  void updateCount_locked();

  Connections mConnections;
  std::atomic<std::uint32_t> mRecordCount{0};
  // Emissions currently walking the set (on any thread, including one that
  // gave its read up for a change).
  mutable std::atomic<int> mWalkers{0};
};

}  // namespace comfort
}  // namespace hx::delegate
