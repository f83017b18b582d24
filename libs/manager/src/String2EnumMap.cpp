#include "String2EnumMap.h"

namespace hx {

String2EnumMap::String2EnumMap(const std::map<int, std::string>& valueToName)
{
  for (const auto& [value, name] : valueToName) emplace(name, value);
}

}  // namespace hx
