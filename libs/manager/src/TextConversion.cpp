#include "TextConversion.h"

namespace hx {

#define HX_TEXT_CONVERSION_INSTANCE(T) \
  template std::string toString<T>(const T&); \
  template T fromString<T>(const std::string&, const T&, const T&);
HX_TEXT_CONVERSION_INSTANCE(std::string)
HX_TEXT_CONVERSION_INSTANCE(int)
HX_TEXT_CONVERSION_INSTANCE(long)
HX_TEXT_CONVERSION_INSTANCE(unsigned int)
HX_TEXT_CONVERSION_INSTANCE(unsigned long)
HX_TEXT_CONVERSION_INSTANCE(unsigned short)
HX_TEXT_CONVERSION_INSTANCE(bool)
HX_TEXT_CONVERSION_INSTANCE(ErrorID)
#undef HX_TEXT_CONVERSION_INSTANCE
template std::string fromString<std::string>(const std::string&);
template int fromString<int>(const std::string&);
template long fromString<long>(const std::string&);
template unsigned int fromString<unsigned int>(const std::string&);
template unsigned long fromString<unsigned long>(const std::string&);
template unsigned short fromString<unsigned short>(const std::string&);
template bool fromString<bool>(const std::string&);

template <>
ErrorID fromString<ErrorID>(const std::string& text)
{
  return fromString<ErrorID>(text, sl_DataContentError, sl_DataContentError);
}

}  // namespace hx
