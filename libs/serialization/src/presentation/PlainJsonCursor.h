#pragma once
// sl::PlainJsonCursor: steps through a compact JSON text of arrays and
// strings element by element, decoding each string straight into a string
// of the caller's, without the value tree a JsonMessage builds first. For
// the stored records read by the thousand (a chat's postings), whose reader
// knows the one shape it expects and whose strings can keep their room from
// one record to the next.
//
// It takes only what JsonReader's quick road for plain texts takes, spelled
// the same way: no blanks, strings of bytes from 0x20 up with the short
// escapes and \u0000 to \u007f. Each step either takes its piece of the text
// or returns false and takes nothing; a caller that meets a false reads the
// text the general way (JsonMessage), which then gives the same values, or
// the error, for any text. What follows the root array's end is not looked
// at, as JsonReader ignores it.
//
// Holds a view of the text, which must outlive it. Strings with escapes are
// decoded in the calling thread's own buffer. One thread at a time.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

class PlainJsonCursor {
public:
  explicit PlainJsonCursor(std::string_view text) : mP(text.data()), mEnd(text.data() + text.size()) {}

  // An array opens here (after the comma that separates it from an element
  // before it in the same array).
  bool openArray();
  // The array open here ends ("]").
  bool closeArray();
  // The array open here ends next; takes nothing.
  bool atArrayEnd() const { return mP != mEnd && *mP == ']'; }
  // A string element, decoded into `into` (its room reused); `into` is left
  // as it was when this gives false.
  bool readString(std::string& into);
  // An integer element as the reader's quick road takes it: up to 18
  // digits, no leading zero, no "-0", no fraction or exponent; anything
  // else (a longer number, a real) gives false and takes nothing, since the
  // general reader may give it another kind of value.
  bool readInteger(std::int64_t& into);
  // A true or false element.
  bool readBool(bool& into);

  // The string whose opening quote is at `at`, decoded into `into`; `at`
  // then points past the closing quote. False, with both left as they were,
  // for a string JsonReader's quick road does not take (an unknown escape, a
  // byte below 0x20, no closing quote before `end`).
  static bool decodeString(const char*& at, const char* end, std::string& into);
  // The same, giving the decoded bytes: those of the text itself for a
  // string without escapes, else those of the calling thread's decode
  // buffer, valid until the thread's next string with escapes (a buffer of
  // more than a megabyte is kept until then).
  // Inline: the quick road of the reader takes every string of a text
  // through it.
  static bool decodeString(const char*& at, const char* end, std::string_view& bytes)
  {
    const char* const first = at + 1;
    const char* const p = endOfRun(first, end);
    if (p == end) return false;
    if (*p != '"') return decodeEscaped(at, p, end, bytes);
    bytes = std::string_view(first, static_cast<std::size_t>(p - first));
    at = p + 1;
    return true;
  }

  // The first byte from `p` that ends a plain run: a quote, a backslash or a
  // byte below 0x20; `end` when there is none. Sixteen bytes a step.
  static const char* endOfRun(const char* p, const char* end)
  {
#if defined(__SSE2__)
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(block, control), block),
                                       _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
      const int hits = _mm_movemask_epi8(hit);
      if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
      p += 16;
    }
#endif
    while (p != end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
    return p;
  }

private:
  // decodeString from `special`, the first byte of the string at `at` that
  // is no plain byte.
  static bool decodeEscaped(const char*& at, const char* special, const char* end, std::string_view& bytes);

  // The comma before an element that is not the first of its array.
  bool separator();

  const char* mP;
  const char* mEnd;
  // Whether the open array already holds an element, so that the next one
  // follows a comma.
  bool mAfterElement = false;
};

}  // namespace sl
