#pragma once
// service::middleware::RpcReceiver: the handlers of one JSON-RPC endpoint by
// member text ("loopback::echo"). A handler gets the caller (the sender of
// the request's id; on the server link the caller's endpoint name as the
// server vouched for it), the params text (a JSON array) and two answer
// callbacks; it answers by calling onResult with a JSON array text or
// onError with a code, at once or later, from any thread, and for a
// subscription onResult again for every further result. The sender lets a
// remote function check who calls before it acts.
//
// registerReceiver(name, signal) stores a handler that reads the signal's
// arguments after the sender from the params, in order, and emits the
// signal with the sender, them and the two callbacks; the signal reaches
// its receivers on their own threads. Params that cannot be read get no
// answer and one error line, "could not decode the <n> bytes of parameters
// of <name>": positional params may hold a password, which a line must
// never show, so it names the function and the size only.
//
// Thread rule: registration and invoke on the owning thread only; no lock.
#include "ErrorID.h"
#include "log/FullLog.h"
#include "policies/SingleThreadPolicy.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace service::middleware {

class RpcReceiver : private hx::SingleThreadPolicy {
public:
  using ResultCallback = sl::ResultCallback;
  using ErrorCallback = sl::ErrorCallback;
  using Handler = boost::function<void(const std::string& sender, const std::string& params,
                                       const ResultCallback& onResult, const ErrorCallback& onError)>;

  RpcReceiver();
  ~RpcReceiver() override;

  // Stores the handler under the exact member text, replacing an earlier one.
  void registerHandler(const std::string& name, const Handler& handler);
  // S: a signal of (const std::string& sender, A..., const ResultCallback&,
  // const ErrorCallback&); see above.
  template <class S>
  void registerReceiver(const std::string& name, const S& signal);

  // The handler of `name` with the call; onError(sl_UnknownMethod) at once
  // when the name has none.
  void invoke(const std::string& name, const std::string& sender, const std::string& params,
              const ResultCallback& onResult, const ErrorCallback& onError) const;

private:
  template <class S>
  class SignalHandler;

  std::map<std::string, Handler> mReceivers;
};

namespace detail {
// The types of a tuple without its first element and its last two.
template <class Tuple, class Indices>
struct MiddleOf;
template <class Tuple, std::size_t... I>
struct MiddleOf<Tuple, std::index_sequence<I...>> {
  using type = std::tuple<std::remove_cv_t<std::remove_reference_t<std::tuple_element_t<I + 1, Tuple>>>...>;
};
}  // namespace detail

template <class S>
class RpcReceiver::SignalHandler {
  using All = typename sl::detail::TargetParams<S>::type;
  static_assert(std::tuple_size_v<All> >= 3, "the handler takes the sender first and the two callbacks last");
  using Values = typename detail::MiddleOf<All, std::make_index_sequence<std::tuple_size_v<All> - 3>>::type;

public:
  SignalHandler(const std::string& name, const S& signal)
      : mName(name), mSignal(signal), mMessage(new sl::JsonMessage)
  {
  }

  void operator()(const std::string& sender, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) const
  {
    Values values{};
    try {
      mMessage->reset(params);
      sl::detail::readValues(values, *mMessage, std::make_index_sequence<std::tuple_size_v<Values>>{});
    } catch (...) {
      HX_LOG(hx::LogError) << "could not decode the " << params.size() << " bytes of parameters of " << mName;
      return;
    }
    std::apply([&](const auto&... decoded) { mSignal(sender, decoded..., onResult, onError); }, values);
  }

private:
  std::string mName;
  S mSignal;
  // Reused for every call; handlers run on the receiver's thread only.
  boost::shared_ptr<sl::JsonMessage> mMessage;
};

template <class S>
void RpcReceiver::registerReceiver(const std::string& name, const S& signal)
{
  registerHandler(name, SignalHandler<S>(name, signal));
}

}  // namespace service::middleware
