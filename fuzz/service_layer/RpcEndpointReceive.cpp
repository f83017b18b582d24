// Any text as if a channel had delivered it to the JSON-RPC endpoint: parse,
// message reading and dispatch to replies and to a registered handler. The
// endpoint has no channel, so answers are dropped. Nothing may crash or
// leak, every text is counted, and the handler is reached only by a text
// that reads as a request.
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/common/RpcMsg.h"
#include "presentation/JsonMessage.h"
#include "threading/ThreadObj.h"
#include "delegate/FunctorBox.h"

#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

namespace {

using service::middleware::RpcEndpointOverTransportLayer;

struct Harness {
  Harness() : thread("fuzz endpoint", false, true)
  {
    thread.Start();
    run([this] {
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> none;
      endpoint = new RpcEndpointOverTransportLayer(SmartPtr<service::NetworkConnectionService>(), none, 15000);
      endpoint->rcv().registerHandler("loopback::echo",
                                      [this](const std::string&, const std::string& params,
                                             const RpcEndpointOverTransportLayer::ResultCallback& onResult,
                                             const RpcEndpointOverTransportLayer::ErrorCallback&) {
                                        ++handled;
                                        onResult(params);
                                      });
    });
  }
  // The endpoint lives on its own thread with a queue, as in the program.
  void run(const std::function<void()>& fn)
  {
    std::promise<void> done;
    SmartPtr<hx::delegate::Foo_w_ArgsBase> call(hx::delegate::wrap([&] {
      fn();
      done.set_value();
    }));
    if (!thread.post(call).second) std::abort();
    done.get_future().wait();
  }

  hx::threading::ThreadObj thread;
  SmartPtr<RpcEndpointOverTransportLayer> endpoint;
  unsigned handled = 0;
};

bool readsAsRequest(const std::string& text)
{
  SmartPtr<sl::JsonMessage> msg(new sl::JsonMessage);
  try {
    msg->reset(text);
    service::middleware::RpcMsg request;
    request.fromJson(*msg);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static Harness* harness = new Harness;
  const std::string text(reinterpret_cast<const char*>(data), size);
  harness->run([&] {
    const unsigned counted = harness->endpoint->recMsgs();
    const unsigned handled = harness->handled;
    harness->endpoint->processReceivedMsg(text, RpcEndpointOverTransportLayer::Channel());
    if (harness->endpoint->recMsgs() != counted + 1) std::abort();
    if (harness->handled != handled && !readsAsRequest(text)) std::abort();
  });
  return 0;
}
