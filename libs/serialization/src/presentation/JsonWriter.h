#pragma once
// sl::JsonWriter: an sl::JsonValue tree as JSON text, the form every JSON
// text of the program has.
//
// - Strings: the quotation mark, backslash, backspace, tab, line feed, form
//   feed and carriage return get their backslash escapes; the other control
//   characters are written as \u00XX, so that strict readers take the text;
//   every other byte, those from 0x80 on included, is written unchanged.
// - Reals: 16 significant digits, the decimal point always shown and the
//   trailing zeros of the fraction removed down to one digit (0.5, 3.0,
//   1.0e+20). NaN and the infinities have no JSON form: they are written as
//   null, and one line per text is logged.
// - Integers in decimal. Numbers never depend on the locale.
// - Compact: one line, no blanks. Pretty: indented, for log lines; arrays of
//   scalars stay on one line.
// Stateless; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace sl {

class JsonValue;

class JsonWriter {
public:
  enum class Style { Compact, Pretty };

  static std::string write(const JsonValue& value, Style style);
  // Appends the text of one real (the rule above; "null" for NaN and the
  // infinities, without logging).
  static void appendReal(std::string& out, double value);
  // The same text written at `out`, which has room for kLongestReal bytes;
  // just past it.
  static constexpr std::size_t kLongestReal = 48;
  static char* putReal(char* out, double value);
  // Appends one string in quotes with the escapes above.
  static void appendString(std::string& out, std::string_view text);
  // The same text in two steps, for a writer with room of its own: its
  // length, then the text written at `out`, which has room for that length
  // and kPutSlack bytes more (escapes are stored a few bytes at a time);
  // just past it.
  static constexpr std::size_t kPutSlack = 8;
  static std::size_t quotedLength(std::string_view text);
  static char* putQuoted(char* out, std::string_view text, std::size_t quotedLength);
  // The text write(tree, Style::Pretty) gives for the tree of `compact`, a
  // compact text of arrays and scalars only, as this writer makes them; no
  // number is read and written again, so the text keeps every digit.
  static std::string prettyOfArrays(std::string_view compact);
};

}  // namespace sl
