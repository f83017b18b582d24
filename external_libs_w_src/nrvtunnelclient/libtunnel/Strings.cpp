#include "Strings.h"

#include <boost/tokenizer.hpp>

#include <climits>

namespace tx {

std::vector<std::string>& split(const std::string& text, char delimiter, std::vector<std::string>& out)
{
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find(delimiter, start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> split(const std::string& text, char delimiter)
{
  std::vector<std::string> pieces;
  split(text, delimiter, pieces);
  return pieces;
}

std::vector<std::string> splitUnix(const std::string& text)
{
  return boosthack::split_unix(text, " \t", "'\"", "\\");
}

bool parseSignedDecimal(const std::string& text, unsigned long long limit, bool& negative,
                        unsigned long long& magnitude)
{
  std::size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size())
    return false;
  unsigned long long number = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      return false;
    number = number * 10 + static_cast<unsigned long long>(c - '0');
    if (number > limit)
      return false;
  }
  magnitude = number;
  return true;
}

bool parseDecimalInt(const std::string& text, int& value)
{
  bool negative = false;
  unsigned long long magnitude = 0;
  // INT_MIN has one more than INT_MAX.
  if (!parseSignedDecimal(text, static_cast<unsigned long long>(INT_MAX) + 1, negative, magnitude))
    return false;
  if (!negative && magnitude > static_cast<unsigned long long>(INT_MAX))
    return false;
  value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

namespace {
int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percentDecode(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

namespace boosthack {

std::vector<std::string> split_unix(const std::string& text, const std::string& separators,
                                    const std::string& quotes, const std::string& escapes)
{
  using Separator = boost::escaped_list_separator<char>;
  boost::tokenizer<Separator> words(text, Separator(escapes, separators, quotes));
  std::vector<std::string> result;
  for (const std::string& word : words) {
    if (!word.empty())
      result.push_back(word);
  }
  return result;
}

}  // namespace boosthack

}  // namespace tx
