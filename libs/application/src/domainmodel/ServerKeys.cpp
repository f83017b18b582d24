#include "domainmodel/ServerKeys.h"

#include "StringUtils.h"

#include <map>

namespace application::dm {
namespace {

const std::string kTilde = "~";
const std::string kEscapedTilde = "{TILDE}";
const std::string kTrimmed = " \r\n\t";

std::deque<std::string> rawParts(const std::string& key)
{
  std::deque<std::string> parts;
  std::str_split(parts, key, kTilde, kTrimmed);
  return parts;
}

}  // namespace

std::string escape(const std::string& part) { return std::replace(part, {{kTilde, kEscapedTilde}}); }

std::string ServerKeys::escape(const std::string& part) { return dm::escape(part); }

std::string ServerKeys::unescape(const std::string& text) { return std::replace(text, {{kEscapedTilde, kTilde}}); }

std::string ServerKeys::createKey(const std::string& a) { return escape(a); }

std::string ServerKeys::createKey(const std::string& a, const std::string& b)
{
  return escape(a) + cKeySplitChar + escape(b);
}

std::string ServerKeys::createKey(const std::string& a, const std::string& b, const std::string& c)
{
  return createKey(a, b) + cKeySplitChar + escape(c);
}

std::deque<std::string> ServerKeys::splitKey(const std::string& key)
{
  std::deque<std::string> parts = rawParts(key);
  for (std::string& part : parts) part = unescape(part);
  return parts;
}

std::string ServerKeys::partFromKey(const std::string& key, std::uint32_t index)
{
  const std::deque<std::string> parts = rawParts(key);
  // Keys come from the store, so an index past the parts is no caller's
  // promise: it reads as the empty part.
  return index < parts.size() ? unescape(parts[index]) : std::string();
}

}  // namespace application::dm
