#pragma once
// Upper case of ASCII letters only, byte by byte as in the POSIX locale: file
// names compare this way whatever the user's locale, and UTF-8 bytes of
// other letters stay untouched.
#include <string>

namespace hx::io {

inline std::string asciiUpperCase(std::string text)
{
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace hx::io
