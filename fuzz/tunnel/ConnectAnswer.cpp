// The body of the gateway's answer to a connect request comes from the
// network (the gateway, or whatever answers in its place).
#include "Log.h"
#include "NrvTunnelProtocol.h"
#include "Strings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  tx::setMinLogLevel(100);
  tx::ByteArray body;
  body.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  const tx::ConnectAnswer answer = tx::parseConnectAnswer(body);

  const std::vector<std::string> words = tx::split(tx::toString(body), ' ');
  switch (answer.result.error) {
  case tx::error::NoError: {
    // A tunnel only for "OK" and a handle that reads back the same.
    std::uint32_t handle = 0;
    if (words.size() < 2 || words[0] != "OK" || !tx::parseTunnelHandle(words[1], handle) || handle != answer.handle)
      __builtin_trap();
    break;
  }
  case tx::error::DestinationRefused:
    if (words.empty() || words[0] != "FAILED" || answer.handle != 0)
      __builtin_trap();
    break;
  case tx::error::BadTunnelResponse:
    if (answer.handle != 0)
      __builtin_trap();
    break;
  default:
    __builtin_trap();
  }
  return 0;
}
