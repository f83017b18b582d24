// The SOCKS5 client layer fed arbitrary proxy bytes in arbitrary pieces: it
// takes no byte beyond the proxy's replies, reports at most one result, and
// succeeds only after a method reply and a CONNECT reply with code 0.
#include "HandshakeFuzzing.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1) return 0;
  // The first byte: the piece size and whether a user is given.
  const std::size_t piece = (data[0] & 0x0F) + 1;
  const bool withUser = (data[0] & 0x10) != 0;
  fuzzing::Results results;
  SmartPtr<sl::TransportLayer> top;
  sl::Socks5ClientLayer* socks = nullptr;
  fuzzing::BytesBelow* below = nullptr;
  fuzzing::runOnWorker([&] {
    top = new fuzzing::Top;
    socks = sl::Socks5ClientLayer::create(sl::Url("127.0.0.1:8123"), withUser ? "user" : "", "secret");
    below = new fuzzing::BytesBelow;
    top->append(SmartPtr<sl::TransportLayer>(socks));
    top->append(SmartPtr<sl::TransportLayer>(below));
    socks->connect([&] { ++results.successes; },
                   [&](hx::ErrorID e) {
                     ++results.errors;
                     results.lastError = e;
                   });
  });
  fuzzing::runOnWorker([&] { below->deliver(data + 1, size - 1, piece); });
  fuzzing::runOnWorker([&] {
    if (results.total() > 1 || below->taken() > below->received()) __builtin_trap();
    if (results.successes == 1) {
      // Method reply and CONNECT reply, with the credentials' reply between.
      if (below->taken() != 12 && below->taken() != 14) __builtin_trap();
      if (socks->state() != sl::CONNECTED) __builtin_trap();
    }
    if (results.errors == 1 && results.lastError != hx::sl_UnsupportedProtocol &&
        results.lastError != hx::sl_ConnectionRefused)
      __builtin_trap();
    if (below->writes() > 3) __builtin_trap();
    top.reset();
  });
  fuzzing::finishOnWorker();
  return 0;
}
