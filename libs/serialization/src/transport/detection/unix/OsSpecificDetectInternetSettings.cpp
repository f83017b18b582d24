#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include "log/FullLog.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace sl {

namespace {

constexpr unsigned long cInternetConnectionLan = 0x02;
constexpr unsigned long cInternetConnectionConfigured = 0x40;

struct ProxyValue {
  std::string host;
  std::string port;  // empty: none given
  bool hasUser = false;
  std::string user;
  std::string password;
};

std::string environmentProxy()
{
  for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

int hexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexDigit(text[i + 1]);
    const int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool plainText(std::string_view text)
{
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

// "[http://][user[:password]@]host[:port][/...]"; nullopt when the text is
// none of these (another scheme, no host, a bad port or escape).
std::optional<ProxyValue> parseProxy(std::string_view text)
{
  if (!plainText(text)) return std::nullopt;
  const std::size_t schemeEnd = text.find("://");
  if (schemeEnd != std::string_view::npos) {
    const std::string_view scheme = text.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "HTTP") return std::nullopt;
    text.remove_prefix(schemeEnd + 3);
  }
  std::string_view authority = text.substr(0, text.find_first_of("/?#"));
  ProxyValue value;
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    auto user = percentDecoded(userInfo.substr(0, colon));
    auto password = percentDecoded(colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1));
    if (!user || !password) return std::nullopt;
    value.hasUser = true;
    value.user = std::move(*user);
    value.password = std::move(*password);
    authority.remove_prefix(at + 1);
  }
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    value.host = std::string(authority.substr(1, close - 1));
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    if (!rest.empty()) portText = rest.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    value.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    if (portText.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (value.host.empty()) return std::nullopt;
  if (!portText.empty()) {
    unsigned long number = 0;
    for (const char c : portText) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + static_cast<unsigned long>(c - '0');
      if (number > 65535) return std::nullopt;
    }
    if (number == 0) return std::nullopt;
    value.port = std::to_string(number);
  }
  return value;
}

}  // namespace

bool OsSpecificDetectInternetSettings::detectProxyFromOsSettings(std::string& host, std::string& port,
                                                                 std::string& user, std::string& password)
{
  const std::string text = environmentProxy();
  if (text.empty()) return false;
  const std::optional<ProxyValue> value = parseProxy(text);
  if (!value) {
    HX_LOG(hx::LogError) << "Fetching Proxy Information failed";
    return false;
  }
  host = value->host;
  if (value->port.empty()) return false;
  port = value->port;
  if (!value->hasUser) {
    HX_LOG(hx::LogProfile) << "Could not fetch Proxy Username / Password";
    return true;
  }
  user = value->user;
  password = value->password;
  return true;
}

bool OsSpecificDetectInternetSettings::findProxyByPac(const std::string&, std::string&, std::string&) { return false; }

bool OsSpecificDetectInternetSettings::getPACFileLocationFromRegistry(char*) { return false; }

bool OsSpecificDetectInternetSettings::GetCurrentUserAndDomain(std::string&, std::string&) { return false; }

bool OsSpecificDetectInternetSettings::GetInternetConnectionState(unsigned long& flags)
{
  flags = cInternetConnectionLan | cInternetConnectionConfigured;
  return true;
}

bool OsSpecificDetectInternetSettings::DialUpInternet() { return false; }

OsSpecificDetectInternetSettingsInterface::Pointer createOsSpecificDetectionWrapper()
{
  return OsSpecificDetectInternetSettingsInterface::Pointer(new OsSpecificDetectInternetSettings());
}

}  // namespace sl
