#pragma once
// Name tables of enumerations. Enumerations that appear in log lines, in
// messages between processes or in stored texts are written and read by name,
// never by number. Each such enumeration keeps a value-to-name table at
// namespace scope (named after it with "2String" appended) and builds its
// `<<` and `>>` from the two functions below, so that every enumeration prints
// and parses alike:
//
//   const hx::EnumNameTable Colour2String HX_NAME_TABLE_INIT =
//       hx::makeEnumNameTable({HX_ENUM_NAME(Red), HX_ENUM_NAME(Green)});
//   std::ostream& operator<<(std::ostream& os, Colour c)
//   { return hx::printEnumValue(os, Colour2String, "Colour", c); }
//
// A value prints as its name or as "unknown <label> id (<number>)"; parsing
// reads one word and accepts exactly the printed names, case-sensitive. Tables
// are read-only after static initialisation; reverse tables are made once, on
// the first parse. Everything here is safe from any thread.
#include "String2EnumMap.h"

#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace hx {

// Value (as a signed 32-bit number) to name; the first name of a value wins.
using EnumNameTable = std::map<int, std::string>;

struct EnumNameEntry {
  int value;
  const char* name;
};

// An entry named after the enumerator as written ("SSH_Network::Idle" is
// stored as "Idle").
#define HX_ENUM_NAME(enumerator) ::hx::EnumNameEntry{static_cast<int>(enumerator), #enumerator}

// Name tables are made before the other static objects of the program, so
// that values print correctly from any static initialiser.
#define HX_NAME_TABLE_INIT __attribute__((init_priority(1000)))

// The part of the text behind its last ':'; the whole text when it has none.
// A null text gives the empty string.
std::string stripNamespaceAndClass(const char* name);

// A table of the entries in their written order; each name passes through
// stripNamespaceAndClass, and a value listed again keeps its first name.
EnumNameTable makeEnumNameTable(std::initializer_list<EnumNameEntry> entries);

// The reverse table of one enumeration: made from its name table at the first
// parse (exactly once, also when several threads parse at the same time) and
// kept as long as this object. Constant-initialised, so it can be a
// namespace-scope object of any translation unit.
class EnumReverseTable {
public:
  constexpr EnumReverseTable() = default;
  ~EnumReverseTable();
  EnumReverseTable(const EnumReverseTable&) = delete;
  EnumReverseTable& operator=(const EnumReverseTable&) = delete;

  const String2EnumMap& get(const EnumNameTable& table);

private:
  std::once_flag once_;
  std::unique_ptr<const String2EnumMap> map_;
};

// Writes the value's name, or "unknown ", the label, " id (", the value and
// ")". The stream's settings apply as to any output and are not changed.
std::ostream& printEnumValue(std::ostream& os, const EnumNameTable& table, const char* label, int value);

// Reads one word. A name of the table stores its value; any other word, or
// none at the end of the input, leaves `value` unchanged and sets failbit.
std::istream& parseEnumValue(std::istream& is, const EnumNameTable& table, EnumReverseTable& reverse, int& value);

// parseEnumValue into a value of an enumeration type.
template <typename E>
std::istream& parseEnumValueOf(std::istream& is, const EnumNameTable& table, EnumReverseTable& reverse, E& value)
{
  int number = static_cast<int>(value);
  parseEnumValue(is, table, reverse, number);
  if (!is.fail()) value = static_cast<E>(number);
  return is;
}

}  // namespace hx
