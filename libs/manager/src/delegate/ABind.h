#pragma once
// hx::delegate::ABind0 … ABind5: a callable (a signal, which then shares the
// signal's connections, or a boost::function) with its last n arguments
// bound. Calling the adapter with the remaining first arguments calls the
// callable with those followed by the bound values. Over a signal that has
// no connection the call does nothing (not even a lock); over an empty
// boost::function it does nothing. Both give a default result then.
//
// The adapter holds copies; copying it is as thread-safe as copying the
// callable and the values.
#include "delegate/DelegateMemenToProxy.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::delegate {

template <class F, class... B>
class ABind {
public:
  explicit ABind(const F& callable, const B&... values) : mCallable(callable), mValues(values...) {}

  template <class... Rest>
  auto operator()(Rest&&... rest) const
  {
    using Result = decltype(call(std::index_sequence_for<B...>{}, std::forward<Rest>(rest)...));
    if (!callable()) return Result();
    return call(std::index_sequence_for<B...>{}, std::forward<Rest>(rest)...);
  }

  const F& callableObject() const { return mCallable; }

private:
  bool callable() const
  {
    if constexpr (std::is_base_of_v<comfort::DelegateMemenToProxy, F>)
      return !mCallable.observer().isEmpty();
    else if constexpr (requires { mCallable.empty(); })
      return !mCallable.empty();
    else
      return true;
  }

  template <std::size_t... I, class... Rest>
  auto call(std::index_sequence<I...>, Rest&&... rest) const
  {
    return mCallable(std::forward<Rest>(rest)..., std::get<I>(mValues)...);
  }

  F mCallable;
  std::tuple<B...> mValues;
};

template <class F>
using ABind0 = ABind<F>;
template <class F, class B1>
using ABind1 = ABind<F, B1>;
template <class F, class B1, class B2>
using ABind2 = ABind<F, B1, B2>;
template <class F, class B1, class B2, class B3>
using ABind3 = ABind<F, B1, B2, B3>;
template <class F, class B1, class B2, class B3, class B4>
using ABind4 = ABind<F, B1, B2, B3, B4>;
template <class F, class B1, class B2, class B3, class B4, class B5>
using ABind5 = ABind<F, B1, B2, B3, B4, B5>;

}  // namespace hx::delegate
