// The tunnel gateway's decoders of request bodies and destination texts.
#include "TunnelProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const auto text = nsvc::tunnel::parseConnectBody(body)) {
    const auto check = nsvc::tunnel::checkDestination(*text);
    if (check.destination && check.destination->port == 0)
      __builtin_trap();  // a destination that passes always has a port
  }
  nsvc::tunnel::checkDestination(body);
  if (const auto transfer = nsvc::tunnel::parseTransferBody(body)) {
    if (transfer->data.size() + 6 != size)
      __builtin_trap();
  }
  nsvc::tunnel::parseCloseBody(body);
  return 0;
}
