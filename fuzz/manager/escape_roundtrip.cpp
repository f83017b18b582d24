// The XML and HTML escapes must give every text back unchanged, and the
// unescaping functions must take any text without harm.
#include "StringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string escaped;
  std::string back;

  std::makeStringXMLConform(escaped, text);
  std::makeStringFromXMLConformToNormal(back, escaped);
  if (back != text) std::abort();

  std::makeStringHTMLConform(escaped, text);
  std::makeStringFromHTMLConformToNormal(back, escaped);
  if (back != text) std::abort();

  // Outside text that was never escaped by us.
  std::makeStringFromXMLConformToNormal(back, text);
  if (back.size() > text.size()) std::abort();
  std::makeStringFromHTMLConformToNormal(back, text);
  if (back.size() > text.size()) std::abort();
  return 0;
}
