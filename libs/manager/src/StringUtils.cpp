#include "StringUtils.h"

#include "Utf8Characters.h"

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <string_view>

namespace std {
namespace {

bool isOneOf(char c, const std::string& chars)
{
  return chars.find(c) != std::string::npos;
}

// One escaped form and the character it stands for, as the UTF-8 bytes of
// that character.
struct Entity {
  const char* form;
  const char* plain;
};

// The superscripts are characters, U+00B2 and U+00B3 (UTF-8 C2 B2 and C2 B3),
// never the bytes B2 and B3 alone: those bytes are the last byte of many other
// characters ("ó" is C3 B3, "в" is D0 B2), which must stay whole.
//
// Texts stored by earlier versions escaped the bytes B2 and B3 wherever they
// stood, so "ó" was stored as C3 "&sup3;". Reading such an escape where the
// text so far ends inside a character gives that character's missing byte
// back instead of a superscript. The writer escapes a superscript only where
// the text so far does not end inside a character (always, for correct
// UTF-8), so that both sides decide alike and every byte string comes back.
const Entity kXmlEntities[] = {
    {"&amp;", "&"},  {"&apos;", "'"}, {"&quot;", "\""},        {"&lt;", "<"},
    {"&gt;", ">"},   {"&#xA;", "\n"}, {"&sup2;", "\xC2\xB2"}, {"&sup3;", "\xC2\xB3"},
};

const Entity kHtmlEntities[] = {
    {"&amp;", "&"}, {"&#39;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"<br/>", "\n"},
};

bool startsAt(const char* text, size_t length, size_t at, const char* part)
{
  // Most positions match no entity: their first byte already tells.
  if (text[at] != part[0]) return false;
  const size_t size = std::strlen(part);
  return size <= length - at && std::memcmp(text + at, part, size) == 0;
}

bool isMultiByte(const Entity& e) { return std::strlen(e.plain) > 1; }

template <size_t N>
std::string escape(const char* text, size_t length, const Entity (&entities)[N])
{
  std::string result;
  result.reserve(length + length / 8);
  size_t i = 0;
  while (i < length) {
    const Entity* hit = nullptr;
    for (const Entity& e : entities)
      if (startsAt(text, length, i, e.plain) &&
          !(isMultiByte(e) && hx::endsInsideUtf8Character(std::string_view(text, i)))) {
        hit = &e;
        break;
      }
    if (hit) {
      result += hit->form;
      i += std::strlen(hit->plain);
    } else {
      result += text[i++];
    }
  }
  return result;
}

// One pass from left to right: text produced by a replacement is never looked
// at again, so escaping followed by unescaping gives the original back.
template <size_t N>
std::string unescape(const std::string& text, const Entity (&entities)[N])
{
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const Entity* hit = nullptr;
    if (text[i] == '&' || text[i] == '<') {
      for (const Entity& e : entities)
        if (text.compare(i, std::strlen(e.form), e.form) == 0) {
          hit = &e;
          break;
        }
    }
    if (hit) {
      if (isMultiByte(*hit) && hx::endsInsideUtf8Character(result))
        result += hit->plain[std::strlen(hit->plain) - 1];
      else
        result += hit->plain;
      i += std::strlen(hit->form);
    } else {
      result += text[i++];
    }
  }
  return result;
}

}  // namespace

std::string str_trim(const std::string& text, char c)
{
  const size_t last = text.find_last_not_of(c);
  if (last == std::string::npos) return {};
  const size_t first = text.find_first_not_of(c);
  return text.substr(first, last - first + 1);
}

std::string str_trim(const std::string& text, const std::string& chars)
{
  std::string result = text;
  for (const char c : chars) result = str_trim(result, c);
  return result;
}

void str_split(std::deque<std::string>& out, const std::string& text, const std::string& separators,
               const std::string& trimChars)
{
  std::deque<std::string> pieces;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isOneOf(text[i], separators)) {
      pieces.push_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  out.clear();
  for (std::string& piece : pieces) {
    if (!trimChars.empty()) {
      size_t first = 0;
      while (first < piece.size() && isOneOf(piece[first], trimChars)) ++first;
      size_t end = piece.size();
      while (end > first && isOneOf(piece[end - 1], trimChars)) --end;
      piece = piece.substr(first, end - first);
    }
    if (!piece.empty()) out.push_back(std::move(piece));
  }
}

std::string find_first_string(const std::string& text)
{
  std::string word = str_trim(text, ' ');
  if (word.empty()) return word;
  const size_t cut = word[0] == '"' ? word.find('"', 1) : word.find(' ');
  if (cut != std::string::npos) word.erase(cut);
  return str_trim(word, std::string("\" "));
}

std::string removeQuotationMarks(const std::string& text)
{
  return str_trim(text, std::string("\"'"));
}

std::string addQuotationMarks(const std::string& text)
{
  if (text.empty()) return text;
  return '"' + removeQuotationMarks(text) + '"';
}

void replace(std::string& text, const char* chars, char replacement, unsigned long start)
{
  if (!chars) return;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] != '\0' && std::strchr(chars, text[i])) text[i] = replacement;
}

std::string replace(const std::string& text, const std::map<std::string, std::string>& substitutions,
                    unsigned long start)
{
  std::string result = text;
  bool replaced = true;
  while (replaced) {
    replaced = false;
    for (const auto& [key, value] : substitutions) {
      if (key.empty()) continue;
      for (size_t pos = result.find(key, start); pos != std::string::npos; pos = result.find(key, start)) {
        result.replace(pos, key.size(), value);
        replaced = true;
      }
    }
  }
  return result;
}

unsigned int find_all_of(const std::string& text, char c, unsigned long start)
{
  unsigned int count = 0;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] == c) ++count;
  return count;
}

unsigned int has_less_than(const std::string& text, char c, unsigned int limit, unsigned long start)
{
  unsigned int count = 0;
  for (size_t i = start; i < text.size() && count < limit; ++i)
    if (text[i] == c) ++count;
  return count;
}

std::string& makeStringXMLConform(std::string& out, const char* text, unsigned int /*length*/)
{
  out = escape(text ? text : "", text ? std::strlen(text) : 0, kXmlEntities);
  return out;
}

std::string& makeStringXMLConform(std::string& out, const std::string& text)
{
  out = escape(text.data(), text.size(), kXmlEntities);
  return out;
}

std::string& makeStringFromXMLConformToNormal(std::string& out, const std::string& text)
{
  out = unescape(text, kXmlEntities);
  return out;
}

std::string& makeStringHTMLConform(std::string& out, const char* text, unsigned int /*length*/)
{
  out = escape(text ? text : "", text ? std::strlen(text) : 0, kHtmlEntities);
  return out;
}

std::string& makeStringHTMLConform(std::string& out, const std::string& text)
{
  out = escape(text.data(), text.size(), kHtmlEntities);
  return out;
}

std::string& makeStringFromHTMLConformToNormal(std::string& out, const std::string& text)
{
  out = unescape(text, kHtmlEntities);
  return out;
}

std::ostream& dumpMemory(std::ostream& os, unsigned char* data, unsigned int size, unsigned int bytesPerLine)
{
  if (!data || bytesPerLine == 0) size = 0;
  const char previousFill = os.fill('0');
  os << std::hex;
  const std::uint64_t cells = size == 0 ? 0 : (std::uint64_t(size) + bytesPerLine - 1) / bytesPerLine * bytesPerLine;
  for (std::uint64_t i = 0; i < cells; ++i) {
    const std::uint64_t column = i % bytesPerLine;
    if (column == 0) {
      if (i != 0) os << std::endl << "    ";
      os << " 0x" << std::right << std::setw(8) << reinterpret_cast<std::uintptr_t>(data + i) << ": ";
    }
    if (i < size) os << std::setw(2) << static_cast<unsigned int>(data[i]);
    else os << "??";
    os << ' ';
    if (column == bytesPerLine - 1) {
      os << "  ";
      if (i < size) {
        for (std::uint64_t j = i + 1 - bytesPerLine; j <= i; ++j)
          os << (data[j] >= 0x21 && data[j] <= 0x7E ? static_cast<char>(data[j]) : '.');
      } else {
        os << std::string(bytesPerLine, '.');
      }
    }
  }
  os << std::dec << std::left << std::endl;
  os.fill(previousFill);
  return os;
}

}  // namespace std
