#pragma once
// hx::delegate::CallBack: the base of every signal receiver. It remembers the
// connection sets it has been connected to, so that disconnect_all() cuts
// every connection at once; a receiver calls it at the start of its
// destructor (and when its shutdown begins). After it, no emission reaches
// the receiver and queued calls for it are dropped at delivery.
//
// A receiver whose destructor forgot it is still never called once this
// base's destructor has run: the base logs the mistake and disconnects. Calls
// may still reach the derived parts while they are being destroyed, so the
// derived destructor's call remains the rule.
//
// The receiver's lock guards only its record of sets; it is never held while
// a set is changed, and sets are handled one at a time.
#include "delegate/SignalObserver.h"
#include "threading/ReaderWriterLockable.h"

#include <cstdint>
#include <memory>
#include <set>

namespace hx::delegate {

class CallBack {
public:
  CallBack();
  // A copy is a new receiver without connections.
  CallBack(const CallBack&);
  CallBack& operator=(const CallBack&) { return *this; }
  virtual ~CallBack();

  // Records a set (called by the set when a connection of this receiver is
  // added). Sets without any record left are dropped once the record has
  // grown 16 beyond its size after the last pruning.
  void connect(comfort::SignalObserver* set);
  // Disconnects this receiver from every signal it is connected to; when it
  // returns, no direct call from another thread's emission runs in it.
  void disconnect_all();
  // The number of recorded sets that still have a live connection (of any
  // receiver).
  std::uint32_t hasConnectedSlots() const;

private:
  using Sets = std::set<SmartPtr<comfort::SignalObserver>, comfort::SignalObserver::Sort4Ptr>;

  threading::ReaderWriterLockable mLock;
  std::unique_ptr<Sets> mSignals;
  std::uint32_t mPruneThreshold = 16;
};

}  // namespace hx::delegate
