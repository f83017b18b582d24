#pragma once
// hx::delegate::SignalToEventBridge0 and SignalToEventBridge1: pass a
// signal's emissions (without arguments, or with one) on to a
// boost::function for as long as the bridge lives. The bridge connects
// itself to the signal without a receiving thread, so the function runs on
// the emitting thread; an empty function raises boost::bad_function_call
// when an emission arrives. Shared through SmartPtr.
#include "delegate/Signal.h"

#include <tuple>

namespace hx::delegate {

template <class S, class F>
class SignalToEventBridge0 : public CallBack, public smart_ptr::Obj {
public:
  SignalToEventBridge0(const S& signal, const F& function) : mFunction(function)
  {
    signal.connect(this, &SignalToEventBridge0::operator());
  }
  ~SignalToEventBridge0() override { disconnect_all(); }

  typename S::result_type operator()() { return mFunction(); }

private:
  F mFunction;
};

template <class S, class F>
class SignalToEventBridge1 : public CallBack, public smart_ptr::Obj {
public:
  using Argument = std::tuple_element_t<0, typename S::Arguments>;

  SignalToEventBridge1(const S& signal, const F& function) : mFunction(function)
  {
    signal.connect(this, &SignalToEventBridge1::operator());
  }
  ~SignalToEventBridge1() override { disconnect_all(); }

  typename S::result_type operator()(Argument value) { return mFunction(value); }

private:
  F mFunction;
};

}  // namespace hx::delegate
