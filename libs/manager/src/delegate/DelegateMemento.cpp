#include "delegate/DelegateMemento.h"

#include "threading/ThreadInfo.h"

namespace hx::delegate {

DelegateMemento::DelegateMemento() : mAlive(new LivenessCounter(1u)) {}
DelegateMemento::DelegateMemento(const DelegateMemento&) = default;
DelegateMemento& DelegateMemento::operator=(const DelegateMemento&) = default;
DelegateMemento::~DelegateMemento() = default;

bool DelegateMemento::sameCallable(const DelegateMemento& other) const
{
  return mCallee == other.mCallee && mMethod == other.mMethod;
}

bool DelegateMemento::sameIdentity(const DelegateMemento& other) const
{
  if (!(mMethod == other.mMethod) || mReceiver != other.mReceiver || mFunction != other.mFunction) return false;
  return mFunction != nullptr || mCallee == other.mCallee;
}

namespace comfort {

ComplexMemento::ComplexMemento() = default;
ComplexMemento::ComplexMemento(const SmartPtr<threading::ThreadInfo>& thread) : mThread(thread) {}
ComplexMemento::ComplexMemento(const DelegateMemento& callable, const SmartPtr<threading::ThreadInfo>& thread)
    : DelegateMemento(callable), mThread(thread)
{
}
ComplexMemento::ComplexMemento(const ComplexMemento& other)
    : DelegateMemento(other), mThread(other.mThread), mRemoved(false)
{
}
ComplexMemento& ComplexMemento::operator=(const ComplexMemento& other)
{
  DelegateMemento::operator=(other);
  mThread = other.mThread;
  mRemoved = false;
  return *this;
}
ComplexMemento::~ComplexMemento() = default;

}  // namespace comfort
}  // namespace hx::delegate
