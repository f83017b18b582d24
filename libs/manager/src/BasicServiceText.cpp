#include "BasicServiceText.h"

#include <openssl/evp.h>

#include <cstddef>
#include <string_view>

namespace hx::basic_service {
namespace {

// One pass with backtracking to the most recent "*" only.
bool matchWildcard(const char* text, const char* pattern)
{
  while (*text && *pattern != '*') {
    if (*pattern != *text && *pattern != '?')
      return false;
    ++pattern;
    ++text;
  }
  const char* afterStar = nullptr;
  const char* retryText = nullptr;
  while (*text) {
    if (*pattern == '*') {
      if (!*++pattern)
        return true;
      afterStar = pattern;
      retryText = text + 1;
    } else if (*pattern == *text || *pattern == '?') {
      ++pattern;
      ++text;
    } else {
      // Only reached after a "*": the first loop returned on any earlier mismatch.
      pattern = afterStar;
      text = retryText++;
    }
  }
  while (*pattern == '*')
    ++pattern;
  return !*pattern;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string normalised(const std::string& text)
{
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isWhiteSpace(text[begin]))
    ++begin;
  while (end > begin && isWhiteSpace(text[end - 1]))
    --end;
  std::string result = text.substr(begin, end - begin);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return result;
}

}  // namespace

bool EqualsWildcard(const std::string& text, const std::string& pattern)
{
  return matchWildcard(text.c_str(), pattern.c_str());
}

bool EqualsWildcard(const std::string& text, const std::set<std::string>& patterns)
{
  for (const std::string& pattern : patterns)
    if (EqualsWildcard(text, pattern))
      return true;
  return false;
}

std::string getMD5HashAsHex(const std::string& text)
{
  const std::string input = normalised(text);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_md5(), nullptr) != 1)
    size = 0;
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

int set_final_char(char* buffer, int length)
{
  if (length < 1)
    return 0;
  buffer[length - 1] = '\0';
  return length - 1;
}

}  // namespace hx::basic_service
