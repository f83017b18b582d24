#pragma once
// hx::delegate::bind_w_args: makes a queued call (count 0; the caller takes
// the first reference) from a function or method and its argument values.
// Arguments are copied when the call is made (references and const
// removed), so the caller's objects may change or go before delivery.
//
// - bind_w_args(boost::function<void (P...)>, values...): a FunctorBox that
//   calls the function (nothing when it is empty).
// - bind_w_args(&function, values..., threadContext, event): a
//   CrossThreadCallBack for that thread and completion event (either may be
//   nullptr).
// - bind_w_args(object, &Class::method, values..., threadContext, event): the
//   same for a method; when the object is an hx::smart_ptr::Obj the call
//   keeps it alive, and delivers nothing if the object was being destroyed on
//   another thread when the call was made. When it is an
//   hx::delegate::CallBack, the call is dropped if the object disconnects
//   (disconnect_all) before delivery.
#include "delegate/CallBack.h"
#include "delegate/CrossThreadCallBack.h"
#include "delegate/FunctorBox.h"
#include "delegate/ReceiverWatch.h"

#include <boost/function.hpp>

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::delegate {
namespace detail {

// The copied arguments of a queued call.
template <class... V>
class ArgRecord : public smart_ptr::Obj {
public:
  template <class... A>
  explicit ArgRecord(A&&... values) : mValues(std::forward<A>(values)...)
  {
  }
  std::tuple<V...> mValues;
};

template <class F, class... V>
class FunctionConnection : public comfort::CrossThreadCallBack::Connection {
public:
  explicit FunctionConnection(F function) : mFunction(function) {}
  void call(smart_ptr::Obj* args) const override
  {
    if constexpr (sizeof...(V) == 0) {
      mFunction();
    } else {
      std::apply(mFunction, static_cast<ArgRecord<V...>*>(args)->mValues);
    }
  }

private:
  F mFunction;
};

template <class C, class M, class... V>
class MethodConnection : public comfort::CrossThreadCallBack::Connection {
public:
  MethodConnection(C* object, M method) : mObject(object), mMethod(method)
  {
    using Plain = std::remove_cv_t<C>;
    if constexpr (std::is_convertible_v<Plain*, CallBack*>)
      mWatch = std::make_unique<comfort::ReceiverWatch>(static_cast<CallBack*>(const_cast<Plain*>(object)), object);
  }
  void call(smart_ptr::Obj* args) const override
  {
    if (mWatch && !mWatch->isLive()) return;
    if constexpr (sizeof...(V) == 0) {
      (mObject->*mMethod)();
    } else {
      std::apply([this](auto&... values) { (mObject->*mMethod)(values...); },
                 static_cast<ArgRecord<V...>*>(args)->mValues);
    }
  }

private:
  C* mObject;
  M mMethod;
  std::unique_ptr<comfort::ReceiverWatch> mWatch;
};

template <class Fn, class... V>
class BoundFunction {
public:
  template <class... A>
  explicit BoundFunction(const Fn& function, A&&... values)
      : mFunction(function), mValues(std::forward<A>(values)...)
  {
  }
  bool empty() const { return mFunction.empty(); }
  void operator()() const
  {
    std::apply([this](const auto&... values) { mFunction(values...); }, mValues);
  }

private:
  Fn mFunction;
  std::tuple<V...> mValues;
};

template <class... V, class... A>
smart_ptr::Obj* makeArgs(A&&... values)
{
  if constexpr (sizeof...(V) == 0) {
    return nullptr;
  } else {
    return new ArgRecord<V...>(std::forward<A>(values)...);
  }
}

template <class T>
smart_ptr::Obj* objBaseOf(T* object)
{
  if constexpr (std::is_base_of_v<smart_ptr::Obj, T>) {
    return object ? static_cast<smart_ptr::Obj*>(const_cast<std::remove_cv_t<T>*>(object)) : nullptr;
  } else {
    return nullptr;
  }
}


// Splits "values..., thread context, event" and makes the call.
template <class... V, class Tuple, std::size_t... I>
Foo_w_ArgsBase* makeCrossThreadCallFrom(smart_ptr::Obj* receiverObj,
                                        std::unique_ptr<comfort::CrossThreadCallBack::Connection> connection,
                                        Tuple&& all, std::index_sequence<I...>)
{
  constexpr std::size_t n = sizeof...(V);
  return new comfort::CrossThreadCallBack(receiverObj, std::move(connection),
                                          makeArgs<V...>(std::get<I>(std::move(all))...),
                                          std::get<n>(all), std::get<n + 1>(all));
}

template <class... V, class Tuple>
Foo_w_ArgsBase* makeCrossThreadCall(smart_ptr::Obj* receiverObj,
                                    std::unique_ptr<comfort::CrossThreadCallBack::Connection> connection,
                                    Tuple&& all)
{
  static_assert(std::tuple_size_v<std::decay_t<Tuple>> == sizeof...(V) + 2,
                "one value per parameter, then the thread context and the completion event");
  return makeCrossThreadCallFrom<V...>(receiverObj, std::move(connection), std::forward<Tuple>(all),
                                       std::make_index_sequence<sizeof...(V)>{});
}

}  // namespace detail

template <class... P, class... A>
Foo_w_ArgsBase* bind_w_args(const boost::function<void(P...)>& function, A&&... values)
{
  static_assert(sizeof...(P) == sizeof...(A), "one value per parameter");
  using Bound = detail::BoundFunction<boost::function<void(P...)>, std::decay_t<P>...>;
  return new FunctorBox<Bound>(Bound(function, std::forward<A>(values)...));
}

template <class R, class... P, class... A>
Foo_w_ArgsBase* bind_w_args(R (*function)(P...), A&&... valuesThenContextAndEvent)
{
  using Conn = detail::FunctionConnection<R (*)(P...), std::decay_t<P>...>;
  return detail::makeCrossThreadCall<std::decay_t<P>...>(
      nullptr, std::make_unique<Conn>(function),
      std::forward_as_tuple(std::forward<A>(valuesThenContextAndEvent)...));
}

template <class D, class C, class R, class... P, class... A>
Foo_w_ArgsBase* bind_w_args(D* object, R (C::*method)(P...), A&&... valuesThenContextAndEvent)
{
  using Conn = detail::MethodConnection<C, R (C::*)(P...), std::decay_t<P>...>;
  return detail::makeCrossThreadCall<std::decay_t<P>...>(
      detail::objBaseOf(object), std::make_unique<Conn>(static_cast<C*>(object), method),
      std::forward_as_tuple(std::forward<A>(valuesThenContextAndEvent)...));
}

template <class D, class C, class R, class... P, class... A>
Foo_w_ArgsBase* bind_w_args(const D* object, R (C::*method)(P...) const, A&&... valuesThenContextAndEvent)
{
  using Conn = detail::MethodConnection<const C, R (C::*)(P...) const, std::decay_t<P>...>;
  return detail::makeCrossThreadCall<std::decay_t<P>...>(
      detail::objBaseOf(object), std::make_unique<Conn>(static_cast<const C*>(object), method),
      std::forward_as_tuple(std::forward<A>(valuesThenContextAndEvent)...));
}

}  // namespace hx::delegate
