// The scripted proxy's reader of Proxy-Authorization values and its base64
// decoder, fed arbitrary client bytes.
#include "ProxyAuth.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = nsvc::proxy::readAuthorization(text);
  const bool basic = read.scheme.size() == 5 && strncasecmp(read.scheme.c_str(), "Basic", 5) == 0;
  if (basic && read.wellFormed && read.user.find(':') != std::string::npos)
    __builtin_trap();  // the user ends at the first colon
  if (!basic && (!read.user.empty() || !read.password.empty()))
    __builtin_trap();  // only Basic carries a login
  const auto decoded = nsvc::proxy::decodeBase64(text);
  if (decoded && decoded->size() > size / 4 * 3)
    __builtin_trap();
  return 0;
}
