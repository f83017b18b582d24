#include "presentation/JsonReader.h"

#include "presentation/JsonValue.h"

#include <boost/json/basic_parser_impl.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sl {
namespace {

namespace json = boost::json;

// Builds the tree with stacks of its own, so that the depth costs no call
// depth here. The values of the open arrays and objects wait on one stack,
// and a container is made when it ends, from its last values, at its final
// size: no container grows element by element. The stacks are the
// thread's own and kept from text to text, at the size the largest needed.
class TreeBuilder {
  static constexpr std::size_t kKeptEntries = 4096;

public:
  struct Stacks {
    std::vector<JsonValue> values;  // of the open containers, then the root
    std::vector<std::string> keys;  // of the open objects' members
  };

  explicit TreeBuilder(Stacks& stacks) : mValues(stacks.values), mKeys(stacks.keys)
  {
    mValues.clear();
    mKeys.clear();
  }
  // What a text that failed left is let go; stacks a very large text needed
  // are given back.
  ~TreeBuilder()
  {
    mValues.clear();
    mKeys.clear();
    if (mValues.capacity() > kKeptEntries) std::vector<JsonValue>().swap(mValues);
    if (mKeys.capacity() > kKeptEntries) std::vector<std::string>().swap(mKeys);
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  // No string of the text is longer than the text: the parts of escaped
  // strings are collected in one buffer of that size, made once a parse,
  // instead of one grown by doubling per string.
  std::size_t textSize = 0;

  // The value of the document, once it is complete.
  JsonValue takeRoot()
  {
    JsonValue root = std::move(mValues.back());
    mValues.clear();
    return root;
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) { return true; }
  bool on_object_end(std::size_t count, json::error_code&)
  {
    JsonValue::Object members;
    members.reserve(count);
    const std::size_t first = mValues.size() - count;
    const std::size_t firstKey = mKeys.size() - count;
    for (std::size_t i = 0; i < count; ++i)
      members.emplace_back(std::move(mKeys[firstKey + i]), std::move(mValues[first + i]));
    mValues.erase(mValues.begin() + static_cast<std::ptrdiff_t>(first), mValues.end());
    mKeys.erase(mKeys.begin() + static_cast<std::ptrdiff_t>(firstKey), mKeys.end());
    mValues.emplace_back(std::move(members));
    return true;
  }
  bool on_array_begin(json::error_code&) { return true; }
  bool on_array_end(std::size_t count, json::error_code&)
  {
    const auto first = mValues.end() - static_cast<std::ptrdiff_t>(count);
    JsonValue::Array elements(std::make_move_iterator(first), std::make_move_iterator(mValues.end()));
    mValues.erase(first, mValues.end());
    mValues.emplace_back(std::move(elements));
    return true;
  }
  bool on_key_part(json::string_view part, std::size_t, json::error_code&)
  {
    collect(part);
    return true;
  }
  bool on_key(json::string_view part, std::size_t, json::error_code&)
  {
    mKeys.push_back(finish(part));
    return true;
  }
  bool on_string_part(json::string_view part, std::size_t, json::error_code&)
  {
    collect(part);
    return true;
  }
  bool on_string(json::string_view part, std::size_t, json::error_code&) { return add(JsonValue(finish(part))); }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t i, json::string_view, json::error_code&) { return add(JsonValue(i)); }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) { return add(JsonValue(u)); }
  bool on_double(double d, json::string_view, json::error_code&) { return add(JsonValue(d)); }
  bool on_bool(bool b, json::error_code&) { return add(JsonValue(b)); }
  bool on_null(json::error_code&) { return add(JsonValue()); }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

private:
  bool add(JsonValue value)
  {
    mValues.push_back(std::move(value));
    return true;
  }
  void collect(json::string_view part)
  {
    if (mText.capacity() < textSize) mText.reserve(textSize);
    mText.append(part.data(), part.size());
  }
  // The whole string, sized to fit; the buffer stays for the next one.
  std::string finish(json::string_view last)
  {
    if (mText.empty()) return std::string(last.data(), last.size());
    mText.append(last.data(), last.size());
    std::string whole(mText);
    mText.clear();
    return whole;
  }

  std::vector<JsonValue>& mValues;
  std::vector<std::string>& mKeys;
  std::string mText;               // the parts of the string or key being read
};

// The byte each short escape stands for, by the letter after the
// backslash; 0 for the letters of no short escape.
struct ShortEscapes {
  char byte[256] = {};
  constexpr ShortEscapes()
  {
    byte[static_cast<unsigned char>('"')] = '"';
    byte[static_cast<unsigned char>('\\')] = '\\';
    byte[static_cast<unsigned char>('/')] = '/';
    byte[static_cast<unsigned char>('b')] = '\b';
    byte[static_cast<unsigned char>('f')] = '\f';
    byte[static_cast<unsigned char>('n')] = '\n';
    byte[static_cast<unsigned char>('r')] = '\r';
    byte[static_cast<unsigned char>('t')] = '\t';
  }
};
constexpr ShortEscapes kShortEscapes;

// The plainest texts, as the program's own writer makes them in compact
// form: arrays (not deeper than kMaxDepth), strings, integers of up to 18
// digits, true, false and null, no blanks. Such texts are read here, at
// several times the speed of the general parser on strings with an escape
// every few bytes (a process's output, a line feed in every line). Whatever
// this reader does not know it leaves to the general parser, which then
// reads the whole text anew: an object, a real, a blank, another escape,
// an error. So a text gives the same tree, or the same failure, either way.
class PlainArrayReader {
  static constexpr std::size_t kMaxDepth = 64;

public:
  // True with the tree in `out` when the whole first value is plain.
  bool read(std::string_view text, JsonValue& out)
  {
    mP = text.data();
    mEnd = mP + text.size();
    if (mP == mEnd || *mP != '[') return false;
    // The values of the open arrays wait on the thread's stack; an array is
    // made when it ends, at its final size, so that no array grows element
    // by element.
    Values values;
    std::size_t starts[kMaxDepth];
    std::size_t depth = 0;
    for (;;) {
      // A value, or the end of an empty array.
      if (mP == mEnd) return false;
      if (*mP == '[') {
        if (depth == kMaxDepth) return false;
        starts[depth++] = values.size();
        ++mP;
        if (mP != mEnd && *mP == ']') {
          ++mP;
          --depth;
          if (!close(values, starts[depth], depth, out)) return true;
        } else {
          continue;
        }
      } else if (!value(values.stack)) {
        return false;
      }
      // Commas and the ends of arrays.
      for (;;) {
        if (mP == mEnd) return false;
        if (*mP == ',') {
          ++mP;
          break;
        }
        if (*mP != ']') return false;
        ++mP;
        --depth;
        if (!close(values, starts[depth], depth, out)) return true;
      }
    }
  }

private:
  // The thread's stack of waiting values, kept from text to text; emptied
  // on every way out, so a text that failed leaves nothing behind.
  class Values {
    static constexpr std::size_t kKeptEntries = 4096;

  public:
    Values() : stack(threadStack()) { stack.clear(); }
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;
    ~Values()
    {
      stack.clear();
      if (stack.capacity() > kKeptEntries) std::vector<JsonValue>().swap(stack);
    }
    std::size_t size() const { return stack.size(); }

    std::vector<JsonValue>& stack;

  private:
    static std::vector<JsonValue>& threadStack()
    {
      static thread_local std::vector<JsonValue> kept;
      return kept;
    }
  };

  // Ends the innermost array, whose values start at `start`; false when it
  // was the root (depth 0 left), now in `out`.
  static bool close(Values& values, std::size_t start, std::size_t depth, JsonValue& out)
  {
    std::vector<JsonValue>& stack = values.stack;
    const auto first = stack.begin() + static_cast<std::ptrdiff_t>(start);
    JsonValue done(JsonValue::Array(std::make_move_iterator(first), std::make_move_iterator(stack.end())));
    stack.erase(first, stack.end());
    if (depth == 0) {
      out = std::move(done);
      return false;
    }
    stack.push_back(std::move(done));
    return true;
  }

  bool value(JsonValue::Array& into)
  {
    if (*mP == '"') return string(into);
    for (const std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      if (static_cast<std::size_t>(mEnd - mP) >= word.size() && std::memcmp(mP, word.data(), word.size()) == 0) {
        mP += word.size();
        if (word[0] == 'n')
          into.emplace_back();
        else
          into.emplace_back(word[0] == 't');
        return true;
      }
    }
    return integer(into);
  }

  // Up to 18 digits, so that it is a signed 64-bit integer whatever they
  // are; no leading zero, no "-0"; followed by no fraction or exponent.
  bool integer(JsonValue::Array& into)
  {
    const bool negative = *mP == '-';
    const char* digits = negative ? mP + 1 : mP;
    const char* q = digits;
    std::int64_t magnitude = 0;
    while (q != mEnd && *q >= '0' && *q <= '9' && q - digits < 18) magnitude = magnitude * 10 + (*q++ - '0');
    const std::ptrdiff_t count = q - digits;
    if (count == 0 || (*digits == '0' && (count > 1 || negative))) return false;
    if (q == mEnd || (*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E') return false;
    mP = q;
    into.emplace_back(negative ? -magnitude : magnitude);
    return true;
  }

  static int hexDigit(char c)
  {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // From the opening quote. Runs of plain bytes are found 16 at a time and
  // copied; escapes are decoded one at a time. Only the short escapes and
  // \u0000 to \u007f are taken (each gives one byte); the decoded bytes
  // gather in a buffer kept from string to string, and the string is made
  // at its final size from there.
  bool string(JsonValue::Array& into)
  {
    const char* p = mP + 1;
    // A string's bytes are never more than the rest of the text, plus the
    // room a 16-byte copy of a run needs.
    char* const first = mBuffer.room(static_cast<std::size_t>(mEnd - p) + 16);
    char* w = first;
    for (;;) {
#if defined(__SSE2__)
      const __m128i control = _mm_set1_epi8(0x1F);
      const __m128i quote = _mm_set1_epi8('"');
      const __m128i backslash = _mm_set1_epi8('\\');
      while (mEnd - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(block, control), block),
                                             _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block);
        const int hits = _mm_movemask_epi8(special);
        if (hits != 0) {
          const int run = __builtin_ctz(static_cast<unsigned>(hits));
          p += run;
          w += run;
          break;
        }
        p += 16;
        w += 16;
      }
#endif
      // Escapes close together (a line feed every few bytes) are taken byte
      // by byte, until a plain run of 16 sends the scan back to the steps.
      int plain = 0;
      while (mEnd - p >= 2 && plain < 16) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
          const char byte = kShortEscapes.byte[static_cast<unsigned char>(p[1])];
          if (byte == 0) break;
          *w++ = byte;
          p += 2;
          plain = 0;
        } else if (c < 0x20 || c == '"') {
          break;
        } else {
          *w++ = static_cast<char>(c);
          ++p;
          ++plain;
        }
      }
      if (plain == 16) continue;
      while (p != mEnd && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') *w++ = *p++;
      if (p == mEnd) return false;
      if (*p == '"') break;
      if (*p != '\\' || mEnd - p < 2) return false;
      switch (p[1]) {
      case '"':
      case '\\':
      case '/':
        *w++ = p[1];
        break;
      case 'b':
        *w++ = '\b';
        break;
      case 'f':
        *w++ = '\f';
        break;
      case 'n':
        *w++ = '\n';
        break;
      case 'r':
        *w++ = '\r';
        break;
      case 't':
        *w++ = '\t';
        break;
      case 'u': {
        if (mEnd - p < 6 || p[2] != '0' || p[3] != '0') return false;
        const int high = hexDigit(p[4]);
        const int low = hexDigit(p[5]);
        if (high < 0 || high > 7 || low < 0) return false;
        *w++ = static_cast<char>(high * 16 + low);
        p += 4;
        break;
      }
      default:
        return false;
      }
      p += 2;
    }
    mP = p + 1;
    into.emplace_back(std::string(first, static_cast<std::size_t>(w - first)));
    return true;
  }

  const char* mP = nullptr;
  const char* mEnd = nullptr;
  // The thread's buffer for decoded strings, kept from text to text (a
  // process's output comes as one text after another of the same size) up
  // to kKeptBytes, so that it is not allocated and faulted in anew each
  // time.
  class Buffer {
    static constexpr std::size_t kKeptBytes = std::size_t(1) << 20;

  public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer()
    {
      if (mSize > kKeptBytes) {
        mBytes.reset();
        mSize = 0;
      }
    }
    // At least `size` bytes, their contents undefined.
    char* room(std::size_t size)
    {
      if (mSize < size) {
        mBytes.reset();
        mBytes.reset(new char[size]);
        mSize = size;
      }
      return mBytes.get();
    }

  private:
    static thread_local std::unique_ptr<char[]> mBytes;
    static thread_local std::size_t mSize;
  };

  Buffer mBuffer;
};

thread_local std::unique_ptr<char[]> PlainArrayReader::Buffer::mBytes;
thread_local std::size_t PlainArrayReader::Buffer::mSize = 0;

}  // namespace

bool JsonReader::parse(std::string_view text, JsonValue& out)
{
  if (PlainArrayReader().read(text, out)) return true;

  json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  static thread_local TreeBuilder::Stacks stacks;
  json::basic_parser<TreeBuilder> parser(options, stacks);
  parser.handler().textSize = text.size();
  json::error_code ec;
  parser.write_some(false, text.data(), text.size(), ec);
  if (ec || !parser.done()) {
    out = JsonValue();
    return false;
  }
  out = parser.handler().takeRoot();
  return true;
}

}  // namespace sl
