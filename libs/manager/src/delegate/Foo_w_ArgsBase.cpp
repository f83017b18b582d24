#include "delegate/Foo_w_ArgsBase.h"

#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"

namespace hx::delegate {

Foo_w_ArgsBase::Foo_w_ArgsBase() = default;

Foo_w_ArgsBase::Foo_w_ArgsBase(const SmartPtr<threading::ThreadInfo>& threadContext,
                               const SmartPtr<threading::CountableEvent>& event)
    : mEvent(event), mThreadContext(threadContext)
{
}

Foo_w_ArgsBase::~Foo_w_ArgsBase() = default;

void Foo_w_ArgsBase::setThreadContext(const SmartPtr<threading::ThreadInfo>& threadContext)
{
  mThreadContext = threadContext;
}

void Foo_w_ArgsBase::setEvent(const SmartPtr<threading::CountableEvent>& event) { mEvent = event; }

void Foo_w_ArgsBase::tryIncrementConfirmation() const
{
  if (mEvent) mEvent->IncrementTicks();
}

void Foo_w_ArgsBase::tryDecrementConfirmation() const
{
  if (mEvent) mEvent->DecrementTicks();
}

}  // namespace hx::delegate
