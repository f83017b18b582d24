#pragma once
// hx::toString and hx::fromString: any value with `<<` to text and back, on
// streams local to the call, so they are safe from any thread. The streams
// use the classic locale: a national number format set as the global locale
// never reaches texts that peers and stored files read back.
#include "ErrorID.h"

#include <ios>
#include <locale>
#include <sstream>
#include <string>

namespace hx {

// What `<<` writes for the value on a fresh string stream with default
// settings (decimal numbers, no width; a bool prints as "1" or "0").
template <typename T>
std::string toString(const T& value)
{
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << value;
  return os.str();
}

// Reads one value with `>>` from the text, in decimal. When the text holds no
// readable value the result is a value-initialised T (0, empty, NoError).
template <typename T>
T fromString(const std::string& text)
{
  std::istringstream is(text);
  is.imbue(std::locale::classic());
  is >> std::dec;
  T value{};
  is >> value;
  return value;
}

// As above, but an empty text gives `whenEmpty` without reading, and a read
// that fails gives `whenFailed`.
template <typename T>
T fromString(const std::string& text, const T& whenFailed, const T& whenEmpty)
{
  if (text.empty()) return whenEmpty;
  std::istringstream is(text);
  is.imbue(std::locale::classic());
  is >> std::dec;
  T value{};
  is >> value;
  if (is.fail() || is.bad()) return whenFailed;
  return value;
}

// A result name that cannot be read must not turn into success: the
// one-argument form gives sl_DataContentError for it, never NoError.
template <>
ErrorID fromString<ErrorID>(const std::string& text);

// Instantiated once in the library for the common types.
#define HX_TEXT_CONVERSION_EXTERN(T) \
  extern template std::string toString<T>(const T&); \
  extern template T fromString<T>(const std::string&, const T&, const T&);
HX_TEXT_CONVERSION_EXTERN(std::string)
HX_TEXT_CONVERSION_EXTERN(int)
HX_TEXT_CONVERSION_EXTERN(long)
HX_TEXT_CONVERSION_EXTERN(unsigned int)
HX_TEXT_CONVERSION_EXTERN(unsigned long)
HX_TEXT_CONVERSION_EXTERN(unsigned short)
HX_TEXT_CONVERSION_EXTERN(bool)
HX_TEXT_CONVERSION_EXTERN(ErrorID)
#undef HX_TEXT_CONVERSION_EXTERN
extern template std::string fromString<std::string>(const std::string&);
extern template int fromString<int>(const std::string&);
extern template long fromString<long>(const std::string&);
extern template unsigned int fromString<unsigned int>(const std::string&);
extern template unsigned long fromString<unsigned long>(const std::string&);
extern template unsigned short fromString<unsigned short>(const std::string&);
extern template bool fromString<bool>(const std::string&);

}  // namespace hx
