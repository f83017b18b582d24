#include "EnumNameTable.h"

#include "String2EnumMap.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace hx {

std::string stripNamespaceAndClass(const char* name)
{
  if (!name) return {};
  const char* colon = std::strrchr(name, ':');
  return colon ? std::string(colon + 1) : std::string(name);
}

EnumNameTable makeEnumNameTable(std::initializer_list<EnumNameEntry> entries)
{
  EnumNameTable table;
  for (const auto& e : entries) table.emplace(e.value, stripNamespaceAndClass(e.name));
  return table;
}

EnumReverseTable::~EnumReverseTable() = default;

const String2EnumMap& EnumReverseTable::get(const EnumNameTable& table)
{
  std::call_once(once_, [&] { map_ = std::make_unique<const String2EnumMap>(table); });
  return *map_;
}

std::ostream& printEnumValue(std::ostream& os, const EnumNameTable& table, const char* label, int value)
{
  const auto it = table.find(value);
  if (it != table.end()) return os << it->second;
  // The stream's width belongs to the number, not to the words before it.
  const std::streamsize width = os.width(0);
  os << "unknown " << label << " id (";
  os.width(width);
  return os << value << ")";
}

std::istream& parseEnumValue(std::istream& is, const EnumNameTable& table, EnumReverseTable& reverse, int& value)
{
  const String2EnumMap& names = reverse.get(table);
  std::string word;
  is >> word;
  const auto it = names.find(word);
  if (word.empty() || it == names.end()) {
    is.setstate(std::ios::failbit);
    return is;
  }
  value = it->second;
  return is;
}

}  // namespace hx
