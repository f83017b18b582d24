#include "log/LogCleaner.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace hx {
namespace {

constexpr std::size_t npos = std::string::npos;

bool startsAt(const std::string& text, std::size_t pos, std::string_view what)
{
  return pos <= text.size() && text.compare(pos, what.size(), what) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skipBlanks(const std::string& text, std::size_t pos)
{
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  return pos;
}

// The marker as written and with its quotes in the other style, so that
// `foo='x'` is found like `foo="x"`.
std::vector<std::string> spellings(const std::string& marker)
{
  std::vector<std::string> all{marker};
  std::string other = marker;
  for (std::size_t at = other.find("&quot;"); at != npos; at = other.find("&quot;", at + 6)) other.replace(at, 6, "&apos;");
  for (char& c : other)
    if (c == '"') c = '\'';
  if (other != marker) all.push_back(other);
  return all;
}

// ---- value elements of the program's XML messages -------------------------

// Plain XML, or XML escaped inside another XML text.
struct Dialect {
  std::string_view lt;
  std::string_view gt;
  std::string_view quotes[2];
};
constexpr Dialect kPlain{"<", ">", {"\"", "'"}};
constexpr Dialect kEscaped{"&lt;", "&gt;", {"&quot;", "&apos;"}};

enum class Kind { String, StringArray, StringOrArray };

bool isOfKind(Kind kind, const std::string& type)
{
  const bool isString = type == "xs:string";
  const bool isArray = type == "sl:array[xs:string]";
  switch (kind) {
  case Kind::String:
    return isString;
  case Kind::StringArray:
    return isArray;
  case Kind::StringOrArray:
    return isString || isArray;
  }
  return false;
}

struct StartTag {
  std::string type;
  bool open = false;        // content and a closing tag follow
  bool cutOff = false;      // the text ends inside the tag
  std::size_t end = npos;   // after the tag
};

// Reads the start tag of a value element at `pos` (where lt + "Val" stands);
// nothing when it is not one.
std::optional<StartTag> readStartTag(const std::string& text, std::size_t pos, const Dialect& d)
{
  std::size_t i = pos + d.lt.size() + 3;
  if (i < text.size() && !isBlank(text[i]) && text[i] != '/' && !startsAt(text, i, d.gt)) return std::nullopt;
  StartTag tag;
  const auto cutOff = [&] {
    tag.cutOff = true;
    tag.end = text.size();
    return tag;
  };
  for (;;) {
    i = skipBlanks(text, i);
    if (i >= text.size()) return cutOff();
    if (text[i] == '/' && startsAt(text, i + 1, d.gt)) {
      tag.end = i + 1 + d.gt.size();
      return tag;
    }
    if (startsAt(text, i, d.gt)) {
      tag.open = true;
      tag.end = i + d.gt.size();
      return tag;
    }
    const std::size_t nameBegin = i;
    while (i < text.size() && !isBlank(text[i]) && text[i] != '=' && text[i] != '/' && !startsAt(text, i, d.gt) &&
           !startsAt(text, i, d.lt))
      ++i;
    if (i == nameBegin) return std::nullopt;
    const std::string name = text.substr(nameBegin, i - nameBegin);
    i = skipBlanks(text, i);
    if (i >= text.size()) return cutOff();
    if (text[i] != '=') return std::nullopt;
    i = skipBlanks(text, i + 1);
    if (i >= text.size()) return cutOff();
    const std::string_view* quote = nullptr;
    for (const std::string_view& q : d.quotes)
      if (startsAt(text, i, q)) quote = &q;
    if (!quote) return std::nullopt;
    const std::size_t valueBegin = i + quote->size();
    const std::size_t close = text.find(*quote, valueBegin);
    if (close == npos) return cutOff();  // an unclosed value runs to the end
    if (name == "type") tag.type = text.substr(valueBegin, close - valueBegin);
    i = close + quote->size();
  }
}

// The end of an open value element: after its matching closing tag, nested
// value elements counted; the end of the text when it is not closed.
std::size_t elementEnd(const std::string& text, std::size_t contentBegin, const Dialect& d)
{
  const std::string openTag = std::string(d.lt) + "Val";
  const std::string closeTag = std::string(d.lt) + "/Val";
  int depth = 1;
  std::size_t i = contentBegin;
  for (;;) {
    const std::size_t nextOpen = text.find(openTag, i);
    const std::size_t nextClose = text.find(closeTag, i);
    if (nextClose == npos) return text.size();
    if (nextOpen != npos && nextOpen < nextClose) {
      const auto inner = readStartTag(text, nextOpen, d);
      if (!inner) {
        i = nextOpen + 1;
      } else if (inner->cutOff) {
        return text.size();
      } else {
        if (inner->open) ++depth;
        i = inner->end;
      }
      continue;
    }
    const std::size_t j = skipBlanks(text, nextClose + closeTag.size());
    if (j >= text.size()) return text.size();
    if (!startsAt(text, j, d.gt)) {
      i = nextClose + 1;
      continue;
    }
    i = j + d.gt.size();
    if (--depth == 0) return i;
  }
}

struct Range {
  std::size_t begin;
  std::size_t end;
};

// The n-th value element of the kind at or after `from`. A tag cut off by
// the end of the text before its type counts as one: it may hold the value.
std::optional<Range> findNthElement(const std::string& text, std::size_t from, int n, Kind kind, const Dialect& d)
{
  if (n < 1) return std::nullopt;
  const std::string openTag = std::string(d.lt) + "Val";
  int count = 0;
  for (std::size_t i = text.find(openTag, from); i != npos; i = text.find(openTag, i)) {
    const auto tag = readStartTag(text, i, d);
    if (!tag) {
      ++i;
      continue;
    }
    if (isOfKind(kind, tag->type) || (tag->cutOff && tag->type.empty())) {
      if (++count == n) return Range{i, tag->open ? elementEnd(text, tag->end, d) : tag->end};
    }
    i = tag->end;
  }
  return std::nullopt;
}

// ---- how an entry after a marker is found ----------------------------------

struct Entry {
  // A value element of a kind ...
  bool isElement = false;
  Kind kind = Kind::String;
  const Dialect* dialect = &kPlain;
  // ... or literal start and end texts.
  std::string start;
  std::string end;
};

Entry entryFor(const std::string& start, const std::string& end)
{
  if (start == cStringValueStartMarker) return Entry{true, Kind::String, &kPlain, {}, {}};
  if (start == cArrayValueStartMarker) return Entry{true, Kind::StringArray, &kPlain, {}, {}};
  if (start == cArrayValueStartMarkerQuoted) return Entry{true, Kind::StringArray, &kEscaped, {}, {}};
  return Entry{false, Kind::String, &kPlain, start, end};
}

std::optional<Range> findNth(const std::string& text, std::size_t from, const Entry& entry, int n)
{
  if (entry.isElement) return findNthElement(text, from, n, entry.kind, *entry.dialect);
  if (n < 1 || entry.start.empty()) return std::nullopt;
  std::size_t s = text.find(entry.start, from);
  for (int k = 1; k < n && s != npos; ++k) s = text.find(entry.start, s + 1);
  if (s == npos) return std::nullopt;
  const std::size_t e = entry.end.empty() ? npos : text.find(entry.end, s);
  return Range{s, e == npos ? text.size() : e + entry.end.size()};
}

std::string removeNth(std::string text, std::size_t from, const Entry& entry, int n)
{
  if (const auto range = findNth(text, from, entry, n)) text.replace(range->begin, range->end - range->begin, cReplacement);
  return text;
}

std::string removeAfterMarkers(std::string text, const std::string& marker, const Entry& entry, int n)
{
  for (const std::string& spelling : spellings(marker)) {
    if (spelling.empty()) continue;
    for (std::size_t m = text.find(spelling); m != npos; m = text.find(spelling, m + 1))
      text = removeNth(std::move(text), m, entry, n);
  }
  return text;
}

std::string removeValues(std::string text, const std::string& marker, Kind kind, const Dialect& d, int n)
{
  return removeAfterMarkers(std::move(text), marker, Entry{true, kind, &d, {}, {}}, n);
}

// ---- unquoted values ----------------------------------------------------------

const char* const kQuotes[] = {"\"", "'", "&quot;", "&apos;"};

const char* quoteAt(const std::string& text, std::size_t pos)
{
  for (const char* q : kQuotes)
    if (startsAt(text, pos, q)) return q;
  return nullptr;
}

// Where the value that begins at `pos` ends: after its closing quote when it
// is quoted, else at the next blank or quote; the end of the text when that
// does not come.
std::size_t valueEnd(const std::string& text, std::size_t pos)
{
  if (const char* q = quoteAt(text, pos)) {
    const std::size_t close = text.find(q, pos + std::strlen(q));
    return close == npos ? text.size() : close + std::strlen(q);
  }
  while (pos < text.size() && !isBlank(text[pos]) && !quoteAt(text, pos)) ++pos;
  return pos;
}

// The value after each marker up to the end of its line.
std::string removeRestOfLine(std::string text, const std::string& marker)
{
  for (std::size_t m = text.find(marker); m != npos; m = text.find(marker, m + 1)) {
    const std::size_t begin = m + marker.size();
    if (begin >= text.size() || startsAt(text, begin, cReplacement)) continue;
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == npos) end = text.size();
    if (end > begin) text.replace(begin, end - begin, cReplacement);
  }
  return text;
}

// The password option of a command line, quoted in either way or not.
std::string removeCommandLineValue(std::string text, const std::string& marker)
{
  text = removeProxyPasswordInQuotes(std::move(text), marker, "\"");
  text = removeProxyPasswordInQuotes(std::move(text), marker, "&quot;");
  return fuzzyRemoveProxyPasswordWithoutQuotes(std::move(text), marker);
}

// ---- JSON -----------------------------------------------------------------

// After the string that opens at `pos`; npos when it is not closed.
std::size_t afterJsonString(const std::string& text, std::size_t pos)
{
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  return npos;
}

// After the array or object that opens at `pos`; npos when it is not closed.
std::size_t afterJsonContainer(const std::string& text, std::size_t pos)
{
  int depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = afterJsonString(text, i);
      if (i == npos) return npos;
      --i;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) return i + 1;
    }
  }
  return npos;
}

std::size_t afterJsonValue(const std::string& text, std::size_t pos)
{
  if (pos >= text.size()) return npos;
  if (text[pos] == '"') return afterJsonString(text, pos);
  if (text[pos] == '[' || text[pos] == '{') return afterJsonContainer(text, pos);
  while (pos < text.size() && !isBlank(text[pos]) && !std::strchr(",]}", text[pos])) ++pos;
  return pos;
}

// In a text that calls the JSON login, every "params" value keeps its first
// element (the user name) and loses all others; a parameter object or text
// is replaced as a whole.
std::string removeJsonLoginParams(std::string text)
{
  if (text.find(cPortalLoginAuthJSONMethod) == npos) return text;
  const std::string key = "\"params\"";
  const std::string blanked = std::string("\"") + cReplacement + "\"";
  for (std::size_t k = text.find(key); k != npos; k = text.find(key, k + 1)) {
    std::size_t i = skipBlanks(text, k + key.size());
    if (i >= text.size() || text[i] != ':') continue;
    i = skipBlanks(text, i + 1);
    if (i >= text.size()) continue;
    if (text[i] == '[') {
      const std::size_t first = skipBlanks(text, i + 1);
      const std::size_t afterFirst = afterJsonValue(text, first);
      if (afterFirst == npos || first >= text.size() || text[first] == ']') continue;
      const std::size_t close = afterJsonContainer(text, i);
      const std::size_t restEnd = close == npos ? text.size() : close - 1;
      if (skipBlanks(text, afterFirst) >= restEnd) continue;  // the user name alone
      text.replace(afterFirst, restEnd - afterFirst, "," + blanked);
    } else if (text[i] == '{' || text[i] == '"') {
      const std::size_t end = afterJsonValue(text, i);
      text.replace(i, (end == npos ? text.size() : end) - i, blanked);
    }
  }
  return text;
}

}  // namespace

// ---- the building blocks --------------------------------------------------

std::string removePasswordsFromRpcXml(std::string text, std::string marker, std::string start, std::string end, int n)
{
  return removeAfterMarkers(std::move(text), marker, entryFor(start, end), n);
}

std::size_t findNthValueEntry(std::string text, std::size_t from, std::string start, int n)
{
  const auto range = findNth(text, from, entryFor(start, std::string()), n);
  return range ? range->begin : npos;
}

std::string removeNthValueEntry(std::string text, std::size_t from, std::string start, std::string end, int n)
{
  return removeNth(std::move(text), from, entryFor(start, end), n);
}

std::string removeProxyPasswordInQuotes(std::string text, std::string marker, std::string quote)
{
  if (marker.empty() || quote.empty()) return text;
  for (std::size_t m = text.find(marker); m != npos; m = text.find(marker, m + 1)) {
    const std::size_t q = text.find(quote, m);
    if (q == npos) break;
    const std::size_t r = text.find(quote, q + quote.size());
    if (r == npos || q - m >= marker.size() + 4) continue;
    text.replace(q, r + quote.size() - q, cReplacement);
  }
  return text;
}

std::string fuzzyRemoveProxyPasswordWithoutQuotes(std::string text, std::string marker)
{
  if (marker.empty()) return text;
  for (std::size_t m = text.find(marker); m != npos; m = text.find(marker, m + 1)) {
    std::size_t begin = m + marker.size();
    while (begin < text.size() && std::strchr(" \t=:,;()|+", text[begin])) ++begin;
    if (begin >= text.size() || startsAt(text, begin, cReplacement)) continue;
    const std::size_t end = valueEnd(text, begin);
    if (end > begin) text.replace(begin, end - begin, cReplacement);
  }
  return text;
}

std::string cleanWholeCommand(std::string text, std::string marker, std::string replacement)
{
  const std::size_t m = marker.empty() ? npos : text.find(marker);
  if (m == npos) return text;
  // The character after the marker stays only when it separates: it must not
  // be the first character of what is removed.
  std::size_t keep = m + marker.size();
  if (keep < text.size() && isBlank(text[keep])) ++keep;
  text.erase(keep);
  return text + replacement;
}

// ---- the scrubbers ----------------------------------------------------------

std::string cleanSerializableProxyLogin(std::string text)
{
  return removeValues(std::move(text), cSerializableProxyLoginMarker, Kind::String, kPlain, 3);
}

std::string cleanCommandLine(std::string text)
{
  for (const char* marker :
       {cProxyPasswordCommandLineMarker, cAccessPasswordCommandLineMarker, cSettingsDialogPasswordCommandLineMarker})
    text = removeCommandLineValue(std::move(text), marker);
  return text;
}

std::string cleanCapabilitiesServerXmlConfig(std::string text)
{
  // Quoted as the listing writes it, or bare.
  text = removeProxyPasswordInQuotes(std::move(text), cProxyPasswordInListMarker, "'");
  return fuzzyRemoveProxyPasswordWithoutQuotes(std::move(text), cProxyPasswordInListMarker);
}

std::string cleanProxyXmlConfig(std::string text)
{
  // The value that follows the key, whether a text or an array of texts.
  return removeValues(std::move(text), cProxyPasswordInXmlConfigMarker, Kind::StringOrArray, kPlain, 1);
}

std::string cleanWebApiXmlObtainRootRights(std::string text)
{
  return removeValues(std::move(text), cObtainRootRightsInXmlMarkerQuoted, Kind::StringArray, kEscaped, 1);
}

std::string cleanWebApiParsingObtainRootRights(std::string text)
{
  return removeRestOfLine(std::move(text), cObtainRootRightsInParseLogMarker);
}

std::string cleanObtainRootRightsRequest(std::string text)
{
  return removeValues(std::move(text), cObtainRootRightsMarker, Kind::String, kPlain, 3);
}

std::string cleanGetCredentialPropertiesRequest(std::string text)
{
  return removeValues(std::move(text), cGetCredentialPropertiesRequestMarker, Kind::String, kPlain, 2);
}

std::string cleanOrderToJoinSessionRequest(std::string text)
{
  return removeValues(std::move(text), cOrderToJoinSessionRequestMarker, Kind::String, kPlain, 2);
}

std::string cleanChangeProxyLoginRequest(std::string text)
{
  return removeValues(std::move(text), cChangeProxyLoginRequestMarker, Kind::String, kPlain, 3);
}

std::string cleanWebApiXmlInstallRemoteHost(std::string text)
{
  return removeValues(std::move(text), cInstallRemoteHostInXmlMarkerQuoted, Kind::StringArray, kEscaped, 1);
}

std::string cleanWebApiParsingInstallRemoteHost(std::string text)
{
  return cleanWholeCommand(std::move(text), cInstallRemoteHostInParseLogMarker, cReplacement);
}

std::string cleanRefreshPortalLoginRequest(std::string text)
{
  return removeValues(std::move(text), cRefreshPortalLoginRequestMarker, Kind::String, kPlain, 2);
}

std::string cleanLoginPasswordFromAuthXML(std::string text)
{
  return removePasswordsFromRpcXml(std::move(text), cPortalLoginAuthMarker, cPortalLoginAuthStartPWMarker,
                                   cPortalLoginAuthEndPWMarker, 1);
}

std::string cleanJSONLogin(std::string text) { return removeJsonLoginParams(std::move(text)); }

std::string LogCleaner::cleanLogLine(const std::string& text)
{
  std::string clean = cleanSerializableProxyLogin(text);
  clean = cleanCommandLine(std::move(clean));
  clean = cleanCapabilitiesServerXmlConfig(std::move(clean));
  clean = cleanProxyXmlConfig(std::move(clean));
  clean = cleanWebApiXmlObtainRootRights(std::move(clean));
  clean = cleanWebApiParsingObtainRootRights(std::move(clean));
  clean = cleanObtainRootRightsRequest(std::move(clean));
  clean = cleanGetCredentialPropertiesRequest(std::move(clean));
  clean = cleanOrderToJoinSessionRequest(std::move(clean));
  clean = cleanChangeProxyLoginRequest(std::move(clean));
  clean = cleanWebApiXmlInstallRemoteHost(std::move(clean));
  clean = cleanWebApiParsingInstallRemoteHost(std::move(clean));
  clean = cleanRefreshPortalLoginRequest(std::move(clean));
  clean = cleanLoginPasswordFromAuthXML(std::move(clean));
  return cleanJSONLogin(std::move(clean));
}

}  // namespace hx
