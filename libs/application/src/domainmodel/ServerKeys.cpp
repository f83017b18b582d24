#include "domainmodel/ServerKeys.h"

#include "StringUtils.h"

#include <map>
#include <string_view>

namespace application::dm {
namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Calls `take` with each piece of the key cut at "~", trimmed, the empty ones
// left out, in order, until it returns false. Every stored record's read cuts
// its keys so; the pieces are only looked at, not copied.
template <class Take>
void forEachRawPart(const std::string& key, Take take)
{
  const char* const end = key.data() + key.size();
  const char* begin = key.data();
  while (true) {
    const char* cut = begin;
    while (cut != end && *cut != ServerKeys::cKeySplitChar) ++cut;
    const char* first = begin;
    const char* last = cut;
    while (first != last && isTrimmed(*first)) ++first;
    while (last != first && isTrimmed(last[-1])) --last;
    if (first != last && !take(std::string_view(first, static_cast<std::size_t>(last - first)))) return;
    if (cut == end) return;
    begin = cut + 1;
  }
}

std::string unescaped(std::string_view part)
{
  if (part.find('{') == std::string_view::npos) return std::string(part);
  return ServerKeys::unescape(std::string(part));
}

void assignUnescaped(std::string& out, std::string_view part)
{
  if (part.find('{') == std::string_view::npos)
    out.assign(part);
  else
    out = ServerKeys::unescape(std::string(part));
}

// Keys are made and split on every read of a server object: a key is
// written in one pass into one string, and a part without "{TILDE}" is
// taken as it is.
void appendEscaped(std::string& out, const std::string& part)
{
  std::size_t from = 0;
  for (std::size_t at = part.find(ServerKeys::cKeySplitChar); at != std::string::npos;
       from = at + 1, at = part.find(ServerKeys::cKeySplitChar, from)) {
    out.append(part, from, at - from);
    out.append("{TILDE}");
  }
  out.append(part, from, std::string::npos);
}

// The map is made on first use: keys may be split while other files'
// globals are made.
const std::map<std::string, std::string>& unescapes()
{
  static const std::map<std::string, std::string> made{{"{TILDE}", "~"}};
  return made;
}

}  // namespace

std::string escape(const std::string& part)
{
  std::string escaped;
  appendEscaped(escaped, part);
  return escaped;
}

std::string ServerKeys::escape(const std::string& part) { return dm::escape(part); }

std::string ServerKeys::unescape(const std::string& text)
{
  if (text.find("{TILDE}") == std::string::npos) return text;
  return std::replace(text, unescapes());
}

std::string ServerKeys::createKey(const std::string& a) { return escape(a); }

std::string ServerKeys::createKey(const std::string& a, const std::string& b)
{
  std::string key;
  key.reserve(a.size() + 1 + b.size());
  appendEscaped(key, a);
  key.push_back(cKeySplitChar);
  appendEscaped(key, b);
  return key;
}

std::string ServerKeys::createKey(const std::string& a, const std::string& b, const std::string& c)
{
  std::string key;
  key.reserve(a.size() + 1 + b.size() + 1 + c.size());
  appendEscaped(key, a);
  key.push_back(cKeySplitChar);
  appendEscaped(key, b);
  key.push_back(cKeySplitChar);
  appendEscaped(key, c);
  return key;
}

std::deque<std::string> ServerKeys::splitKey(const std::string& key)
{
  std::deque<std::string> parts;
  forEachRawPart(key, [&parts](std::string_view part) {
    parts.push_back(unescaped(part));
    return true;
  });
  return parts;
}

std::string ServerKeys::partFromKey(const std::string& key, std::uint32_t index)
{
  // Keys come from the store, so an index past the parts is no caller's
  // promise: it reads as the empty part.
  std::string found;
  std::uint32_t at = 0;
  forEachRawPart(key, [&](std::string_view part) {
    if (at++ != index) return true;
    found = unescaped(part);
    return false;
  });
  return found;
}

std::size_t ServerKeys::partsFromKey(const std::string& key, std::string* parts, std::size_t count)
{
  std::size_t found = 0;
  if (count == 0) return 0;
  forEachRawPart(key, [&](std::string_view part) {
    assignUnescaped(parts[found++], part);
    return found != count;
  });
  return found;
}

}  // namespace application::dm
