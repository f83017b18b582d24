#include "domainmodel/log/TextTokens.h"

#include <QString>

#include <cstddef>
#include <map>

namespace application::dm {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A marker at `at`: its length and number; length 0 when there is none.
struct Marker {
  std::size_t length = 0;
  int number = 0;
};

Marker markerAt(const std::string& text, std::size_t at)
{
  Marker marker;
  if (text[at] != '%') return marker;
  std::size_t digits = at + 1;
  if (digits < text.size() && text[digits] == 'L') ++digits;
  if (digits >= text.size() || !isDigit(text[digits])) return marker;
  marker.number = text[digits] - '0';
  std::size_t end = digits + 1;
  if (end < text.size() && isDigit(text[end])) {
    marker.number = marker.number * 10 + (text[end] - '0');
    ++end;
  }
  marker.length = end - at;
  return marker;
}

}  // namespace

std::string mergeTextWithTokens(const std::string& text, const std::vector<std::string>& tokens)
{
  // First pass: the marker numbers present, lowest first, each with the
  // token it takes.
  std::map<int, const std::string*> filling;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const Marker marker = markerAt(text, at);
    if (marker.length == 0) continue;
    filling.emplace(marker.number, nullptr);
    at += marker.length - 1;
  }
  std::size_t next = 0;
  for (auto& [number, token] : filling) {
    if (next == tokens.size()) break;
    token = &tokens[next++];
  }
  if (next == 0) return text;

  // Second pass over the original text only.
  std::string merged;
  merged.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Marker marker = markerAt(text, at);
    if (marker.length == 0) {
      merged.push_back(text[at++]);
      continue;
    }
    const std::string* token = filling[marker.number];
    if (token != nullptr)
      merged += *token;
    else
      merged.append(text, at, marker.length);
    at += marker.length;
  }
  return merged;
}

std::string mergeTextWithTokens(const QString& text, const std::vector<std::string>& tokens)
{
  return mergeTextWithTokens(text.toUtf8().toStdString(), tokens);
}

}  // namespace application::dm
