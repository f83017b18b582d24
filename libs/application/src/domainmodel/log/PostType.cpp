#include "domainmodel/log/PostType.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable PostType2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(UNKNOWN),
    HX_ENUM_NAME(CHAT),
    HX_ENUM_NAME(LOG),
    HX_ENUM_NAME(COMMENT),
});

std::ostream& operator<<(std::ostream& os, PostType value)
{
  return hx::printEnumValue(os, PostType2String, "PostType", value);
}

std::istream& operator>>(std::istream& is, PostType& value)
{
  static hx::EnumReverseTable reverse;
  return hx::parseEnumValueOf(is, PostType2String, reverse, value);
}

const std::string* postTypeName(PostType value)
{
  const auto found = PostType2String.find(value);
  return found == PostType2String.end() ? nullptr : &found->second;
}

bool postTypeOfName(std::string_view name, PostType& value)
{
  for (const auto& [number, entry] : PostType2String) {
    if (entry == name) {
      value = static_cast<PostType>(number);
      return true;
    }
  }
  return false;
}

}  // namespace application::dm
