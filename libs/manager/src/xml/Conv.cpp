#include "xml/Conv.h"

#include "xml/Document.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace xml {
namespace {

// The C locale for the floating-point parse, made once: strtod alone
// follows LC_NUMERIC.
locale_t cLocale()
{
  static const locale_t theLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return theLocale;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

template <class T>
char* integerText(Document& doc, T value, std::size_t block)
{
  char* out = doc.alloc(nullptr, block);
  if (!out) return nullptr;
  const std::to_chars_result r = std::to_chars(out, out + block - 1, value);
  *r.ptr = '\0';
  return out;
}

// "%.20g" in the C locale, cut to at most `keep` characters.
char* floatingText(Document& doc, double value, std::size_t keep)
{
  constexpr std::size_t kBlock = 32;
  char* out = doc.alloc(nullptr, kBlock);
  if (!out) return nullptr;
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 20);
  std::size_t length = static_cast<std::size_t>(r.ptr - text);
  if (length > keep) length = keep;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return out;
}

}  // namespace

char* conv(Document& doc, int value) { return integerText(doc, value, 16); }
char* conv(Document& doc, unsigned int value) { return integerText(doc, value, 16); }
char* conv(Document& doc, long long value) { return integerText(doc, value, 32); }
char* conv(Document& doc, unsigned long long value) { return integerText(doc, value, 32); }
char* conv(Document& doc, float value) { return floatingText(doc, static_cast<double>(value), 16); }
char* conv(Document& doc, double value) { return floatingText(doc, value, 31); }

const char* conv(Document& doc, bool value)
{
  if (!doc.hasDocument()) return nullptr;
  return value ? "true" : "false";
}

bool conv(const char* text, int& value)
{
  errno = 0;
  const long result = std::strtol(orEmpty(text), nullptr, 10);
  const bool ok = errno == 0 && result >= INT_MIN && result <= INT_MAX;
  value = static_cast<int>(static_cast<unsigned long>(result));
  return ok;
}

bool conv(const char* text, unsigned int& value)
{
  errno = 0;
  const unsigned long result = std::strtoul(orEmpty(text), nullptr, 10);
  const bool ok = errno == 0 && result <= UINT_MAX;
  value = static_cast<unsigned int>(result);
  return ok;
}

bool conv(const char* text, long long& value)
{
  errno = 0;
  value = std::strtoll(orEmpty(text), nullptr, 10);
  return errno == 0;
}

bool conv(const char* text, unsigned long long& value)
{
  errno = 0;
  value = std::strtoull(orEmpty(text), nullptr, 10);
  return errno == 0;
}

bool conv(const char* text, float& value)
{
  errno = 0;
  value = strtof_l(orEmpty(text), nullptr, cLocale());
  return errno == 0;
}

bool conv(const char* text, double& value)
{
  errno = 0;
  value = strtod_l(orEmpty(text), nullptr, cLocale());
  return errno == 0;
}

bool conv(const char* text, bool& value)
{
  switch (orEmpty(text)[0]) {
  case '1': case 'T': case 't': case 'Y': case 'y':
    value = true;
    return true;
  case '0': case 'F': case 'f': case 'N': case 'n':
    value = false;
    return true;
  default:
    return false;
  }
}

}  // namespace xml
