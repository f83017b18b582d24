#pragma once
// service::LoopbackService, under the name "LoopbackService": the echo
// methods of the server link ("loopback::"), in both directions.
//
// Answering: on creation it registers on the RPC service's receiver
//   "loopback::echo" [text]              -> [text]
//   "loopback::echo_wo_args" (any)       -> []
//   "loopback::echoMultiple" [text, n]   -> n results [text], then the
//                                           error sl_EndOfStream
// Any client can make the server send an echoMultiple here, so the answers
// stop at cMaxEchoMultipleAnswers (the cut is logged) before the end of
// the stream: a count up to 2^32 would otherwise hold the thread for ever.
// Params that do not decode get no answer (the receiver logs them).
//
// Sending: the echo calls below go to the server through the RPC service
// and report through their callbacks only, later. Errors of the link reach
// onError unchanged; a one-shot answer that cannot be decoded is logged and
// ends in onError(sl_DataContentError); a stream skips such an answer. An
// empty success callback is skipped.
//
// Thread rule: used on the thread of its registry; the handlers use no
// state of the service and run where the receiver calls them. No lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <map>
#include <string>

namespace service {

class RpcService;

class LoopbackService : public Service {
public:
  static constexpr const char cServiceName[] = "LoopbackService";
  static constexpr unsigned int cMaxEchoMultipleAnswers = 10000;

  using Done = boost::function<void()>;
  using OnText = boost::function<void(const std::string&)>;
  using OnTwoTexts = boost::function<void(const std::string&, const std::string&)>;
  using TextMap = std::map<std::string, std::string>;
  using OnMap = boost::function<void(const TextMap&)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  LoopbackService();
  ~LoopbackService() override;

  void onCreationDone() override;

  // "loopback::echo" with "[]"; the answer's content is not read.
  void echo(const Done& onSuccess, const ErrorCallback& onError);
  // "loopback::echo" with [text]; onSuccess with the text answered.
  void echo(const std::string& text, const OnText& onSuccess, const ErrorCallback& onError);
  void echo(const std::string& first, const std::string& second, const OnTwoTexts& onSuccess,
            const ErrorCallback& onError);
  // "loopback::echo" with [map]; onSuccess with the map answered.
  void echo(const TextMap& values, const OnMap& onSuccess, const ErrorCallback& onError);
  // A stream: onResult with the text of every answer, then onError with
  // the error that ends it (sl_EndOfStream from the server).
  void echoMultiple(const std::string& text, unsigned int count, const OnText& onResult,
                    const ErrorCallback& onError);
  // "loopback::echo_wo_args" at the client endpoint `peer`, through the server.
  void echo2client(const std::string& peer, const Done& onSuccess, const ErrorCallback& onError);
  // Ready params to a server method, one-shot or as a subscription, with
  // the raw result texts.
  void rpc(std::string method, const std::string& params, const OnText& onResult, const ErrorCallback& onError);
  void res(std::string method, const std::string& params, const OnText& onResult, const ErrorCallback& onError);

  // The handlers of received calls.
  static void onEchoRequest(const std::string& sender, const std::string& text, const OnText& onResult,
                            const ErrorCallback& onError);
  static void onEchoRequest_wo_Args(const std::string& sender, const OnText& onResult, const ErrorCallback& onError);
  static void onEchoMultipleRequest(const std::string& sender, const std::string& text, unsigned int count,
                                    const OnText& onResult, const ErrorCallback& onError);

  static void forewardSuccess(const Done& onSuccess);
  static void forewardStringSuccess(const std::string& text, const OnText& onSuccess);
  static void forwardTwoStringSuccess(const std::string& first, const std::string& second,
                                      const OnTwoTexts& onSuccess);
  static void forwardHashMapSuccess(const TextMap& values, const OnMap& onSuccess);

private:
  void rpc2server(const std::string& method, const std::string& params, const OnText& onResult,
                  const ErrorCallback& onError);

  SmartPtr<RpcService> mRpcService;
};

}  // namespace service
