#include "log/LogCleaner.h"

#include <algorithm>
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

// ---- cuts: what is to be replaced, found on the text as given -------------

// Every scrubber finds its cuts on the original text, and all cuts are made
// at once, so that no scrubber works on text another one has changed: a
// secret that itself holds a marker cannot hide a value from its own scrubber.
struct Cut {
  std::size_t begin;
  std::size_t end;
  std::string replacement = cReplacement;
};
using Cuts = std::vector<Cut>;

// Overlapping cuts become one, replaced by cReplacement; an empty cut
// inserts its replacement.
std::string applyCuts(const std::string& text, Cuts cuts)
{
  if (cuts.empty()) return text;
  std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
  Cuts merged;
  for (Cut& cut : cuts) {
    if (!merged.empty() && cut.begin < merged.back().end) {
      if (cut.end > merged.back().end) merged.back().end = cut.end;
      merged.back().replacement = cReplacement;
    } else if (!merged.empty() && cut.begin == cut.end && cut.begin == merged.back().end && merged.back().begin < cut.begin) {
      continue;  // an insertion right where a cut ends adds nothing
    } else {
      merged.push_back(std::move(cut));
    }
  }
  std::string result;
  std::size_t at = 0;
  for (const Cut& cut : merged) {
    result.append(text, at, cut.begin - at);
    result += cut.replacement;
    at = cut.end;
  }
  result.append(text, at, npos);
  return result;
}

// ---- how an entry after a marker is found -----------------------------------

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

void cutNth(const std::string& text, std::size_t from, const Entry& entry, int n, Cuts& cuts)
{
  if (const auto range = findNth(text, from, entry, n)) cuts.push_back(Cut{range->begin, range->end});
}

void cutAfterMarkers(const std::string& text, const std::string& marker, const Entry& entry, int n, Cuts& cuts)
{
  for (const std::string& spelling : spellings(marker)) {
    if (spelling.empty()) continue;
    for (std::size_t m = text.find(spelling); m != npos; m = text.find(spelling, m + 1)) cutNth(text, m, entry, n, cuts);
  }
}

void cutValues(const std::string& text, const std::string& marker, Kind kind, const Dialect& d, int n, Cuts& cuts)
{
  cutAfterMarkers(text, marker, Entry{true, kind, &d, {}, {}}, n, cuts);
}

// ---- values in command lines and listings -------------------------------------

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

// The value enclosed in `quote` right after the marker at m (at most three
// characters between them).
std::optional<Range> quotedValueAfter(const std::string& text, std::size_t m, const std::string& marker,
                                      const std::string& quote)
{
  const std::size_t q = text.find(quote, m);
  if (q == npos || q - m >= marker.size() + 4) return std::nullopt;
  const std::size_t r = text.find(quote, q + quote.size());
  if (r == npos) return std::nullopt;
  return Range{q, r + quote.size()};
}

// The value after the marker at m and the separators after it.
std::optional<Range> plainValueAfter(const std::string& text, std::size_t m, const std::string& marker)
{
  std::size_t begin = m + marker.size();
  while (begin < text.size() && std::strchr(" \t=:,;()|+", text[begin])) ++begin;
  if (begin >= text.size() || startsAt(text, begin, cReplacement)) return std::nullopt;
  const std::size_t end = valueEnd(text, begin);
  if (end == begin) return std::nullopt;
  return Range{begin, end};
}

void cutQuoted(const std::string& text, const std::string& marker, const std::string& quote, Cuts& cuts)
{
  if (marker.empty() || quote.empty()) return;
  for (std::size_t m = text.find(marker); m != npos; m = text.find(marker, m + 1))
    if (const auto range = quotedValueAfter(text, m, marker, quote)) cuts.push_back(Cut{range->begin, range->end});
}

void cutPlain(const std::string& text, const std::string& marker, Cuts& cuts)
{
  if (marker.empty()) return;
  for (std::size_t m = text.find(marker); m != npos; m = text.find(marker, m + 1))
    if (const auto range = plainValueAfter(text, m, marker)) cuts.push_back(Cut{range->begin, range->end});
}

// The value after each marker up to the end of its line.
void cutRestOfLine(const std::string& text, const std::string& marker, Cuts& cuts)
{
  for (std::size_t m = text.find(marker); m != npos; m = text.find(marker, m + 1)) {
    const std::size_t begin = m + marker.size();
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == npos) end = text.size();
    if (end > begin) cuts.push_back(Cut{begin, end});
  }
}

void cutWholeCommand(const std::string& text, const std::string& marker, const std::string& replacement, Cuts& cuts)
{
  const std::size_t m = marker.empty() ? npos : text.find(marker);
  if (m == npos) return;
  // The character after the marker stays only when it separates: it must not
  // be the first character of what is removed.
  std::size_t keep = m + marker.size();
  if (keep < text.size() && isBlank(text[keep])) ++keep;
  cuts.push_back(Cut{keep, text.size(), replacement});
}

// On a command line a word of two or more characters that begins with "-"
// is the next option, never a value: the parser starts a new option there.
// It counts only as a word of its own, after a blank; what follows "=" right
// at the marker is cut whatever it is.
bool isNextOption(const std::string& text, std::size_t markerEnd, const Range& value)
{
  if (value.end - value.begin < 2 || text[value.begin] != '-') return false;
  for (std::size_t i = markerEnd; i < value.begin; ++i)
    if (isBlank(text[i])) return true;
  return false;
}

enum class Words { Any, OptionsEndValues };

// The value after each marker: in one of the quotes when it opens right
// after the marker, else the plain value.
void cutValueAfter(const std::string& text, const std::string& marker, std::initializer_list<const char*> quotes,
                   Words words, Cuts& cuts)
{
  for (std::size_t m = text.find(marker); m != npos; m = text.find(marker, m + 1)) {
    std::optional<Range> range;
    for (const char* quote : quotes)
      if (!range) range = quotedValueAfter(text, m, marker, quote);
    if (!range) {
      range = plainValueAfter(text, m, marker);
      // A password option without a value: the option after it stays.
      if (range && words == Words::OptionsEndValues && isNextOption(text, m + marker.size(), *range)) range.reset();
    }
    if (range) cuts.push_back(Cut{range->begin, range->end});
  }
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

bool callsJsonLogin(const std::string& text) { return text.find(cPortalLoginAuthJSONMethod) != npos; }

// In a text that calls the JSON login, every "params" value keeps its first
// element (the user name) and loses all others; a parameter object or text
// is replaced as a whole.
void cutJsonLoginParams(const std::string& text, Cuts& cuts)
{
  if (!callsJsonLogin(text)) return;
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
      cuts.push_back(Cut{afterFirst, restEnd, "," + blanked});
    } else if (text[i] == '{' || text[i] == '"') {
      const std::size_t end = afterJsonValue(text, i);
      cuts.push_back(Cut{i, end == npos ? text.size() : end, blanked});
    }
  }
}

// The value after every key/value store key cKeyValuePasswordKey in JSON
// text: after the quoted key, blanks, ":" or "," (an object member or a
// pair in an array), blanks and a JSON text, which is cut; also one level
// deeper, inside a JSON text that is itself a quoted string (\"key\").
void cutKeyValuePassword(const std::string& text, Cuts& cuts)
{
  const std::string plainKey = std::string("\"") + cKeyValuePasswordKey + "\"";
  const std::string escapedKey = std::string("\\\"") + cKeyValuePasswordKey + "\\\"";
  const auto valueStart = [&text](std::size_t i) -> std::size_t {
    i = skipBlanks(text, i);
    if (i >= text.size() || (text[i] != ':' && text[i] != ',')) return npos;
    return skipBlanks(text, i + 1);
  };
  for (std::size_t k = text.find(plainKey); k != npos; k = text.find(plainKey, k + 1)) {
    const std::size_t i = valueStart(k + plainKey.size());
    if (i >= text.size() || text[i] != '"') continue;
    const std::size_t end = afterJsonValue(text, i);
    cuts.push_back(Cut{i, end == npos ? text.size() : end, std::string("\"") + cReplacement + "\""});
  }
  for (std::size_t k = text.find(escapedKey); k != npos; k = text.find(escapedKey, k + 1)) {
    const std::size_t i = valueStart(k + escapedKey.size());
    if (i + 1 >= text.size() || text[i] != '\\' || text[i + 1] != '"') continue;
    // One level of escaping undone as the scan goes: an outer backslash
    // pair is an inner backslash, an outer backslash and quote an inner
    // quote; the inner string ends at its first inner quote that no inner
    // backslash escapes.
    std::size_t j = i + 2;
    bool escaped = false;
    while (j < text.size()) {
      char c = text[j];
      if (c == '\\' && j + 1 < text.size() && (text[j + 1] == '\\' || text[j + 1] == '"')) {
        c = text[j + 1];
        j += 2;
      } else {
        ++j;
      }
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        break;
      }
    }
    cuts.push_back(Cut{i, std::min(j, text.size()), std::string("\\\"") + cReplacement + "\\\""});
  }
}

// ---- the scrubbers, as finders of cuts -----------------------------------------

using Finder = void (*)(const std::string&, Cuts&);

const Finder kScrubbers[] = {
    // 1: the third string of a serialised proxy login
    [](const std::string& t, Cuts& c) { cutValues(t, cSerializableProxyLoginMarker, Kind::String, kPlain, 3, c); },
    // 2: the password options of a command line
    [](const std::string& t, Cuts& c) {
      for (const char* marker :
           {cProxyPasswordCommandLineMarker, cAccessPasswordCommandLineMarker, cSettingsDialogPasswordCommandLineMarker})
        cutValueAfter(t, marker, {"\"", "&quot;"}, Words::OptionsEndValues, c);
    },
    // 3: the proxy password of a listed configuration, quoted as the listing
    // writes it, or bare
    [](const std::string& t, Cuts& c) { cutValueAfter(t, cProxyPasswordInListMarker, {"'"}, Words::Any, c); },
    // 4: the value that follows the proxy password key, a text or an array
    [](const std::string& t, Cuts& c) {
      cutValues(t, cProxyPasswordInXmlConfigMarker, Kind::StringOrArray, kPlain, 1, c);
    },
    // 5: the arguments of an escaped request for root rights
    [](const std::string& t, Cuts& c) {
      cutValues(t, cObtainRootRightsInXmlMarkerQuoted, Kind::StringArray, kEscaped, 1, c);
    },
    // 6: the arguments of a parsed request for root rights
    [](const std::string& t, Cuts& c) { cutRestOfLine(t, cObtainRootRightsInParseLogMarker, c); },
    // 7 to 10: arguments of remote calls
    [](const std::string& t, Cuts& c) { cutValues(t, cObtainRootRightsMarker, Kind::String, kPlain, 3, c); },
    [](const std::string& t, Cuts& c) {
      cutValues(t, cGetCredentialPropertiesRequestMarker, Kind::String, kPlain, 2, c);
    },
    [](const std::string& t, Cuts& c) { cutValues(t, cOrderToJoinSessionRequestMarker, Kind::String, kPlain, 2, c); },
    [](const std::string& t, Cuts& c) { cutValues(t, cChangeProxyLoginRequestMarker, Kind::String, kPlain, 3, c); },
    // 11: the arguments of an escaped remote-host installation request
    [](const std::string& t, Cuts& c) {
      cutValues(t, cInstallRemoteHostInXmlMarkerQuoted, Kind::StringArray, kEscaped, 1, c);
    },
    // 12: everything after a parsed remote-host installation command
    [](const std::string& t, Cuts& c) { cutWholeCommand(t, cInstallRemoteHostInParseLogMarker, cReplacement, c); },
    // 13
    [](const std::string& t, Cuts& c) { cutValues(t, cRefreshPortalLoginRequestMarker, Kind::String, kPlain, 2, c); },
    // 14: the password element of a login request
    [](const std::string& t, Cuts& c) {
      cutAfterMarkers(t, cPortalLoginAuthMarker, entryFor(cPortalLoginAuthStartPWMarker, cPortalLoginAuthEndPWMarker), 1,
                      c);
    },
    // 15: the password parameters of a JSON login call
    [](const std::string& t, Cuts& c) { cutJsonLoginParams(t, c); },
    // 16: the session password kept in an inquiry's key/value entries
    [](const std::string& t, Cuts& c) { cutKeyValuePassword(t, c); },
};

std::string scrubWith(std::size_t index, const std::string& text)
{
  Cuts cuts;
  kScrubbers[index](text, cuts);
  return applyCuts(text, std::move(cuts));
}

}  // namespace

// ---- the building blocks --------------------------------------------------

std::string removePasswordsFromRpcXml(std::string text, std::string marker, std::string start, std::string end, int n)
{
  Cuts cuts;
  cutAfterMarkers(text, marker, entryFor(start, end), n, cuts);
  return applyCuts(text, std::move(cuts));
}

std::size_t findNthValueEntry(std::string text, std::size_t from, std::string start, int n)
{
  const auto range = findNth(text, from, entryFor(start, std::string()), n);
  return range ? range->begin : npos;
}

std::string removeNthValueEntry(std::string text, std::size_t from, std::string start, std::string end, int n)
{
  Cuts cuts;
  cutNth(text, from, entryFor(start, end), n, cuts);
  return applyCuts(text, std::move(cuts));
}

std::string removeProxyPasswordInQuotes(std::string text, std::string marker, std::string quote)
{
  Cuts cuts;
  cutQuoted(text, marker, quote, cuts);
  return applyCuts(text, std::move(cuts));
}

std::string fuzzyRemoveProxyPasswordWithoutQuotes(std::string text, std::string marker)
{
  Cuts cuts;
  cutPlain(text, marker, cuts);
  return applyCuts(text, std::move(cuts));
}

std::string cleanWholeCommand(std::string text, std::string marker, std::string replacement)
{
  Cuts cuts;
  cutWholeCommand(text, marker, replacement, cuts);
  return applyCuts(text, std::move(cuts));
}

// ---- the scrubbers ----------------------------------------------------------

std::string cleanSerializableProxyLogin(std::string text) { return scrubWith(0, text); }
std::string cleanCommandLine(std::string text) { return scrubWith(1, text); }
std::string cleanCapabilitiesServerXmlConfig(std::string text) { return scrubWith(2, text); }
std::string cleanProxyXmlConfig(std::string text) { return scrubWith(3, text); }
std::string cleanWebApiXmlObtainRootRights(std::string text) { return scrubWith(4, text); }
std::string cleanWebApiParsingObtainRootRights(std::string text) { return scrubWith(5, text); }
std::string cleanObtainRootRightsRequest(std::string text) { return scrubWith(6, text); }
std::string cleanGetCredentialPropertiesRequest(std::string text) { return scrubWith(7, text); }
std::string cleanOrderToJoinSessionRequest(std::string text) { return scrubWith(8, text); }
std::string cleanChangeProxyLoginRequest(std::string text) { return scrubWith(9, text); }
std::string cleanWebApiXmlInstallRemoteHost(std::string text) { return scrubWith(10, text); }
std::string cleanWebApiParsingInstallRemoteHost(std::string text) { return scrubWith(11, text); }
std::string cleanRefreshPortalLoginRequest(std::string text) { return scrubWith(12, text); }
std::string cleanLoginPasswordFromAuthXML(std::string text) { return scrubWith(13, text); }
std::string cleanJSONLogin(std::string text) { return scrubWith(14, text); }
std::string cleanKeyValuePassword(std::string text) { return scrubWith(15, text); }

std::string LogCleaner::cleanLogLine(const std::string& text)
{
  Cuts cuts;
  for (const Finder scrubber : kScrubbers) scrubber(text, cuts);
  return applyCuts(text, std::move(cuts));
}

}  // namespace hx
