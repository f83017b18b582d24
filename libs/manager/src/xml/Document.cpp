#include "xml/Document.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <rapidxml.hpp>
#include <string>

namespace xml {
namespace {

constexpr int kParseFlags = rapidxml::parse_validate_closing_tags;

// Moves `at` past the first occurrence of `terminator` (or to `end`).
const char* skipPast(const char* at, const char* end, const char* terminator)
{
  const std::size_t n = std::strlen(terminator);
  for (; at + n <= end; ++at)
    if (std::memcmp(at, terminator, n) == 0) return at + n;
  return end;
}

// How often `c` occurs in [begin, end), sixteen bytes at a time where the
// platform allows: the bound check counts every '<' of each received text.
std::size_t countOf(const char* begin, const char* end, char c)
{
  std::size_t n = 0;
#if defined(__SSE2__)
  // Byte counters gather up to 255 matches each before they are summed.
  const __m128i wanted = _mm_set1_epi8(c);
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  while (end - begin >= 16) {
    __m128i counters = zero;
    for (int k = 0; k < 255 && end - begin >= 16; ++k, begin += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(v, wanted));
    }
    total = _mm_add_epi64(total, _mm_sad_epu8(counters, zero));
  }
  n = static_cast<std::size_t>(_mm_cvtsi128_si64(total)) +
      static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#endif
  return n + static_cast<std::size_t>(std::count(begin, end, c));
}

}  // namespace

Document::Document() = default;

Document::~Document() { release(); }

rapidxml::xml_document<char>& Document::storage()
{
  if (!mStorage) mStorage = std::make_unique<rapidxml::xml_document<char>>();
  return *mStorage;
}

void Document::release()
{
  if (mStorage) mStorage->clear();
  mDocument = Node();
  std::free(mBuffer);
  mBuffer = nullptr;
}

void Document::emptyDocument()
{
  release();
  mDocument = Node(&storage());
}

bool Document::nestsDeeperThan(const char* text, std::size_t length, int limit)
{
  if (!text) return false;
  // Every level opens with a '<': a text no longer than the bound cannot
  // pass it (most messages), and that needs no look at the text at all.
  if (length <= static_cast<std::size_t>(std::max(limit, 0))) return false;
  const char* at = text;
  const char* end = static_cast<const char*>(std::memchr(text, 0, length));
  if (!end) end = text + length;
  // Nor can one with no more '<' than the bound, and counting them is much
  // quicker than the walk.
  if (countOf(text, end, '<') <= static_cast<std::size_t>(limit)) return false;
  int depth = 0;
  while ((at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at))))) {
    ++at;
    if (at == end) break;
    if (*at == '/') {
      if (depth > 0) --depth;
      at = skipPast(at, end, ">");
    } else if (*at == '?') {
      at = skipPast(at, end, "?>");
    } else if (end - at >= 3 && std::memcmp(at, "!--", 3) == 0) {
      at = skipPast(at + 3, end, "-->");
    } else if (end - at >= 8 && std::memcmp(at, "![CDATA[", 8) == 0) {
      at = skipPast(at + 8, end, "]]>");
    } else if (*at == '!') {
      // A declaration such as a document type: the parser reads it in a
      // loop, whatever its brackets hold; skip it the same way.
      int brackets = 0;
      for (; at < end; ++at) {
        if (*at == '[') ++brackets;
        else if (*at == ']') --brackets;
        else if (*at == '>' && brackets <= 0) break;
      }
      if (at < end) ++at;
    } else {
      // An opening tag: up to its '>' outside quoted attribute values; one
      // ending in "/>" opens no level.
      char quote = 0;
      char previous = 0;
      for (; at < end; ++at) {
        if (quote) {
          if (*at == quote) quote = 0;
        } else if (*at == '"' || *at == '\'') {
          quote = *at;
        } else if (*at == '>') {
          break;
        }
        previous = *at;
      }
      if (at == end || previous != '/') {
        if (++depth > limit) return true;
      }
      if (at < end) ++at;
    }
  }
  return false;
}

int Document::parseBuffer(char* text, std::size_t length)
{
  if (nestsDeeperThan(text, length, kMaxNestingDepth)) return kParseError;
  rapidxml::xml_document<char>& doc = storage();
  try {
    doc.parse<kParseFlags>(text);
  } catch (const rapidxml::parse_error&) {
    return kParseError;
  }
  mDocument = Node(&doc);
  return kOk;
}

int Document::parse(const char* text, std::size_t length)
{
  release();
  if (!text) return kParseError;
  mBuffer = static_cast<char*>(std::malloc(length + 1));
  if (!mBuffer) return kParseError;
  std::memcpy(mBuffer, text, length);
  mBuffer[length] = '\0';
  const int result = parseBuffer(mBuffer, length);
  if (result != kOk) release();
  return result;
}

int Document::parseWithoutCopy(char* text)
{
  release();
  if (!text) return kParseError;
  const int result = parseBuffer(text, std::strlen(text));
  if (result != kOk) release();
  return result;
}

int Document::loadFile(const char* path)
{
  release();
  std::FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) return kOpenError;
  std::string text;
  char piece[1024];
  std::size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
    text.append(piece, got);
  std::fclose(file);
  return parse(text.c_str(), std::strlen(text.c_str()));
}

int Document::saveFile(const char* path, bool indent) const
{
  if (!hasDocument()) return kParseError;
  std::FILE* file = path ? std::fopen(path, "w") : nullptr;
  if (!file) return kOpenError;
  std::string text;
  mDocument.print(text, indent);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return written && closed ? kOk : kWriteError;
}

Node Document::allocateNode(NodeType type, const char* name, const char* value)
{
  if (!hasDocument()) return Node();
  return allocateNodeWithoutCopy(type, name ? alloc(name, 0) : nullptr, value ? alloc(value, 0) : nullptr);
}

Node Document::allocateNodeWithoutCopy(NodeType type, const char* name, const char* value)
{
  if (!hasDocument()) return Node();
  return Node(mStorage->allocate_node(static_cast<rapidxml::node_type>(convNodeType(type)), name, value));
}

Attribute Document::allocateAttribute(const char* name, const char* value)
{
  if (!hasDocument()) return Attribute();
  return allocateAttributeWithoutCopy(name ? alloc(name, 0) : nullptr, value ? alloc(value, 0) : nullptr);
}

Attribute Document::allocateAttributeWithoutCopy(const char* name, const char* value)
{
  if (!hasDocument()) return Attribute();
  return Attribute(mStorage->allocate_attribute(name, value));
}

char* Document::alloc(const char* text, std::size_t length)
{
  if (!hasDocument() || (!text && length == 0)) return nullptr;
  const std::size_t textBytes = text ? std::strlen(text) + 1 : 0;
  if (length == 0) length = textBytes;
  char* block = mStorage->allocate_string(nullptr, length);
  if (text) std::memcpy(block, text, length < textBytes ? length : textBytes);
  return block;
}

}  // namespace xml
