#include "ProxyAuth.h"

#include <strings.h>

#include <array>
#include <cstdint>

namespace nsvc::proxy {

namespace {
bool sameText(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int sextet(char c)
{
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}
}  // namespace

std::optional<Challenge> challengeOf(std::string_view name)
{
  static constexpr std::pair<std::string_view, Challenge> kNames[] = {
    {"Basic", Challenge::Basic},   {"NTLM", Challenge::Ntlm}, {"Negotiate", Challenge::Negotiate},
    {"Digest", Challenge::Digest}, {"none", Challenge::None},
  };
  for (const auto& [text, challenge] : kNames)
    if (sameText(text, name))
      return challenge;
  return std::nullopt;
}

std::string challengeValue(Challenge challenge)
{
  switch (challenge) {
  case Challenge::Basic:
    return R"(Basic realm="scripted-proxy")";
  case Challenge::Ntlm:
    return "NTLM";
  case Challenge::Negotiate:
    return "Negotiate";
  case Challenge::Digest:
    // A fixed nonce: the challenge is never completed.
    return R"(Digest realm="scripted-proxy", nonce="6e6f7276616c652d70726f7879", qop="auth", algorithm=MD5)";
  case Challenge::None:
    break;
  }
  return {};
}

std::optional<std::string> decodeBase64(std::string_view text)
{
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::array<int, 4> values{};
    int padding = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at + i];
      if (c == '=' && last && i >= 2) {
        ++padding;
        values[i] = 0;
        continue;
      }
      if (padding > 0)
        return std::nullopt;  // data after padding
      values[i] = sextet(c);
      if (values[i] < 0)
        return std::nullopt;
    }
    const std::uint32_t group = (std::uint32_t(values[0]) << 18) | (std::uint32_t(values[1]) << 12) |
                                (std::uint32_t(values[2]) << 6) | std::uint32_t(values[3]);
    out += static_cast<char>((group >> 16) & 0xff);
    if (padding < 2)
      out += static_cast<char>((group >> 8) & 0xff);
    if (padding < 1)
      out += static_cast<char>(group & 0xff);
  }
  return out;
}

Authorization readAuthorization(std::string_view value)
{
  Authorization result;
  const auto begin = value.find_first_not_of(' ');
  if (begin == std::string_view::npos)
    return result;
  value.remove_prefix(begin);
  const auto space = value.find(' ');
  result.scheme = std::string(value.substr(0, space));
  std::string_view rest = space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
  while (!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ')
    rest.remove_suffix(1);
  if (!sameText(result.scheme, "Basic")) {
    result.wellFormed = true;
    return result;
  }
  const auto decoded = decodeBase64(rest);
  if (!decoded)
    return result;
  const auto colon = decoded->find(':');
  if (colon == std::string::npos)
    return result;
  result.user = decoded->substr(0, colon);
  result.password = decoded->substr(colon + 1);
  result.wellFormed = true;
  return result;
}

}  // namespace nsvc::proxy
