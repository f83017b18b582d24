#include "network/ServerProperties.h"

#include "EnumNameTable.h"

#include <istream>
#include <ostream>

namespace service {

namespace {

const hx::EnumNameTable ServerProperties2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable(
    {HX_ENUM_NAME(jumpLinkBaseUrl), HX_ENUM_NAME(s3BucketUrl), HX_ENUM_NAME(s3BucketName), HX_ENUM_NAME(portalBaseUrl)});
hx::EnumReverseTable gServerPropertyNames;

}  // namespace

std::ostream& operator<<(std::ostream& os, ServerProperties key)
{
  return hx::printEnumValue(os, ServerProperties2String, "ServerProperties", static_cast<int>(key));
}

std::istream& operator>>(std::istream& is, ServerProperties& key)
{
  return hx::parseEnumValueOf(is, ServerProperties2String, gServerPropertyNames, key);
}

}  // namespace service
