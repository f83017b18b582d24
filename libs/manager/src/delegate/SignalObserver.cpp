#include "delegate/SignalObserver.h"

#include "delegate/CallBack.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadInfo.h"

#include <pthread.h>

namespace hx::delegate::comfort {
namespace {

bool counts(const ComplexMemento& record) { return record.isLive() && !record.mRemoved; }

// Takes the read lock unless this thread already holds the set's lock.
using ReadGuard = threading::ReadHold;

// Counts an emission as walking for its whole length, also when a receiver
// throws.
class WalkGuard {
public:
  explicit WalkGuard(std::atomic<int>& walkers) : mWalkers(walkers) { mWalkers.fetch_add(1); }
  ~WalkGuard() { mWalkers.fetch_sub(1); }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;

private:
  std::atomic<int>& mWalkers;
};

}  // namespace

SignalObserver::SignalObserver() = default;
SignalObserver::~SignalObserver() = default;

void SignalObserver::change(const std::function<void()>& change)
{
  const bool reading = IsRdLocked();
  if (reading) release_read();
  acquire_write();
  change();
  updateCount_locked();
  release_write();
  if (reading) acquire_read();
}

void SignalObserver::updateCount_locked()
{
  mRecordCount.store(static_cast<std::uint32_t>(mConnections.size()), std::memory_order_release);
}

bool SignalObserver::connect(const DelegateMemento& callable, const SmartPtr<threading::ThreadInfo>& thread)
{
  bool added = false;
  change([&] {
    if (hasConnected(callable)) return;
    mConnections.insert(ComplexMemento(callable, thread));
    added = true;
  });
  if (added && callable.mReceiver != nullptr) callable.mReceiver->connect(this);
  return added;
}

bool SignalObserver::connect(const DelegateMemento& callable) { return connect(callable, nullptr); }

SignalObserver::Connections::const_iterator SignalObserver::findConnected(const DelegateMemento& callable) const
{
  // The same identity means the same receiver: only that receiver's records
  // are looked at, not every record of the set (dead ones stay until an
  // emission prunes them, so a set that never emits keeps growing).
  ComplexMemento probe;
  probe.mReceiver = callable.mReceiver;
  const auto range = mConnections.equal_range(probe);
  for (auto it = range.first; it != range.second; ++it)
    if (counts(*it) && it->sameIdentity(callable)) return it;
  return mConnections.end();
}

bool SignalObserver::hasConnected(const DelegateMemento& callable) const
{
  return findConnected(callable) != mConnections.end();
}

SignalObserver::Connections::const_iterator SignalObserver::find(const DelegateMemento& callable) const
{
  for (auto it = mConnections.begin(); it != mConnections.end(); ++it)
    if (!it->mRemoved && it->sameCallable(callable)) return it;
  return mConnections.end();
}

bool SignalObserver::has(const DelegateMemento& callable) const { return find(callable) != mConnections.end(); }

void SignalObserver::disconnect(const CallBack* receiver)
{
  change([&] {
    ComplexMemento probe;
    probe.mReceiver = const_cast<CallBack*>(receiver);
    auto range = mConnections.equal_range(probe);
    for (auto it = range.first; it != range.second; ++it) it->markDead();
  });
}

void SignalObserver::disconnect(const DelegateMemento& callable)
{
  change([&] {
    auto found = find(callable);
    if (found != mConnections.end()) remove_locked(found);
  });
}

void SignalObserver::disconnect_all()
{
  change([&] {
    if (mWalkers.load() == 0) {
      mConnections.clear();
      return;
    }
    for (const ComplexMemento& record : mConnections) record.mRemoved = true;
  });
}

void SignalObserver::remove_locked(Connections::const_iterator position)
{
  if (mWalkers.load() == 0)
    mConnections.erase(position);
  else
    position->mRemoved = true;
}

void SignalObserver::eraseDead_locked()
{
  for (auto it = mConnections.begin(); it != mConnections.end();) {
    if (counts(*it))
      ++it;
    else
      it = mConnections.erase(it);
  }
}

void SignalObserver::disconnect_empties()
{
  if (IsRdLocked()) return;
  acquire_write();
  // Another thread may be inside an emission with its read given up for a
  // change; its position must stay valid.
  if (mWalkers.load() == 0) eraseDead_locked();
  updateCount_locked();
  release_write();
}

std::uint32_t SignalObserver::GetNumberSlots() const
{
  ReadGuard guard(*this);
  std::uint32_t n = 0;
  for (const ComplexMemento& record : mConnections)
    if (!record.mRemoved) ++n;
  return n;
}

std::uint32_t SignalObserver::GetNumberConnectedSlots() const
{
  if (isEmpty()) return 0;
  ReadGuard guard(*this);
  std::uint32_t n = 0;
  for (const ComplexMemento& record : mConnections)
    if (counts(record)) ++n;
  return n;
}

bool SignalObserver::hasConnectedSlots() const
{
  if (isEmpty()) return false;
  ReadGuard guard(*this);
  for (const ComplexMemento& record : mConnections)
    if (counts(record)) return true;
  return false;
}

void SignalObserver::deliver(Emission& emission) const
{
  if (isEmpty()) return;
  // A receiver may drop the last signal copy while it is being called.
  SmartPtr<const SignalObserver> self(this);
  std::uint32_t dead = 0;
  {
    ReadGuard guard(*this);
    WalkGuard walking(mWalkers);
    const pthread_t current = pthread_self();
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
      const ComplexMemento& record = *it;
      if (!counts(record)) {
        ++dead;
        continue;
      }
      const threading::ThreadInfo* thread = record.mThread.get();
      if (thread != nullptr && thread->getThread() != nullptr && !pthread_equal(thread->getNativeId(), current))
        emission.queue(record);
      else
        emission.direct(record);
    }
  }
  if (dead != 0) const_cast<SignalObserver*>(this)->disconnect_empties();
}

}  // namespace hx::delegate::comfort
