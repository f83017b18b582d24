// Texts from outside in either encoding: the conversions take any bytes and
// give text without zero bytes that converts to itself again.
#include "TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = hx::AnsiToUtf8(input);
  const std::string local = hx::Utf8ToAnsi(input);
  if (utf8.find('\0') != std::string::npos || local.find('\0') != std::string::npos)
    std::abort();
  if (hx::AnsiToUtf8(utf8) != utf8 || hx::Utf8ToAnsi(local) != local)
    std::abort();
  return 0;
}
