#include "presentation/JsonWriter.h"

#include "log/FullLog.h"
#include "presentation/JsonValue.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sl {
namespace {

constexpr int kRealDigits = 16;
constexpr const char* kIndent = "    ";

template <class Integer>
void appendInteger(std::string& out, Integer value)
{
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

bool isScalar(const JsonValue& v)
{
  return v.kind() != JsonValue::Kind::Array && v.kind() != JsonValue::Kind::Object;
}

class TextWriter {
public:
  explicit TextWriter(JsonWriter::Style style) : mPretty(style == JsonWriter::Style::Pretty) {}

  void value(const JsonValue& v, int depth)
  {
    switch (v.kind()) {
    case JsonValue::Kind::Null:
      out.append("null");
      break;
    case JsonValue::Kind::Bool:
      out.append(v.asBool() ? "true" : "false");
      break;
    case JsonValue::Kind::Int:
      appendInteger(out, v.intValue());
      break;
    case JsonValue::Kind::UInt:
      appendInteger(out, v.uintValue());
      break;
    case JsonValue::Kind::Real:
      if (!std::isfinite(v.realValue()) && !mNonFiniteLogged) {
        mNonFiniteLogged = true;
        HX_LOG(hx::LogError) << "a real that is not a finite number (" << v.realValue()
                             << ") has no JSON form and was written as null";
      }
      JsonWriter::appendReal(out, v.realValue());
      break;
    case JsonValue::Kind::String:
      JsonWriter::appendString(out, v.asString());
      break;
    case JsonValue::Kind::Array:
      array(v.asArray(), depth);
      break;
    case JsonValue::Kind::Object:
      object(v.asObject(), depth);
      break;
    }
  }

  std::string out;

private:
  void newLine(int depth)
  {
    out.push_back('\n');
    for (int i = 0; i < depth; ++i) out.append(kIndent);
  }

  void array(const JsonValue::Array& elements, int depth)
  {
    bool oneLine = true;
    if (mPretty)
      for (const JsonValue& e : elements) oneLine = oneLine && isScalar(e);
    if (!mPretty || elements.empty()) {
      out.push_back('[');
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) out.push_back(',');
        value(elements[i], depth + 1);
      }
      out.push_back(']');
    } else if (oneLine) {
      out.append("[ ");
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) out.append(", ");
        value(elements[i], depth + 1);
      }
      out.append(" ]");
    } else {
      out.push_back('[');
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i) out.push_back(',');
        newLine(depth + 1);
        value(elements[i], depth + 1);
      }
      newLine(depth);
      out.push_back(']');
    }
  }

  void object(const JsonValue::Object& members, int depth)
  {
    out.push_back('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i) out.push_back(',');
      if (mPretty) newLine(depth + 1);
      JsonWriter::appendString(out, members[i].name);
      out.append(mPretty ? " : " : ":");
      value(*members[i].value, depth + 1);
    }
    if (mPretty && !members.empty()) newLine(depth);
    out.push_back('}');
  }

  bool mPretty;
  bool mNonFiniteLogged = false;
};

}  // namespace

std::string JsonWriter::write(const JsonValue& value, Style style)
{
  TextWriter writer(style);
  writer.value(value, 0);
  return std::move(writer.out);
}

namespace {

// Which bytes a string cannot carry as they are: the quotation mark, the
// backslash and the control characters.
struct EscapedBytes {
  bool escaped[256] = {};
  constexpr EscapedBytes()
  {
    for (int c = 0; c < 0x20; ++c) escaped[c] = true;
    escaped[static_cast<unsigned char>('"')] = true;
    escaped[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr EscapedBytes kEscaped;

void appendEscape(std::string& out, unsigned char byte)
{
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
  case '"':
    out.append("\\\"");
    break;
  case '\\':
    out.append("\\\\");
    break;
  case '\b':
    out.append("\\b");
    break;
  case '\t':
    out.append("\\t");
    break;
  case '\n':
    out.append("\\n");
    break;
  case '\f':
    out.append("\\f");
    break;
  case '\r':
    out.append("\\r");
    break;
  default: {
    const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(escape, sizeof escape);
  }
  }
}

}  // namespace

// The runs between bytes to escape are appended whole: texts are mostly
// such runs.
void JsonWriter::appendString(std::string& out, std::string_view text)
{
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* const run = p;
    while (p != end && !kEscaped.escaped[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    appendEscape(out, static_cast<unsigned char>(*p++));
  }
  out.push_back('"');
}

namespace {

// Just past the string whose opening quotation mark is at `p`.
std::size_t pastString(std::string_view text, std::size_t p)
{
  for (++p; p < text.size(); ++p) {
    if (text[p] == '\\')
      ++p;
    else if (text[p] == '"')
      return p + 1;
  }
  return text.size();
}

}  // namespace

// Two passes: which arrays hold an array (those go on several lines), then
// the text with the blanks and line ends of the pretty form put in.
std::string JsonWriter::prettyOfArrays(std::string_view text)
{
  std::vector<bool> holdsArray;  // per '[' in the order of the text
  std::vector<std::size_t> open;
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '"') {
      p = pastString(text, p) - 1;
    } else if (text[p] == '[') {
      if (!open.empty()) holdsArray[open.back()] = true;
      open.push_back(holdsArray.size());
      holdsArray.push_back(false);
    } else if (text[p] == ']' && !open.empty()) {
      open.pop_back();
    }
  }

  std::string out;
  out.reserve(text.size() * 2);
  std::vector<bool> oneLine;  // per open array
  std::size_t ordinal = 0;
  const auto newLine = [&out](std::size_t depth) {
    out.push_back('\n');
    for (std::size_t i = 0; i < depth; ++i) out.append(kIndent);
  };
  for (std::size_t p = 0; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '"') {
      const std::size_t end = pastString(text, p);
      out.append(text.substr(p, end - p));
      p = end - 1;
    } else if (c == '[') {
      const bool severalLines = holdsArray[ordinal++];
      if (p + 1 < text.size() && text[p + 1] == ']') {
        out.append("[]");
        ++p;
      } else if (severalLines) {
        oneLine.push_back(false);
        out.push_back('[');
        newLine(oneLine.size());
      } else {
        oneLine.push_back(true);
        out.append("[ ");
      }
    } else if (c == ',' && !oneLine.empty()) {
      if (oneLine.back()) {
        out.append(", ");
      } else {
        out.push_back(',');
        newLine(oneLine.size());
      }
    } else if (c == ']' && !oneLine.empty()) {
      if (oneLine.back()) {
        out.append(" ]");
      } else {
        newLine(oneLine.size() - 1);
        out.push_back(']');
      }
      oneLine.pop_back();
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void JsonWriter::appendReal(std::string& out, double value)
{
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The shortest form of 16 significant digits (as printf's %.16g in the C
  // locale), then the point that form leaves out for whole mantissas.
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, kRealDigits);
  const char* end = result.ptr;
  const char* exponent = static_cast<const char*>(std::memchr(text, 'e', static_cast<std::size_t>(end - text)));
  const char* mantissaEnd = exponent ? exponent : end;
  out.append(text, static_cast<std::size_t>(mantissaEnd - text));
  if (!std::memchr(text, '.', static_cast<std::size_t>(mantissaEnd - text))) out.append(".0");
  out.append(mantissaEnd, end);
}

}  // namespace sl
