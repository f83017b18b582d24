#pragma once
// hx::delegate::Observable: an object with one change signal whose
// notification is coalesced: however often the object reports a change
// while its thread is busy, its observers are told once, later, from that
// thread's queue. Setters report changes through Observable::Notify.
//
// No lock: notifyChange and postNotifyChange run on a thread with a queue
// (normally the object's own), and calls for one object do not overlap. On
// a thread without a queue a change is announced at once.
#include "delegate/Signal.h"
#include "policies/SingleThreadPolicy.h"
#include "threading/Post.h"

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <type_traits>

namespace hx::threading {
class ThreadObj;
}

namespace hx::delegate {

class Observable : private boost::noncopyable {
public:
  // Guard for setters: copy() notes whether a field changes; when the guard
  // ends after a change, the observable is notified once.
  class Notify {
  public:
    explicit Notify(Observable* observable) : mObservable(observable) {}
    ~Notify()
    {
      if (mChanged) mObservable->notifyChange();
    }
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

    // Assigns `value` to `field`; a change (for containers: another size or
    // any element different, in order) is noted.
    template <class F, class V>
    void copy(F& field, const V& value)
    {
      if (!(field == value)) mChanged = true;
      field = value;
    }
    bool changed() const { return mChanged; }

  private:
    Observable* mObservable;
    bool mChanged = false;
  };

  Observable();
  virtual ~Observable();

  // Queues one emission of the change signal on the current thread, unless
  // an emission queued there earlier has not started yet. Nothing without
  // live observers.
  virtual void notifyChange();
  // Asks for notifyChange to run later on the current thread, if the object
  // still exists then.
  virtual void postNotifyChange();

  // Connects the observer's method to be called on the observer's own thread
  // (the thread its class is bound to, else the calling thread), then
  // announces the current state.
  template <class R, class C>
  void onChangesNotify(R* receiver, void (C::*method)())
  {
    SmartPtr<threading::ThreadInfo> thread;
    if constexpr (std::is_convertible_v<R*, SingleThreadPolicy*>)
      thread = static_cast<SingleThreadPolicy*>(receiver)->getThreadInfo();
    else
      thread = threading::currentThreadInfo();
    mChanged.connect(receiver, method, thread);
    notifyChange();
  }

  const signal<void()>& changeSignal() const { return mChanged; }
  std::uint64_t pendingSequence() const { return mPendingSeq; }
  threading::ThreadObj* pendingThread() const { return mPendingThread; }

private:
  signal<void()> mChanged;
  std::uint64_t mPendingSeq = ~std::uint64_t{0};
  threading::ThreadObj* mPendingThread = nullptr;
  boost::shared_ptr<bool> mLifeToken;
};

// Runs the observable's notifyChange when `alive` still locks.
void deliverNotifyChange(Observable* observable, boost::weak_ptr<bool> alive);

}  // namespace hx::delegate
