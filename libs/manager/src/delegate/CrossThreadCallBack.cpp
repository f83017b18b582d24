#include "delegate/CrossThreadCallBack.h"

namespace hx::delegate::comfort {

CrossThreadCallBack::CrossThreadCallBack(smart_ptr::Obj* receiverObj, std::unique_ptr<Connection> connection,
                                         smart_ptr::Obj* args,
                                         const SmartPtr<threading::ThreadInfo>& threadContext,
                                         const SmartPtr<threading::CountableEvent>& event)
    : Foo_w_ArgsBase(threadContext, event),
      mKeepAlive(receiverObj),
      mArgs(args),
      mSignal(std::move(connection)),
      mDeliverable(mKeepAlive.get() == receiverObj)
{
}

CrossThreadCallBack::~CrossThreadCallBack() = default;

void CrossThreadCallBack::deliver() const
{
  if (mDeliverable && mSignal) mSignal->call(mArgs.get());
}

}  // namespace hx::delegate::comfort
