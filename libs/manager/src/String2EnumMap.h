#pragma once
// hx::String2EnumMap: the name-to-value lookup of an enumeration's name table,
// used to parse enumerations by name. Built once from a value-to-name table and
// read-only afterwards, so it may be read from any thread without a lock.
#include <map>
#include <string>

namespace hx {

class String2EnumMap : public std::map<std::string, int> {
public:
  // Inserts (name, value) for every entry of the table, walking it in
  // ascending value order; a name that stands for two values keeps the lower.
  explicit String2EnumMap(const std::map<int, std::string>& valueToName);
};

}  // namespace hx
