#pragma once
// JSON-RPC argument coding: the parameters and the result of a JSON-RPC
// call travel as JSON array texts, one element per value.
//
// sl::Args turns values into such a text (each written by the codec of its
// type record). The decoders turn a text back into typed values and hand
// them to a target: sl::DecodeArgsAndInvokeOnRpcSuccess to the success
// callback of an outgoing call (a signal or a delegate with bound
// arguments), sl::DecodeArgsAndInvokeOnRpc to the handler signal of an
// incoming call, followed by the result and error callbacks through which
// the handler answers. The decoders never answer themselves; elements past
// the decoded parameters are ignored.
//
// Bad input: a text that is not an array, has too few elements or elements
// of the wrong kind, and anything a target running on this thread throws,
// are caught by the static entry points of sl::ArgDecoder, which log
// "could not decode the <n> bytes of a result" (or "... of parameters")
// once, never the text itself; then no target and no callback is
// called. A target connected on another thread receives copies of the
// decoded values later, and its exceptions are not caught here.
//
// Thread rule: the entry points run on the calling thread. The copies of
// one decoder share one message, so calls of one delegate must not overlap.
#include "ErrorID.h"
#include "Reflection.h"
#include "delegate/ABind.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "presentation/JsonMessage.h"

#include <boost/function.hpp>

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sl {

using ResultCallback = boost::function<void(const std::string&)>;
using ErrorCallback = boost::function<void(hx::ErrorID)>;

class ArgDecoder {
public:
  // Decodes a result text and calls the target; the base does nothing.
  virtual void invoke(const std::string& text) const;
  // Decodes the parameter text of an incoming call and emits the handler
  // with the two callbacks; the base does nothing.
  virtual void invoke(const std::string& text, const ResultCallback& onResult, const ErrorCallback& onError) const;
  virtual ~ArgDecoder();

  // The decoder's invoke(text), every failure caught and logged.
  static void decodeAndInvokeOnRpcSuccess(const std::string& text, const ArgDecoder& decoder);
  // The decoder's invoke(text, onResult, onError), every failure caught and
  // logged; then neither callback is called.
  static void decodeAndInvokeOnRpc(const std::string& text, const ResultCallback& onResult,
                                   const ErrorCallback& onError, const ArgDecoder& decoder);
};

namespace detail {

// The parameter types of a decoder's target, as a tuple.
template <class R, class... A>
std::tuple<A...> signalParams(const hx::delegate::detail::SignalBase<R, A...>*);

template <class F>
struct TargetParams {
  using type = decltype(signalParams(static_cast<const F*>(nullptr)));
};
template <class R, class... A>
struct TargetParams<boost::function<R(A...)>> {
  using type = std::tuple<A...>;
};

template <class Tuple, class Indices>
struct TupleHead;
template <class Tuple, std::size_t... I>
struct TupleHead<Tuple, std::index_sequence<I...>> {
  using type = std::tuple<std::tuple_element_t<I, Tuple>...>;
};

// A delegate with bound arguments takes the parameters left unbound.
template <class F, class... B>
struct TargetParams<hx::delegate::ABind<F, B...>> {
  using All = typename TargetParams<F>::type;
  static_assert(std::tuple_size_v<All> >= sizeof...(B), "more bound values than parameters");
  using type = typename TupleHead<All, std::make_index_sequence<std::tuple_size_v<All> - sizeof...(B)>>::type;
};

template <class Tuple>
struct DecodedValues;
template <class... A>
struct DecodedValues<std::tuple<A...>> {
  using type = std::tuple<std::remove_cv_t<std::remove_reference_t<A>>...>;
};

// Reads the values in order, each with the codec of its type record; a
// read that finds no element of the right kind throws.
template <class Values, std::size_t... I>
void readValues(Values& values, Message& message, std::index_sequence<I...>)
{
  (readWith(RpcProperty<std::tuple_element_t<I, Values>>::getStaticTypeInfo(), &std::get<I>(values), message), ...);
}

}  // namespace detail

// Decodes a result text into the arguments of F, a signal or a delegate
// with bound arguments, and calls F with them.
template <class F, class M = JsonMessage>
class DecodeArgsAndInvokeOnRpcSuccess : public ArgDecoder, public F {
  using Values = typename detail::DecodedValues<typename detail::TargetParams<F>::type>::type;

public:
  explicit DecodeArgsAndInvokeOnRpcSuccess(const F& target) : F(target), mMessage(new M) {}

  void invoke(const std::string& text) const override
  {
    mMessage->reset(text);
    Values values{};
    detail::readValues(values, *mMessage, std::make_index_sequence<std::tuple_size_v<Values>>{});
    std::apply([this](const auto&... decoded) { static_cast<const F&>(*this)(decoded...); }, values);
  }

private:
  hx::smart_ptr::SmartPtr<M> mMessage;
};

// Decodes the parameter text of an incoming call into the arguments of S, a
// signal whose last two parameters are the result and error callbacks, and
// emits S with them and the two callbacks.
template <class S, class M = JsonMessage>
class DecodeArgsAndInvokeOnRpc : public ArgDecoder, public S {
  using All = typename detail::TargetParams<S>::type;
  static_assert(std::tuple_size_v<All> >= 2, "the handler takes the result and the error callback last");
  using Values = typename detail::DecodedValues<
      typename detail::TupleHead<All, std::make_index_sequence<std::tuple_size_v<All> - 2>>::type>::type;

public:
  explicit DecodeArgsAndInvokeOnRpc(const S& handler) : S(handler), mMessage(new M) {}

  void invoke(const std::string& text, const ResultCallback& onResult, const ErrorCallback& onError) const override
  {
    mMessage->reset(text);
    Values values{};
    detail::readValues(values, *mMessage, std::make_index_sequence<std::tuple_size_v<Values>>{});
    std::apply([&](const auto&... decoded) { static_cast<const S&>(*this)(decoded..., onResult, onError); },
               values);
  }

private:
  hx::smart_ptr::SmartPtr<M> mMessage;
};

// The delegate handed to a JSON-RPC call as its success callback: called
// with the result text, it decodes it into the arguments of `target`.
template <class F>
using OnRpcSuccessDelegate =
    hx::delegate::ABind1<hx::delegate::signal<void(const std::string&, const ArgDecoder&)>,
                         DecodeArgsAndInvokeOnRpcSuccess<F, JsonMessage>>;

template <class F>
OnRpcSuccessDelegate<F> OnRpcSuccess(const F& target)
{
  hx::delegate::signal<void(const std::string&, const ArgDecoder&)> entry;
  entry.connect(&ArgDecoder::decodeAndInvokeOnRpcSuccess);
  return OnRpcSuccessDelegate<F>(entry, DecodeArgsAndInvokeOnRpcSuccess<F, JsonMessage>(target));
}

// The receiver side of a handler signal S: called with the parameter text
// and the two callbacks, it decodes the text into the handler's arguments.
template <class S>
using OnRpcDelegate =
    hx::delegate::ABind1<hx::delegate::signal<void(const std::string&, const ResultCallback&, const ErrorCallback&,
                                                   const ArgDecoder&)>,
                         DecodeArgsAndInvokeOnRpc<S, JsonMessage>>;

template <class S>
OnRpcDelegate<S> OnRpc(const S& handler)
{
  hx::delegate::signal<void(const std::string&, const ResultCallback&, const ErrorCallback&, const ArgDecoder&)>
      entry;
  entry.connect(&ArgDecoder::decodeAndInvokeOnRpc);
  return OnRpcDelegate<S>(entry, DecodeArgsAndInvokeOnRpc<S, JsonMessage>(handler));
}

// The JSON array text of its values, each written by the codec of its type
// record: Args(std::string("abc"), 7u) stands for ["abc",7]. Bound to a
// result callback (a boost::function of one string), it is passed as its
// text.
class Args : public JsonMessage {
public:
  template <class... T>
  explicit Args(const T&... values)
  {
    (detail::writeWith(RpcProperty<T>::getStaticTypeInfo(), *this, &values), ...);
  }

  operator std::string() const { return asCompactString(); }
};

}  // namespace sl
