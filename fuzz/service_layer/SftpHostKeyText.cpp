// Any text as a stored SFTP host key: it gives a consistent key or a clean
// refusal with a reason (which makes the server replace the file). A key
// given has the fingerprint form and reads back to itself from its own
// text.
#include "ftp/private/HostKey.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const service::ftp::HostKey key = service::ftp::HostKey::fromText(text, error);
  if (key.empty()) {
    if (error.empty() || !key.fingerPrint().empty()) std::abort();
    return 0;
  }
  if (!error.empty() || key.fingerPrint().rfind("ssh-rsa " + std::to_string(key.modulusBits()) + " ", 0) != 0)
    std::abort();
  std::string again;
  if (service::ftp::HostKey::fromText(key.text(), again).fingerPrint() != key.fingerPrint()) std::abort();
  return 0;
}
