#pragma once
// hx::enumFromText: what hx::fromString(text, whenFailed, whenEmpty) gives for
// an enumeration whose `>>` is parseEnumValueOf over its name table, without
// a stream for a text with no white space in it, the form every stored name
// has: the stream would read that text as its one word. A text with white
// space still goes through the stream. The stored records convert several
// names each, and a stream's lease and sentry cost more than the lookup.
//
// The name-to-value lookup is made once per enumeration type, from the table
// the first call passes (an enumeration has one table). Any thread.
#include "EnumNameTable.h"
#include "TextConversion.h"

#include <algorithm>
#include <string>

namespace hx {

template <typename E>
E enumFromText(const std::string& text, const EnumNameTable& table, E whenFailed, E whenEmpty)
{
  if (text.empty()) return whenEmpty;
  // The classic locale's white space, which ends or precedes a word.
  const bool oneWord = std::none_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  });
  if (!oneWord) return fromString<E>(text, whenFailed, whenEmpty);
  static EnumReverseTable reverse;
  const String2EnumMap& names = reverse.get(table);
  const auto found = names.find(text);
  return found == names.end() ? whenFailed : static_cast<E>(found->second);
}

}  // namespace hx
