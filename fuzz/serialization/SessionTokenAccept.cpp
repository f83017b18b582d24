// The accepting side of the session-token layer fed arbitrary bytes in
// arbitrary pieces: it holds no line beyond its cap, answers at most once,
// reports at most one result, and accepts only its own token.
#include "HandshakeFuzzing.h"
#include "transport/Channels/SessionTokenCheckLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1) return 0;
  const std::size_t piece = (data[0] % 64) + 1;
  const std::string token = "tok3n";
  fuzzing::Results results;
  SmartPtr<sl::TransportLayer> top;
  sl::SessionTokenCheckLayer* layer = nullptr;
  fuzzing::BytesBelow* below = nullptr;
  fuzzing::runOnWorker([&] {
    top = new fuzzing::Top;
    layer = sl::SessionTokenCheckLayer::create(token);
    below = new fuzzing::BytesBelow;
    top->append(SmartPtr<sl::TransportLayer>(layer));
    top->append(SmartPtr<sl::TransportLayer>(below));
    layer->accept([&] { ++results.successes; },
                  [&](hx::ErrorID e) {
                    ++results.errors;
                    results.lastError = e;
                  });
  });
  fuzzing::runOnWorker([&] { below->deliver(data + 1, size - 1, piece); });
  fuzzing::runOnWorker([&] {
    const std::string offered = "STOKEN " + token + "\n";
    if (results.total() > 1 || below->writes() > 1) __builtin_trap();
    if (below->taken() > sl::SessionTokenCheckLayer::cMaxLineLength + 1) __builtin_trap();
    if (results.successes == 1) {
      if (below->written() != "CHECK OK\n") __builtin_trap();
      if (below->taken() != offered.size()) __builtin_trap();
      if (std::string(reinterpret_cast<const char*>(data + 1), offered.size()) != offered) __builtin_trap();
    }
    if (results.errors == 1 && below->written() == "CHECK OK\n") __builtin_trap();
    top.reset();
  });
  fuzzing::finishOnWorker();
  return 0;
}
