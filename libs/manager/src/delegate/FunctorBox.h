#pragma once
// hx::delegate::FunctorBox<F>: a queued call that holds a copy of a callable
// taking no arguments and calls it on delivery. A boost::function (or any
// callable with empty()) that is empty is not called.
//
// hx::delegate::wrap(callable) makes one without thread context and event.
#include "delegate/Foo_w_ArgsBase.h"

#include <type_traits>
#include <utility>

namespace hx::delegate {

template <class F>
class FunctorBox : public Foo_w_ArgsBase {
public:
  explicit FunctorBox(const F& callable) : mCallable(callable) {}
  explicit FunctorBox(F&& callable) : mCallable(std::move(callable)) {}
  FunctorBox(const F& callable, const SmartPtr<threading::ThreadInfo>& threadContext,
             const SmartPtr<threading::CountableEvent>& event)
      : Foo_w_ArgsBase(threadContext, event), mCallable(callable)
  {
  }

  void deliver() const override
  {
    if constexpr (requires { mCallable.empty(); }) {
      if (mCallable.empty()) return;
    }
    mCallable();
  }

  const F& callable() const { return mCallable; }

private:
  F mCallable;
};

// A new call (count 0) holding a copy of `callable`.
template <class F>
FunctorBox<std::decay_t<F>>* wrap(F&& callable)
{
  return new FunctorBox<std::decay_t<F>>(std::forward<F>(callable));
}

}  // namespace hx::delegate
