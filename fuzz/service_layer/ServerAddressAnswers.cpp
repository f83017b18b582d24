// Any text as the server's answer to the address call: it gives an address
// or no change, never a crash. A given address is never empty; the
// trimming only takes characters off the ends.
#include "network/ServerAddressAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> address = service::serverAddressFromAnswer(text);
  if (address && address->empty()) std::abort();
  // The trimming alone, on the raw text.
  const std::string trimmed = service::trimServerAddress(text);
  if (trimmed.size() > text.size()) std::abort();
  if (text.find(trimmed) == std::string::npos) std::abort();
  return 0;
}
