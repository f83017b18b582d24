#include "transport/ConnectionModi.h"

#include <istream>
#include <ostream>

namespace sl {

const hx::EnumNameTable CONNECTION_MODI2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(UNDEFINED_MODE),
    HX_ENUM_NAME(DIRECT_CONNECTION),
    HX_ENUM_NAME(DIRECT_SSL),
    HX_ENUM_NAME(HTTP_GET),
    HX_ENUM_NAME(HTTP_POST),
    HX_ENUM_NAME(PROXY_SSL),
    HX_ENUM_NAME(MODI_FOR_HTTP),
    HX_ENUM_NAME(MODI_FOR_HTTPS),
    HX_ENUM_NAME(ALL_DIRECT_MODI),
    HX_ENUM_NAME(ALL_INDIRECT_MODI),
    HX_ENUM_NAME(MODI_FOR_URP),
    HX_ENUM_NAME(ALL_CONNECTION_MODI),
});

namespace {

constinit hx::EnumReverseTable gConnectionModiNames;

}  // namespace

std::ostream& operator<<(std::ostream& os, CONNECTION_MODI value)
{
  return hx::printEnumValue(os, CONNECTION_MODI2String, "CONNECTION_MODI", value);
}

std::istream& operator>>(std::istream& is, CONNECTION_MODI& value)
{
  return hx::parseEnumValueOf(is, CONNECTION_MODI2String, gConnectionModiNames, value);
}

}  // namespace sl
