#include "network/LoopbackService.h"

#include "delegate/Signal.h"
#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "middleware/common/RpcReceiver.h"
#include "rpc/ResultDecoding.h"
#include "rpc/RpcService.h"

namespace service {

namespace {

const char cEcho[] = "loopback::echo";

}  // namespace

LoopbackService::LoopbackService() = default;

LoopbackService::~LoopbackService()
{
  disconnect_all();
}

void LoopbackService::onCreationDone()
{
  Service::onCreationDone();
  mRpcService = instance<RpcService>();
  middleware::RpcReceiver* receiver = mRpcService ? mRpcService->rcv() : nullptr;
  if (!receiver) {
    HX_LOG(hx::LogError) << "LoopbackService: no RPC receiver, the echo methods are not served";
    return;
  }
  receiver->registerReceiver("loopback::echo", hx::delegate::bind(&LoopbackService::onEchoRequest));
  receiver->registerReceiver("loopback::echo_wo_args", hx::delegate::bind(&LoopbackService::onEchoRequest_wo_Args));
  receiver->registerReceiver("loopback::echoMultiple", hx::delegate::bind(&LoopbackService::onEchoMultipleRequest));
}

void LoopbackService::rpc2server(const std::string& method, const std::string& params, const OnText& onResult,
                                 const ErrorCallback& onError)
{
  if (!mRpcService) return results::postError(onError, hx::sl_NotConnectedToServer);
  mRpcService->rpc2server(method, params, onResult, onError);
}

// ---- sending -------------------------------------------------------------------

void LoopbackService::echo(const Done& onSuccess, const ErrorCallback& onError)
{
  rpc2server(cEcho, "[]", [onSuccess](const std::string&) { forewardSuccess(onSuccess); }, onError);
}

void LoopbackService::echo(const std::string& text, const OnText& onSuccess, const ErrorCallback& onError)
{
  rpc2server(cEcho, sl::Args(text),
             results::oneShot<std::string>([onSuccess](const std::string& got) { forewardStringSuccess(got, onSuccess); },
                                           onError),
             onError);
}

void LoopbackService::echo(const std::string& first, const std::string& second, const OnTwoTexts& onSuccess,
                           const ErrorCallback& onError)
{
  rpc2server(cEcho, sl::Args(first, second),
             results::oneShot<std::string, std::string>(
                 [onSuccess](const std::string& a, const std::string& b) { forwardTwoStringSuccess(a, b, onSuccess); },
                 onError),
             onError);
}

void LoopbackService::echo(const TextMap& values, const OnMap& onSuccess, const ErrorCallback& onError)
{
  rpc2server(cEcho, sl::Args(values),
             results::oneShot<TextMap>([onSuccess](const TextMap& got) { forwardHashMapSuccess(got, onSuccess); },
                                       onError),
             onError);
}

void LoopbackService::echoMultiple(const std::string& text, unsigned int count, const OnText& onResult,
                                   const ErrorCallback& onError)
{
  res("loopback::echoMultiple", sl::Args(text, count),
      results::everyResult<std::string>([onResult](const std::string& got) { forewardStringSuccess(got, onResult); }),
      onError);
}

void LoopbackService::echo2client(const std::string& peer, const Done& onSuccess, const ErrorCallback& onError)
{
  const OnText done = [onSuccess](const std::string&) { forewardSuccess(onSuccess); };
  if (!mRpcService) return rpc2server(std::string(), "[]", done, onError);
  mRpcService->rpc2client(middleware::Addr(peer, "loopback::echo_wo_args"), "[]", done, onError);
}

void LoopbackService::rpc(std::string method, const std::string& params, const OnText& onResult,
                          const ErrorCallback& onError)
{
  rpc2server(method, params, onResult, onError);
}

void LoopbackService::res(std::string method, const std::string& params, const OnText& onResult,
                          const ErrorCallback& onError)
{
  if (!mRpcService) return rpc2server(method, params, onResult, onError);
  mRpcService->res2server(method, params, onResult, onError);
}

// ---- answering -----------------------------------------------------------------

void LoopbackService::onEchoRequest(const std::string&, const std::string& text, const OnText& onResult,
                                    const ErrorCallback&)
{
  if (onResult) onResult(sl::Args(text));
}

void LoopbackService::onEchoRequest_wo_Args(const std::string&, const OnText& onResult, const ErrorCallback&)
{
  if (onResult) onResult("[]");
}

void LoopbackService::onEchoMultipleRequest(const std::string& sender, const std::string& text, unsigned int count,
                                            const OnText& onResult, const ErrorCallback& onError)
{
  unsigned int answers = count;
  if (answers > cMaxEchoMultipleAnswers) {
    HX_LOG(hx::LogWarning) << "echoMultiple from '" << sender << "' asks for " << count << " answers; cut at "
                           << cMaxEchoMultipleAnswers;
    answers = cMaxEchoMultipleAnswers;
  }
  if (onResult) {
    const std::string answer = sl::Args(text);
    for (unsigned int i = 0; i < answers; ++i) onResult(answer);
  }
  if (onError) onError(hx::sl_EndOfStream);
}

// ---- forwarding ------------------------------------------------------------------

void LoopbackService::forewardSuccess(const Done& onSuccess)
{
  if (onSuccess) onSuccess();
}

void LoopbackService::forewardStringSuccess(const std::string& text, const OnText& onSuccess)
{
  if (onSuccess) onSuccess(text);
}

void LoopbackService::forwardTwoStringSuccess(const std::string& first, const std::string& second,
                                              const OnTwoTexts& onSuccess)
{
  if (onSuccess) onSuccess(first, second);
}

void LoopbackService::forwardHashMapSuccess(const TextMap& values, const OnMap& onSuccess)
{
  if (onSuccess) onSuccess(values);
}

}  // namespace service
