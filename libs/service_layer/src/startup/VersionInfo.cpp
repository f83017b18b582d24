#include "startup/VersionInfo.h"

#include "StringUtils.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string_view>

namespace tirem {
namespace {

constexpr std::int32_t kUnset = -1;
constexpr std::int32_t kUpperFill = std::numeric_limits<std::int32_t>::max();

bool isDigit(char c)
{
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

VersionInfo::VersionInfo()
{
  reset();
}

VersionInfo::VersionInfo(const char* text)
{
  // Read in place: the users' records compare their stored versions with
  // the literal versions of their fields at every read.
  readParts(text ? std::string_view(text) : std::string_view());
  fillUnset(0);
}

void VersionInfo::readVersion(const std::string& text) { readParts(text); }

void VersionInfo::readParts(std::string_view text)
{
  reset();
  // Blanks trimmed at both ends, in place.
  const std::size_t last = text.find_last_not_of(' ');
  const std::string_view trimmed =
      last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1).substr(text.find_first_not_of(' '));
  if (trimmed == "*") {
    for (std::int32_t& part : mParts) part = 0;
    return;
  }
  std::size_t at = 0;
  for (int index = 0; index < 4; ++index) {
    if (index > 0) {
      if (at >= trimmed.size() || trimmed[at] != '.') return;
      ++at;
    }
    while (at < trimmed.size() && isSpace(trimmed[at])) ++at;
    if (at >= trimmed.size() || !isDigit(trimmed[at])) return;
    // Unsigned arithmetic wraps, which keeps the number's low 32 bits.
    std::uint32_t value = 0;
    while (at < trimmed.size() && isDigit(trimmed[at]))
      value = value * 10u + static_cast<std::uint32_t>(trimmed[at++] - '0');
    mParts[index] = static_cast<std::int32_t>(value);
  }
}

void VersionInfo::initMin(const std::string& text)
{
  readParts(text);
  fillUnset(0);
}

void VersionInfo::initMax(const std::string& text)
{
  readVersion(text);
  fillUnset(kUpperFill);
}

VersionInfo VersionInfo::createMinVersion(const std::string& text)
{
  VersionInfo version;
  version.initMin(text);
  return version;
}

VersionInfo VersionInfo::createMaxVersion(const std::string& text)
{
  VersionInfo version;
  version.initMax(text);
  return version;
}

void VersionInfo::set(unsigned index, unsigned value)
{
  if (index < 4) mParts[index] = static_cast<std::int32_t>(value);
}

void VersionInfo::reset()
{
  for (std::int32_t& part : mParts) part = kUnset;
}

void VersionInfo::copy(std::vector<int>* parts) const
{
  if (!parts) return;
  parts->assign(std::begin(mParts), std::end(mParts));
}

std::string VersionInfo::asString() const
{
  if (isAny()) return "*";
  return asString(mParts[0], mParts[1], mParts[2], mParts[3]);
}

std::string VersionInfo::asString(int major, int minor, int build, int revision)
{
  char text[64];
  std::snprintf(text, sizeof text, "%i.%i.%i.%i", major, minor, build, revision);
  return text;
}

bool VersionInfo::isAny() const
{
  for (std::int32_t part : mParts)
    if (part != 0) return false;
  return true;
}

bool VersionInfo::isValid() const
{
  for (std::int32_t part : mParts)
    if (part < 0) return false;
  return true;
}

bool VersionInfo::isPrecise() const
{
  if (!isValid()) return false;
  for (std::int32_t part : mParts)
    if (part > 0) return true;
  return false;
}

bool VersionInfo::less(const VersionInfo& other) const
{
  for (int index = 0; index < 4; ++index)
    if (mParts[index] != other.mParts[index]) return mParts[index] < other.mParts[index];
  return false;
}

void VersionInfo::fillUnset(std::int32_t value)
{
  // The major part is never filled: a text without numbers stays invalid.
  for (int index = 1; index < 4; ++index)
    if (mParts[index] == kUnset) mParts[index] = value;
}

std::ostream& operator<<(std::ostream& os, const VersionInfo& version)
{
  return os << version.asString();
}

}  // namespace tirem
