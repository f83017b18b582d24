#include "presentation/JsonWriter.h"

#include "log/FullLog.h"
#include "presentation/JsonEscapeBits.h"
#include "presentation/JsonValue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Each byte as a string carries it: the byte itself, its backslash escape,
// or \u00XX for the other control characters. Up to six bytes each, kept
// in eight so that one store writes any of them.
struct EscapeTable {
  char text[256][8] = {};
  unsigned char length[256] = {};
  constexpr EscapeTable()
  {
    constexpr char kHex[] = "0123456789abcdef";
    for (int c = 0; c < 256; ++c) {
      text[c][0] = static_cast<char>(c);
      length[c] = 1;
    }
    for (int c = 0; c < 0x20; ++c) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      for (int i = 0; i < 6; ++i) text[c][i] = escape[i];
      length[c] = 6;
    }
    const char shortOnes[][2] = {{'"', '"'}, {'\\', '\\'}, {'\b', 'b'}, {'\t', 't'},
                                 {'\n', 'n'}, {'\f', 'f'},   {'\r', 'r'}};
    for (const auto& [byte, letter] : shortOnes) {
      const auto c = static_cast<unsigned char>(byte);
      text[c][0] = '\\';
      text[c][1] = letter;
      length[c] = 2;
    }
  }
};
constexpr EscapeTable kEscapes;

// Writes the form of `byte` at `w`, with up to seven bytes after it
// overwritten; just past the form.
inline char* putByte(char* w, unsigned char byte)
{
  std::memcpy(w, kEscapes.text[byte], 8);
  return w + kEscapes.length[byte];
}

#if defined(__SSE2__)
constexpr std::size_t kBlock = 64;

// Which of the 64 bytes need an escape.
std::uint64_t escapeMask(const char* p)
{
  const JsonEscapeBits block(p);
  return block.controls() | block.equal('"') | block.equal('\\');
}

// The bits set in `bits`, without the library call a build for the oldest
// x86-64 processors makes of the builtin.
inline unsigned bitCount(std::uint64_t bits)
{
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((bits * 0x0101010101010101ull) >> 56);
}
#endif

// The length of `text` as a string carries it, quotation marks left out:
// one byte more per short escape, five more per \u00XX. Summed 16 bytes a
// step with SSE2.
std::size_t escapedLength(std::string_view text)
{
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t length = text.size();
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i five = _mm_set1_epi8(5);
  __m128i sums = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, highestControl), b);
    __m128i shortForm = _mm_cmpeq_epi8(b, _mm_set1_epi8('"'));
    for (const char c : {'\\', '\b', '\t', '\n', '\f', '\r'})
      shortForm = _mm_or_si128(shortForm, _mm_cmpeq_epi8(b, _mm_set1_epi8(c)));
    const __m128i extra =
        _mm_or_si128(_mm_and_si128(shortForm, one), _mm_and_si128(_mm_andnot_si128(shortForm, control), five));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(extra, _mm_setzero_si128()));
  }
  length += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; p != end; ++p) length += kEscapes.length[static_cast<unsigned char>(*p)] - 1u;
  return length;
}

// Whether any byte of the word is a control character, a quotation mark or
// a backslash: the usual tests for a byte below a bound and for a zero byte,
// which tell exactly whether there is one.
inline bool wordNeedsEscape(std::uint64_t word)
{
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t found = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                              ((backslash - kOnes) & ~backslash);
  return (found & kHighs) != 0;
}

inline std::uint64_t loadWord(const char* p)
{
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline std::uint64_t loadHalfWord(const char* p)
{
  std::uint32_t half;
  std::memcpy(&half, p, sizeof half);
  return half | (std::uint64_t(half) << 32);
}

// Whether the text needs no escape at all; the reads stay inside it (the
// last block overlaps the one before rather than reading past the end).
bool isPlain(std::string_view text)
{
  const char* p = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const auto marks = [&](const char* at) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(b, highestControl), b),
                          _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)));
    };
    __m128i any = marks(p + n - 16);
    for (std::size_t i = 0; i + 16 <= n; i += 16) any = _mm_or_si128(any, marks(p + i));
    return _mm_movemask_epi8(any) == 0;
  }
#endif
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8)
      if (wordNeedsEscape(loadWord(p + i))) return false;
    return !wordNeedsEscape(loadWord(p + n - 8));
  }
  if (n >= 4) return !wordNeedsEscape(loadHalfWord(p)) && !wordNeedsEscape(loadHalfWord(p + n - 4));
  for (std::size_t k = 0; k < n; ++k)
    if (kEscapes.length[static_cast<unsigned char>(p[k])] != 1) return false;
  return true;
}

}  // namespace

std::size_t JsonWriter::quotedLength(std::string_view text)
{
  // Most strings of a record (names, times, versions, lines of a chat) need
  // no escape: they are known as such without counting escapes.
  return (isPlain(text) ? text.size() : escapedLength(text)) + 2;
}

// Written in place into room sized once: texts such as a process's output
// carry a line feed every few bytes, and a growing append per escape cost
// more than the bytes themselves. Blocks of 64 bytes without an escape are
// copied whole; blocks with few escapes are copied in runs between them.
char* JsonWriter::putQuoted(char* out, std::string_view text, std::size_t quoted)
{
  char* w = out;
  *w++ = '"';
  if (quoted == text.size() + 2) {
    if (!text.empty()) std::memcpy(w, text.data(), text.size());
    w += text.size();
    *w++ = '"';
    return w;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  for (; static_cast<std::size_t>(end - p) >= kBlock; p += kBlock) {
    std::uint64_t escapes = escapeMask(p);
    if (escapes == 0) {
      std::memcpy(w, p, kBlock);
      w += kBlock;
    } else if (bitCount(escapes) > 8) {
      for (std::size_t i = 0; i < kBlock; ++i) w = putByte(w, static_cast<unsigned char>(p[i]));
    } else {
      std::size_t from = 0;
      for (; escapes != 0; escapes &= escapes - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctzll(escapes));
        std::memcpy(w, p + from, i - from);
        w = putByte(w + (i - from), static_cast<unsigned char>(p[i]));
        from = i + 1;
      }
      std::memcpy(w, p + from, kBlock - from);
      w += kBlock - from;
    }
  }
#endif
  for (; p != end; ++p) w = putByte(w, static_cast<unsigned char>(*p));
  *w++ = '"';
  return w;
}

void JsonWriter::appendString(std::string& out, std::string_view text)
{
  const std::size_t quoted = quotedLength(text);
  const std::size_t at = out.size();
  const std::size_t size = at + quoted;
  // Room for the brackets and ids that follow a long string in a message,
  // so that they do not move the whole text to a block twice its size.
  if (size + kPutSlack > out.capacity()) out.reserve(size + 64);
  out.resize(size + kPutSlack);
  putQuoted(out.data() + at, text, quoted);
  out.resize(size);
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

char* JsonWriter::putReal(char* out, double value)
{
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  // The shortest form of 16 significant digits (as printf's %.16g in the C
  // locale), then the point that form leaves out for whole mantissas.
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, kRealDigits);
  const char* end = result.ptr;
  const char* exponent = static_cast<const char*>(std::memchr(text, 'e', static_cast<std::size_t>(end - text)));
  const char* mantissaEnd = exponent ? exponent : end;
  const auto mantissa = static_cast<std::size_t>(mantissaEnd - text);
  std::memcpy(out, text, mantissa);
  char* w = out + mantissa;
  if (!std::memchr(text, '.', mantissa)) {
    std::memcpy(w, ".0", 2);
    w += 2;
  }
  std::memcpy(w, mantissaEnd, static_cast<std::size_t>(end - mantissaEnd));
  return w + (end - mantissaEnd);
}

void JsonWriter::appendReal(std::string& out, double value)
{
  char text[kLongestReal];
  out.append(text, putReal(text, value));
}

}  // namespace sl
