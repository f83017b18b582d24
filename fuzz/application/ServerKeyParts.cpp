// Server keys are read back from the key/value store, where anybody with
// access may have written them. Any key must split without fault, and
// partFromKey must agree with splitKey, also past the last part.
#include "domainmodel/ServerKeys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
constexpr std::string_view kTrimmed = " \r\n\t";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  std::uint32_t index = 0;
  if (size >= 4) {
    std::memcpy(&index, data, 4);
    data += 4;
    size -= 4;
  }
  const std::string key(reinterpret_cast<const char*>(data), size);
  using application::dm::ServerKeys;
  const auto parts = ServerKeys::splitKey(key);
  for (const std::string& part : parts) {
    if (part.empty()) std::abort();
    if (kTrimmed.find(part.front()) != kTrimmed.npos || kTrimmed.find(part.back()) != kTrimmed.npos) std::abort();
  }
  const std::string picked = ServerKeys::partFromKey(key, index);
  if (picked != (index < parts.size() ? parts[index] : std::string())) std::abort();
  for (std::uint32_t i = 0; i < parts.size() && i < 8; ++i)
    if (ServerKeys::partFromKey(key, i) != parts[i]) std::abort();
  return 0;
}
