// The HTTP proxy of the environment is text the user or a login script
// sets: any value must give a defined answer, and an accepted one a host
// and a port number the detection can use.
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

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
  // The environment holds no NUL bytes: the value ends at the first one.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  ::unsetenv("HTTP_PROXY");
  // setenv keeps every value it replaces (the C library cannot know who
  // still reads it), which over millions of inputs is gigabytes; the entry
  // stays in one buffer of the target's own instead.
  // The environment points into that buffer: it is pointed at a constant
  // entry while the buffer changes, so that the C library never reads a
  // freed one when it looks for the name.
  static std::string entry;
  static char placeholder[] = "http_proxy=";
  ::putenv(placeholder);
  entry = "http_proxy=" + text;
  ::putenv(entry.data());
  sl::OsSpecificDetectInternetSettings source;
  // A control character never comes out of a parsed value.
  const std::string untouched = "\x01";
  std::string host = untouched, port = untouched, user = untouched, password = untouched;
  if (source.detectProxyFromOsSettings(host, port, user, password)) {
    check(!host.empty() && host != untouched);
    check(!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos);
    const long number = std::strtol(port.c_str(), nullptr, 10);
    check(number > 0 && number <= 65535);
  } else {
    check(port == untouched && user == untouched && password == untouched);
  }
  return 0;
}
