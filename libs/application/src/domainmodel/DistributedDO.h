#pragma once
// application::dm::DistributedDO: a distributed object with remote
// functions. A derived class registers member functions under names in its
// onCreationDone; invoke calls one the same way on every copy: on the home
// copy as a call posted to this thread, on a foreign copy as a JSON-RPC
// call through the server to the home process, which runs the function
// registered there.
//
// A remote function has the form
//   void T::fn(const std::string& caller, const A&... args,
//              const Result& onResult, const Failure& onError);
// `caller` is the endpoint name of the process that called (as the server
// vouched for it), or this process's home name for a call on the home
// copy, so that a function can check who asks before it acts. It answers
// once (or, for a subscription, again and again) through onResult with a
// JSON array text (sl::Args) or through onError with a code.
//
// invoke's success callback is a boost::function (or a signal) whose
// parameters are the result's values, decoded from its text on both paths.
// Failures are posted, never run inside the call: sl_UnknownMethod for a
// name never registered, sl_ObjectWasRemoved for a foreign copy whose
// entry is gone, sl_NotConnectedToServer without an RPC service; the RPC
// service's errors come unchanged. A call whose parameters cannot be read
// is answered sl_DataContentError; one that arrives after onShutdownBegin
// reaches no object and is answered sl_ObjectWasRemoved.
//
// Thread rule: the thread that constructs it (the main thread); no locks.
#include "ErrorID.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/DistributedDO_Base.h"
#include "log/FullLog.h"
#include "middleware/common/RpcReceiver.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"
#include "rpc/RpcService.h"
#include "threading/Post.h"

#include <boost/function.hpp>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace application::dm {

namespace detail {

template <class Tuple, class Indices>
struct TupleSlice;
template <class Tuple, std::size_t... I>
struct TupleSlice<Tuple, std::index_sequence<I...>> {
  using type = std::tuple<std::tuple_element_t<I + 1, Tuple>...>;
};

// The parts of a remote function's type: its class and the values between
// the caller's name and the two answer callbacks.
template <class M>
struct RemoteFunction;
template <class T, class... P>
struct RemoteFunction<void (T::*)(P...)> {
  using Class = T;
  using All = std::tuple<std::remove_cv_t<std::remove_reference_t<P>>...>;
  static_assert(sizeof...(P) >= 3, "a remote function takes the caller first and the two callbacks last");
  static constexpr std::size_t cValues = sizeof...(P) - 3;
  using Values = typename TupleSlice<All, std::make_index_sequence<cValues>>::type;
};

}  // namespace detail

class DistributedDO : public DistributedDO_Base {
public:
  using Result = boost::function<void(const std::string&)>;
  using Failure = boost::function<void(hx::ErrorID)>;

  DistributedDO();
  // Forgets the function names first.
  ~DistributedDO() override;

  void onCreationDone() override;
  // The base's hook, then every signal connection of the object goes, the
  // handlers of its registered functions with them.
  void onShutdownBegin() override;

  const std::set<std::string>& functionNames() const { return mFunctionNames; }
  bool isRegistered(const std::string& name) const { return mFunctionNames.count(name) != 0; }
  // The names in the order of their first registration.
  const std::vector<std::string>& functionOrder() const { return mFunctionOrder; }

  // Records the name; on the home copy also installs the handler under
  // identity "::" name with the RPC service's receiver (replacing one
  // registered before).
  template <class M>
  void registerFunction(const std::string& name, M method);

  // invoke(name, &T::fn, args..., success, failure): see above.
  template <class M, class... Rest>
  void invoke(const std::string& name, M method, const Rest&... rest)
  {
    call(false, name, method, std::forward_as_tuple(rest...), std::make_index_sequence<sizeof...(Rest) - 2>{});
  }
  // The same as a subscription: success runs for every result.
  template <class M, class... Rest>
  void invokeSubscribe(const std::string& name, M method, const Rest&... rest)
  {
    call(true, name, method, std::forward_as_tuple(rest...), std::make_index_sequence<sizeof...(Rest) - 2>{});
  }

  // Posts one call of the function on this object, with this process's
  // home as the caller, to the current thread.
  // postLocalInvoke(&T::fn, args..., onResult, onError).
  template <class M, class... Rest>
  void postLocalInvoke(M method, const Rest&... rest)
  {
    postLocalSplit(method, std::forward_as_tuple(rest...), std::make_index_sequence<sizeof...(Rest) - 2>{});
  }
  // Posts one call of the callback (empty: nothing) with the error.
  void postFailure(const Failure& onError, hx::ErrorID error) const;
  // The address of a remote function: getAddr() with the trimmed name.
  ::service::middleware::Addr fooAddr(const std::string& name) const;
  // The caller name a call on the home copy gets.
  std::string localCaller() const;

private:
  template <class M, class Tuple, std::size_t... I>
  void call(bool subscribe, const std::string& name, M method, const Tuple& rest, std::index_sequence<I...>);
  template <class M, class Tuple, std::size_t... I>
  void postLocalSplit(M method, const Tuple& rest, std::index_sequence<I...>)
  {
    using Fn = detail::RemoteFunction<M>;
    static_assert(sizeof...(I) == Fn::cValues, "the function's values, then the two callbacks");
    postLocal(method, typename Fn::Values(std::get<I>(rest)...), Result(std::get<sizeof...(I)>(rest)),
              Failure(std::get<sizeof...(I) + 1>(rest)), std::make_index_sequence<Fn::cValues>{});
  }
  template <class M, class Values, std::size_t... I>
  void postLocal(M method, const Values& values, const Result& onResult, const Failure& onError,
                 std::index_sequence<I...>);

  std::set<std::string> mFunctionNames;
  std::vector<std::string> mFunctionOrder;
};

template <class M>
void DistributedDO::registerFunction(const std::string& name, M method)
{
  using Fn = detail::RemoteFunction<M>;
  using Values = typename Fn::Values;
  if (mFunctionNames.insert(name).second) mFunctionOrder.push_back(name);
  if (isForeign() || !rpcService()) return;
  ::service::middleware::RpcReceiver* receiver = rpcService()->rcv();
  if (!receiver) return;
  auto* self = static_cast<typename Fn::Class*>(this);
  // Marked dead by disconnect_all, which onShutdownBegin and the
  // destructor run: the receiver keeps the handler, the handler keeps no
  // object alive and reaches none after that.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  receiver->registerHandler(getIdentity() + "::" + name, [self, watch, method](const std::string& sender,
                                                                              const std::string& params,
                                                                              const Result& onResult,
                                                                              const Failure& onError) {
    if (!watch->isLive() || self->isShutdownBegun()) {
      if (onError) onError(hx::sl_ObjectWasRemoved);
      return;
    }
    Values values{};
    try {
      sl::JsonMessage message;
      message.reset(params);
      sl::detail::readValues(values, message, std::make_index_sequence<Fn::cValues>{});
    } catch (...) {
      HX_LOG(hx::LogError) << "could not decode '" << params << "'";
      if (onError) onError(hx::sl_DataContentError);
      return;
    }
    std::apply([&](const auto&... decoded) { (self->*method)(sender, decoded..., onResult, onError); }, values);
  });
}

template <class M, class Tuple, std::size_t... I>
void DistributedDO::call(bool subscribe, const std::string& name, M method, const Tuple& rest,
                         std::index_sequence<I...>)
{
  using Fn = detail::RemoteFunction<M>;
  static_assert(sizeof...(I) == Fn::cValues, "invoke passes the function's values, then success and failure");
  constexpr std::size_t cSuccess = sizeof...(I);
  const auto& success = std::get<cSuccess>(rest);
  const Failure failure = std::get<cSuccess + 1>(rest);
  if (!isRegistered(name)) return postFailure(failure, hx::sl_UnknownMethod);
  const typename Fn::Values values(std::get<I>(rest)...);
  const Result decoding = sl::OnRpcSuccess(success);
  if (!isForeign())
    return postLocal(method, values, decoding, failure, std::make_index_sequence<Fn::cValues>{});
  if ((syncState() & ENTRY_ALIVE) == 0) return postFailure(failure, hx::sl_ObjectWasRemoved);
  if (!rpcService()) return postFailure(failure, hx::sl_NotConnectedToServer);
  const std::string params = sl::Args(std::get<I>(values)...);
  if (subscribe)
    rpcService()->res2client(fooAddr(name), params, decoding, failure);
  else
    rpcService()->rpc2client(fooAddr(name), params, decoding, failure);
}

template <class M, class Values, std::size_t... I>
void DistributedDO::postLocal(M method, const Values& values, const Result& onResult, const Failure& onError,
                              std::index_sequence<I...>)
{
  using Fn = detail::RemoteFunction<M>;
  const SmartPtr<typename Fn::Class> self(static_cast<typename Fn::Class*>(this));
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  const std::string caller = localCaller();
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([self, watch, method, values, caller, onResult, onError] {
        if (!watch->isLive() || self->isShutdownBegun()) {
          if (onError) onError(hx::sl_ObjectWasRemoved);
          return;
        }
        ((*self).*method)(caller, std::get<I>(values)..., onResult, onError);
      }))));
}

}  // namespace application::dm
