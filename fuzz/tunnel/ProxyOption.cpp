// The proxy option text ("[[domain\]user[:password]@]server[:port]", user and
// password percent-escaped) comes from the connection settings.
#include "Log.h"
#include "ProxySettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  tx::setMinLogLevel(100);
  const std::string text(reinterpret_cast<const char*>(data), size);
  tx::ProxySettings settings;
  settings.setLoginAndServerString(text);
  const std::string shown = settings.toLogString();
  // The password shows only as one "*" per character.
  if (!settings.password.empty() && !settings.server.empty() &&
      shown.find(":" + std::string(settings.password.size(), '*') + "@") == std::string::npos)
    __builtin_trap();
  settings.loginString();
  settings.curlAuthType();
  return 0;
}
