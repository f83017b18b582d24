// The parameter text of an incoming JSON-RPC call comes from the peer. Each
// signature's handler is reached through the receiver decoder: it runs at
// most once, gets the two callbacks passed on, and the decoder itself never
// answers; what the handler receives must travel through sl::Args and back
// unchanged.
#include "ArgDecoderFuzzing.h"

#include "delegate/CallBack.h"
#include "delegate/Signal.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class... A>
struct Handler : hx::delegate::CallBack {
  ~Handler() override { disconnect_all(); }
  void handle(const A&... values, const sl::ResultCallback& onResult, const sl::ErrorCallback& onError)
  {
    ++calls;
    got.emplace(values...);
    if (onResult.empty() || onError.empty()) std::abort();
  }
  int calls = 0;
  std::optional<std::tuple<A...>> got;
};

template <class... A>
void decodeInto(const std::string& text, std::tuple<A...>*)
{
  hx::delegate::signal<void(const A&..., const sl::ResultCallback&, const sl::ErrorCallback&)> signal;
  Handler<A...> handler;
  signal.connect(&handler, &Handler<A...>::handle);
  int answers = 0;
  sl::OnRpc(signal)(text, [&](const std::string&) { ++answers; }, [&](hx::ErrorID) { ++answers; });
  if (handler.calls > 1 || answers != 0) std::abort();
  if (handler.got) argfuzz::expectSecondTripEqual(*handler.got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::apply([&](auto... none) { (decodeInto(text, &none), ...); }, argfuzz::Signatures{});
  return 0;
}
