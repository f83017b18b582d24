// URL texts from peers and settings: parsing any text must end in a defined
// URL with one of the four results, and every rendering must work on it.
#include "transport/Url.h"
#include "transport/UrlParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  sl::Url url("https://old:1/p", "login", "pass", "dom");
  const hx::ErrorID result = url.set(text);
  check(result == hx::NoError || result == hx::sl_InvalidServerAddress || result == hx::hx_WrongFormat ||
        result == hx::hx_NotSupportedFormat);
  check(url.getParseResult() == result);
  check(url.getText() == url.toString());
  check(sl::UrlParser::isValid(text) == result);
  check(url.getDomain() == "dom");
  // Default ports are filled in whatever the result.
  if (url.getScheme() == sl::URL_SCHEME_HTTP) check(!url.getPort().empty());
  if (result == hx::NoError && url.getScheme() != sl::URL_SCHEME_FILE) {
    check(!url.getServer().empty());
    check(url.getServer().find_first_of("\\/:") == std::string::npos);
    check(url.getPort().find_first_of("\\/:") == std::string::npos);
  }
  (void)url.toEscapedString();
  (void)url.toStringAsIP();
  (void)url.getPortAsInt();
  const sl::Url copy(url);
  check(copy.equals(url));
  return 0;
}
