#pragma once
// hx::delegate::comfort::ReceiverWatch: tells a queued method call whether
// its receiver disconnected after the call was made. It holds a connection
// of its own in a private set that the receiver records, so the receiver's
// disconnect_all marks it dead like any signal connection. Made where the
// call is made; read where it is delivered.
#include "delegate/DelegateMemento.h"

namespace hx::delegate {

class CallBack;

namespace comfort {

class SignalObserver;

class ReceiverWatch {
public:
  ReceiverWatch(CallBack* receiver, const void* callee);
  ReceiverWatch(const ReceiverWatch&) = delete;
  ReceiverWatch& operator=(const ReceiverWatch&) = delete;
  // Empties the private set; the receiver drops it at its next pruning.
  ~ReceiverWatch();

  bool isLive() const { return mAlive->get() != 0; }

private:
  SmartPtr<SignalObserver> mSet;
  SmartPtr<DelegateMemento::LivenessCounter> mAlive;
};

}  // namespace comfort
}  // namespace hx::delegate
