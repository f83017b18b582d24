#include "unix/StringConversion.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace hx {
namespace {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isWellFormedUtf8(std::string_view text)
{
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length)
      return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
        return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string CFStringToCPPString(const char* text)
{
  if (!text)
    return std::string();
  const std::string_view bytes(text);
  return isWellFormedUtf8(bytes) ? std::string(bytes) : std::string();
}

char* CPPStringToCFString(const std::string& text)
{
  const std::string_view bytes(text.c_str());
  if (!isWellFormedUtf8(bytes))
    return nullptr;
  char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
  if (copy)
    std::memcpy(copy, bytes.data(), bytes.size() + 1);
  return copy;
}

}  // namespace hx
