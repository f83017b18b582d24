#include "delegate/ReceiverWatch.h"

#include "delegate/SignalObserver.h"

namespace hx::delegate::comfort {

ReceiverWatch::ReceiverWatch(CallBack* receiver, const void* callee) : mSet(new SignalObserver)
{
  DelegateMemento record;
  record.mReceiver = receiver;
  record.mCallee = static_cast<detail::GenericClass*>(const_cast<void*>(callee));
  mAlive = record.mAlive;
  mSet->connect(record);
}

ReceiverWatch::~ReceiverWatch() { mSet->disconnect_all(); }

}  // namespace hx::delegate::comfort
