#pragma once
// Signals: hx::delegate::signal0 … signal7 (zero to seven arguments, then the
// receivers' result type, void by default) and their function-type form
// hx::delegate::signal<R (A...)>. A signal is a shared handle to one
// connection set: copies share the connections, and the last copy empties
// the set.
//
// A receiver connects a method and names the thread it wants to be called
// on. An emission calls it directly when it happens on that thread (or no
// framework thread was named), and otherwise queues a call with copies of
// the arguments on that thread, dropped silently when the thread is gone.
// A queued call keeps a reference-counted receiver alive and does nothing
// when the receiver disconnected meanwhile. Receivers' results are
// discarded; an emission returns a default value.
//
// Emission may run on any thread, concurrently on several, and from inside
// a receiver (also of the same signal); connecting and disconnecting from
// inside an emission are safe. See CallBack.h for the receivers' side.
#include "delegate/ABind.h"
#include "delegate/CallBack.h"
#include "delegate/Foo_w_ArgsBase.h"
#include "delegate/HoldAlive.h"
#include "delegate/DelegateMemenToProxy.h"
#include "threading/Post.h"

#include <boost/function.hpp>

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::threading {
class CountableEvent;
class ThreadInfo;
}  // namespace hx::threading

namespace hx::delegate {
namespace detail {

// How an emission passes an argument on: references as they are, values by
// constant reference (copied only where a queued call needs them).
template <class T>
using Param = std::conditional_t<std::is_reference_v<T>, T, const T&>;

template <class T>
CallBack* callBackOf(T* receiver)
{
  if constexpr (std::is_convertible_v<T*, CallBack*>)
    return static_cast<CallBack*>(receiver);
  else
    return nullptr;
}

template <class T>
smart_ptr::Obj* objOf(T* receiver)
{
  if constexpr (std::is_convertible_v<T*, smart_ptr::Obj*>)
    return static_cast<smart_ptr::Obj*>(receiver);
  else
    return nullptr;
}

// The typed side of a connection record: fills it with a member function
// or a free function of one signature and calls what it holds.
template <class R, class... A>
class ClosurePtrBase : public comfort::ComplexMemento {
public:
  using Invoke = R (*)(const DelegateMemento&, Param<A>...);

  template <class D, class C, class M>
  static DelegateMemento ofMethod(D* receiver, M method)
  {
    DelegateMemento record;
    record.mCallee = reinterpret_cast<GenericClass*>(static_cast<C*>(receiver));
    record.mMethod = DelegateMemento::methodRefOf(method);
    record.mInvoke = reinterpret_cast<DelegateMemento::Invoker>(&callMethod<C, M>);
    record.mReceiver = callBackOf(receiver);
    record.mReceiverObj = objOf(receiver);
    return record;
  }

  static DelegateMemento ofFunction(R (*function)(A...))
  {
    DelegateMemento record;
    record.mFunction = reinterpret_cast<DelegateMemento::Invoker>(function);
    record.mInvoke = reinterpret_cast<DelegateMemento::Invoker>(&callFunction);
    return record;
  }

  static R call(const DelegateMemento& record, Param<A>... args)
  {
    return reinterpret_cast<Invoke>(record.mInvoke)(record, args...);
  }

private:
  template <class C, class M>
  static R callMethod(const DelegateMemento& record, Param<A>... args)
  {
    C* callee = reinterpret_cast<C*>(record.mCallee);
    return (callee->*record.template methodAs<M>())(args...);
  }

  static R callFunction(const DelegateMemento& record, Param<A>... args)
  {
    return reinterpret_cast<R (*)(A...)>(record.mFunction)(args...);
  }
};

// The queued call of one connection, in one allocation: the receiver held
// alive, the connection record (sharing its liveness counter) and copies of
// the arguments. Delivery calls the target unless the connection died
// meanwhile, or the receiver's destruction had begun on another thread when
// the call was made.
template <class R, class... A>
class QueuedConnection final : public Foo_w_ArgsBase {
public:
  QueuedConnection(const DelegateMemento& record, Param<A>... args,
                   const SmartPtr<threading::ThreadInfo>& context, const SmartPtr<threading::CountableEvent>& event)
      : Foo_w_ArgsBase(context, event),
        mKeepAlive(record.mReceiverObj),
        mDeliverable(mKeepAlive.get() == record.mReceiverObj),
        mRecord(record),
        mValues(args...)
  {
  }

  void deliver() const override
  {
    if (!mDeliverable || !mRecord.isLive()) return;
    std::apply([this](auto&... values) { ClosurePtrBase<R, A...>::call(mRecord, values...); }, mValues);
  }

private:
  // Destroyed last: it may delete the receiver when it held the last
  // reference.
  smart_ptr::HoldAlive mKeepAlive;
  const bool mDeliverable;
  DelegateMemento mRecord;
  mutable std::tuple<std::decay_t<A>...> mValues;
};

template <class R, class... A>
class SignalBase : public comfort::DelegateMemenToProxy {
public:
  using result_type = R;
  using Arguments = std::tuple<A...>;
  using Closure = ClosurePtrBase<R, A...>;

  // Connects a method of `receiver` to be called on `thread` (empty: on the
  // emitting thread). False when that method of that receiver is already
  // connected and live; the first connection keeps its thread.
  template <class D, class C>
  bool connect(D* receiver, R (C::*method)(A...),
               const SmartPtr<threading::ThreadInfo>& thread = SmartPtr<threading::ThreadInfo>()) const
  {
    return observer().connect(Closure::template ofMethod<D, C>(receiver, method), thread);
  }
  template <class D, class C>
  bool connect(D* receiver, R (C::*method)(A...) const,
               const SmartPtr<threading::ThreadInfo>& thread = SmartPtr<threading::ThreadInfo>()) const
  {
    return observer().connect(Closure::template ofMethod<D, C>(receiver, method), thread);
  }
  // Connects a free function, called on the emitting thread unless a thread
  // is named.
  bool connect(R (*function)(A...),
               const SmartPtr<threading::ThreadInfo>& thread = SmartPtr<threading::ThreadInfo>()) const
  {
    return observer().connect(Closure::ofFunction(function), thread);
  }

  // Emits. The second form gives every queued call the completion event, so
  // the caller can wait until every receiver on another thread has been
  // called or its call refused.
  R operator()(Param<A>... args) const
  {
    emitWith(nullptr, args...);
    return R();
  }
  R operator()(Param<A>... args, const SmartPtr<threading::CountableEvent>& event) const
  {
    emitWith(&event, args...);
    return R();
  }

  void disconnect(CallBack* receiver) const { observer().disconnect(receiver); }
  void disconnect_all() const { observer().disconnect_all(); }
  std::uint32_t GetNumberSlots() const { return observer().GetNumberSlots(); }
  std::uint32_t GetNumberConnectedSlots() const { return observer().GetNumberConnectedSlots(); }

  // A queued call of one connection with copies of the arguments.
  static Foo_w_ArgsBase* bind(const DelegateMemento& connection, Param<A>... args,
                              const SmartPtr<threading::ThreadInfo>& context,
                              const SmartPtr<threading::CountableEvent>& event)
  {
    return new QueuedConnection<R, A...>(connection, args..., context, event);
  }
  // Calls the connection's target here, unless it died meanwhile.
  static void deliver(const DelegateMemento& connection, Param<A>... args)
  {
    if (connection.isLive()) Closure::call(connection, args...);
  }

  // The signal as a callback of its signature (sharing its connections).
  operator boost::function<R(A...)>() const { return ABind0<SignalBase>(*this); }

private:
  void emitWith(const SmartPtr<threading::CountableEvent>* event, Param<A>... args) const
  {
    class Emission final : public comfort::SignalObserver::Emission {
    public:
      Emission(const SmartPtr<threading::CountableEvent>* event, Param<A>... args) : mEvent(event), mArgs(args...) {}
      void direct(const comfort::ComplexMemento& connection) override
      {
        std::apply([&](auto&... values) { Closure::call(connection, values...); }, mArgs);
      }
      void queue(const comfort::ComplexMemento& connection) override
      {
        static const SmartPtr<threading::CountableEvent> none;
        static const SmartPtr<threading::ThreadInfo> noContext;
        const SmartPtr<threading::CountableEvent>& event = mEvent ? *mEvent : none;
        // The connection names the thread; the call need not carry it.
        SmartPtr<Foo_w_ArgsBase> call(
            std::apply([&](auto&... values) { return bind(connection, values..., noContext, event); }, mArgs));
        threading::postTo(*connection.mThread, std::move(call));
      }

    private:
      const SmartPtr<threading::CountableEvent>* mEvent;
      std::tuple<Param<A>...> mArgs;
    };
    Emission emission(event, args...);
    observer().deliver(emission);
  }
};

}  // namespace detail

template <class R = void>
class signal0 : public detail::SignalBase<R> {};
template <class A1, class R = void>
class signal1 : public detail::SignalBase<R, A1> {};
template <class A1, class A2, class R = void>
class signal2 : public detail::SignalBase<R, A1, A2> {};
template <class A1, class A2, class A3, class R = void>
class signal3 : public detail::SignalBase<R, A1, A2, A3> {};
template <class A1, class A2, class A3, class A4, class R = void>
class signal4 : public detail::SignalBase<R, A1, A2, A3, A4> {};
template <class A1, class A2, class A3, class A4, class A5, class R = void>
class signal5 : public detail::SignalBase<R, A1, A2, A3, A4, A5> {};
template <class A1, class A2, class A3, class A4, class A5, class A6, class R = void>
class signal6 : public detail::SignalBase<R, A1, A2, A3, A4, A5, A6> {};
template <class A1, class A2, class A3, class A4, class A5, class A6, class A7, class R = void>
class signal7 : public detail::SignalBase<R, A1, A2, A3, A4, A5, A6, A7> {};

namespace detail {
template <class R, class... A>
struct SignalOf;
template <class R>
struct SignalOf<R> {
  using type = signal0<R>;
};
template <class R, class A1>
struct SignalOf<R, A1> {
  using type = signal1<A1, R>;
};
template <class R, class A1, class A2>
struct SignalOf<R, A1, A2> {
  using type = signal2<A1, A2, R>;
};
template <class R, class A1, class A2, class A3>
struct SignalOf<R, A1, A2, A3> {
  using type = signal3<A1, A2, A3, R>;
};
template <class R, class A1, class A2, class A3, class A4>
struct SignalOf<R, A1, A2, A3, A4> {
  using type = signal4<A1, A2, A3, A4, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5>
struct SignalOf<R, A1, A2, A3, A4, A5> {
  using type = signal5<A1, A2, A3, A4, A5, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
struct SignalOf<R, A1, A2, A3, A4, A5, A6> {
  using type = signal6<A1, A2, A3, A4, A5, A6, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
struct SignalOf<R, A1, A2, A3, A4, A5, A6, A7> {
  using type = signal7<A1, A2, A3, A4, A5, A6, A7, R>;
};
}  // namespace detail

template <class F>
class signal;
template <class R, class... A>
class signal<R(A...)> : public detail::SignalOf<R, A...>::type {};

// A new signal holding exactly one connection: the receiver's method on
// `thread`, or a free function on `thread`. Hands a method around as a
// signal (and, through ABind0, as a boost::function).
template <class D, class C, class R, class... A>
signal<R(A...)> bind(D* receiver, R (C::*method)(A...),
                     const SmartPtr<threading::ThreadInfo>& thread = SmartPtr<threading::ThreadInfo>())
{
  signal<R(A...)> one;
  one.connect(receiver, method, thread);
  return one;
}
template <class R, class... A>
signal<R(A...)> bind(R (*function)(A...),
                     const SmartPtr<threading::ThreadInfo>& thread = SmartPtr<threading::ThreadInfo>())
{
  signal<R(A...)> one;
  one.connect(function, thread);
  return one;
}

}  // namespace hx::delegate
