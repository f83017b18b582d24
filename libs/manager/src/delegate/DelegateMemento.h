#pragma once
// hx::delegate::DelegateMemento: one stored callable of a signal connection
// (a member function on an object, or a free function), who receives it and
// whether the connection still lives. hx::delegate::comfort::ComplexMemento
// adds the thread the receiver wants to be called on.
//
// Copies share the liveness counter, so marking one copy dead (the set does
// that when the receiver disconnects) reaches every queued copy at once. The
// counter changes atomically; every other field is fixed once the record is
// in a set.
#include "delegate/CreatePtrType.h"
#include "delegate/SmartPtr.h"
#include "threading/SaveCounter.h"

#include <cstdint>
#include <bit>

namespace hx::threading {
class ThreadInfo;
}

namespace hx::delegate {

class CallBack;

namespace detail {
// The neutral class type in which callees are stored.
class GenericClass;
}  // namespace detail

class DelegateMemento {
public:
  using LivenessCounter = smart_ptr::CreatePtrType<threading::SaveCounter>;
  // The typed call of the signal that filled the record, stored untyped; only
  // that signal casts it back.
  using Invoker = void (*)();

  // Every field null and a new liveness counter holding 1.
  DelegateMemento();
  DelegateMemento(const DelegateMemento&);
  DelegateMemento& operator=(const DelegateMemento&);
  virtual ~DelegateMemento();

  // A pointer to member function as two words: the method reference (code
  // address or virtual slot) and the object adjustment.
  struct MethodRef {
    std::uintptr_t reference = 0;
    std::uintptr_t adjustment = 0;
    bool operator==(const MethodRef& other) const
    {
      return reference == other.reference && (reference == 0 || adjustment == other.adjustment);
    }
  };

  template <class M>
  static MethodRef methodRefOf(M method)
  {
    static_assert(sizeof(M) == sizeof(MethodRef), "a member function pointer is two words on this ABI");
    return std::bit_cast<MethodRef>(method);
  }
  template <class M>
  M methodAs() const
  {
    return std::bit_cast<M>(mMethod);
  }

  bool isLive() const { return mAlive->get() != 0; }
  void markDead() const { mAlive->set(0); }
  // Same callee and same method (reference, and adjustment when set).
  bool sameCallable(const DelegateMemento& other) const;
  // Whether this (live) record stands for the same connection as `other`:
  // method, receiver, function, and callee when it is no free function. The
  // thread is not part of it.
  bool sameIdentity(const DelegateMemento& other) const;

  detail::GenericClass* mCallee = nullptr;
  MethodRef mMethod;
  Invoker mFunction = nullptr;
  SmartPtr<LivenessCounter> mAlive;
  CallBack* mReceiver = nullptr;
  smart_ptr::Obj* mReceiverObj = nullptr;
  Invoker mInvoke = nullptr;
};

namespace comfort {

class ComplexMemento : public DelegateMemento {
public:
  ComplexMemento();
  explicit ComplexMemento(const SmartPtr<threading::ThreadInfo>& thread);
  ComplexMemento(const DelegateMemento& callable, const SmartPtr<threading::ThreadInfo>& thread);
  ComplexMemento(const ComplexMemento&);
  ComplexMemento& operator=(const ComplexMemento&);
  ~ComplexMemento() override;

  SmartPtr<threading::ThreadInfo> mThread;
  // Set (under the set's write lock) when the record was taken out of its set
  // while an emission walked it; the walk skips it and it goes later.
  mutable bool mRemoved = false;
};

}  // namespace comfort
}  // namespace hx::delegate
