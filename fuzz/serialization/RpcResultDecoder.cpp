// The result text of an outgoing JSON-RPC call comes from the server. Each
// signature's success decoder is given the text: its target runs at most
// once, and what it receives must travel through sl::Args and back
// unchanged. Failures are caught and logged by the decoder itself.
#include "ArgDecoderFuzzing.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class... A>
void decodeInto(const std::string& text, std::tuple<A...>*)
{
  const argfuzz::SuccessDecoding<A...> got = argfuzz::decodeWithSuccessDecoder<A...>(text);
  if (got.calls > 1) std::abort();
  if (got.values) argfuzz::expectSecondTripEqual(*got.values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::apply([&](auto... none) { (decodeInto(text, &none), ...); }, argfuzz::Signatures{});
  return 0;
}
