#include "presentation/PlainJsonCursor.h"

#include <cstring>
#include <memory>

namespace sl {
namespace {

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

int hexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The thread's buffer for strings with escapes, kept from string to string
// (a process's output comes as one text after another of the same size), so
// that it is not allocated and faulted in anew each time. Room beyond
// kKeptBytes is given back when the next string needs less, or by
// trimOversize once its bytes are copied out.
class DecodeBuffer {
  static constexpr std::size_t kKeptBytes = std::size_t(1) << 20;

public:
  // At least `size` bytes, their contents undefined.
  static char* room(std::size_t size)
  {
    if (mSize < size || (mSize > kKeptBytes && size <= kKeptBytes)) {
      mBytes.reset();
      mBytes.reset(new char[size]);
      mSize = size;
    }
    return mBytes.get();
  }
  static void trimOversize()
  {
    if (mSize <= kKeptBytes) return;
    mBytes.reset();
    mSize = 0;
  }

private:
  static thread_local std::unique_ptr<char[]> mBytes;
  static thread_local std::size_t mSize;
};

thread_local std::unique_ptr<char[]> DecodeBuffer::mBytes;
thread_local std::size_t DecodeBuffer::mSize = 0;

// The bytes of an escaped string from `p` (inside it, at its first escape)
// to its closing quote, appended at `w`; the position past the quote, or
// null for a string the quick road does not take. Escapes close together
// (a line feed every few bytes) are taken byte by byte; a plain run of 16
// sends the rest of the run to the block search.
const char* decodeEscapedRest(const char* p, const char* end, char*& w)
{
  int plain = 0;
  for (;;) {
    if (p == end) return nullptr;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return p + 1;
    if (c == '\\') {
      plain = 0;
      if (end - p < 2) return nullptr;
      if (const char byte = kShortEscapes.byte[static_cast<unsigned char>(p[1])]) {
        *w++ = byte;
        p += 2;
        continue;
      }
      if (p[1] != 'u' || end - p < 6 || p[2] != '0' || p[3] != '0') return nullptr;
      const int high = hexDigit(p[4]);
      const int low = hexDigit(p[5]);
      if (high < 0 || high > 7 || low < 0) return nullptr;
      *w++ = static_cast<char>(high * 16 + low);
      p += 6;
      continue;
    }
    if (c < 0x20) return nullptr;
    if (plain < 16) {
      *w++ = static_cast<char>(c);
      ++p;
      ++plain;
      continue;
    }
    const char* const run = PlainJsonCursor::endOfRun(p, end);
    std::memcpy(w, p, static_cast<std::size_t>(run - p));
    w += run - p;
    p = run;
    plain = 0;
  }
}

}  // namespace

bool PlainJsonCursor::decodeEscaped(const char*& at, const char* special, const char* end, std::string_view& bytes)
{
  if (*special != '\\') return false;
  const char* const first = at + 1;
  // A string's bytes are never more than the rest of the text.
  char* const start = DecodeBuffer::room(static_cast<std::size_t>(end - first));
  char* w = start;
  std::memcpy(w, first, static_cast<std::size_t>(special - first));
  w += special - first;
  const char* const past = decodeEscapedRest(special, end, w);
  if (!past) return false;
  bytes = std::string_view(start, static_cast<std::size_t>(w - start));
  at = past;
  return true;
}

bool PlainJsonCursor::decodeString(const char*& at, const char* end, std::string& into)
{
  std::string_view bytes;
  if (!decodeString(at, end, bytes)) return false;
  into.assign(bytes.data(), bytes.size());
  DecodeBuffer::trimOversize();
  return true;
}

bool PlainJsonCursor::separator()
{
  if (!mAfterElement) return true;
  if (mP == mEnd || *mP != ',') return false;
  ++mP;
  return true;
}

bool PlainJsonCursor::openArray()
{
  const char* const before = mP;
  if (!separator() || mP == mEnd || *mP != '[') {
    mP = before;
    return false;
  }
  ++mP;
  mAfterElement = false;
  return true;
}

bool PlainJsonCursor::closeArray()
{
  if (!atArrayEnd()) return false;
  ++mP;
  // The array was an element of the one around it.
  mAfterElement = true;
  return true;
}

bool PlainJsonCursor::readString(std::string& into)
{
  const char* const before = mP;
  if (!separator() || mP == mEnd || *mP != '"' || !decodeString(mP, mEnd, into)) {
    mP = before;
    return false;
  }
  mAfterElement = true;
  return true;
}

bool PlainJsonCursor::readInteger(std::int64_t& into)
{
  const char* const before = mP;
  if (!separator() || mP == mEnd) {
    mP = before;
    return false;
  }
  const bool negative = *mP == '-';
  const char* const digits = negative ? mP + 1 : mP;
  const char* q = digits;
  std::int64_t magnitude = 0;
  while (q != mEnd && *q >= '0' && *q <= '9' && q - digits < 18) magnitude = magnitude * 10 + (*q++ - '0');
  const std::ptrdiff_t count = q - digits;
  if (count == 0 || (*digits == '0' && (count > 1 || negative)) || q == mEnd || (*q >= '0' && *q <= '9') ||
      *q == '.' || *q == 'e' || *q == 'E') {
    mP = before;
    return false;
  }
  mP = q;
  into = negative ? -magnitude : magnitude;
  mAfterElement = true;
  return true;
}

bool PlainJsonCursor::readBool(bool& into)
{
  const char* const before = mP;
  if (separator()) {
    const std::size_t left = static_cast<std::size_t>(mEnd - mP);
    if (left >= 4 && std::memcmp(mP, "true", 4) == 0) {
      mP += 4;
      into = true;
      mAfterElement = true;
      return true;
    }
    if (left >= 5 && std::memcmp(mP, "false", 5) == 0) {
      mP += 5;
      into = false;
      mAfterElement = true;
      return true;
    }
  }
  mP = before;
  return false;
}

}  // namespace sl
