#include "ProxySettings.h"

#include "Log.h"
#include "Strings.h"

#include <curl/curl.h>

namespace tx {

long ProxySettings::curlAuthType() const
{
  switch (authType) {
  case Auto: return static_cast<long>(CURLAUTH_ANY);
  case Basic: return static_cast<long>(CURLAUTH_BASIC);
  case Ntlm:
  case NtlmSSPI: return static_cast<long>(CURLAUTH_NTLM);
  case Digest: return static_cast<long>(CURLAUTH_DIGEST);
  case None: return static_cast<long>(CURLAUTH_NONE);
  }
  TX_LOG(Error, "Unknown auth type, should not come here");
  return static_cast<long>(CURLAUTH_ANY);
}

std::string ProxySettings::loginAndDomainString() const
{
  if (domain.empty())
    return username;
  return domain + "\\" + username;
}

std::string ProxySettings::loginString() const
{
  return loginAndDomainString() + ":" + password;
}

bool ProxySettings::setLoginString(const std::string& login)
{
  // The connection strategy hands the login over as escaped URL text, so a
  // ":" or "@" inside the user name or password arrives as %3A or %40 and is
  // decoded only after the separators have been found.
  const std::vector<std::string> parts = split(login, ':');
  if (parts.empty() || parts.size() > 2) {
    TX_LOG(Warn, "Invalid loginstring");
    return false;
  }
  if (parts.size() == 2)
    password = percentDecode(parts[1]);
  else
    TX_LOG(Warn, "No password in loginstring");

  const std::vector<std::string> user = split(parts[0], '\\');
  if (user.empty() || user.size() > 2) {
    TX_LOG(Warn, "Invalid login string");
    return false;
  }
  if (user.size() == 1) {
    username = percentDecode(user[0]);
  } else {
    domain = user[0];
    username = percentDecode(user[1]);
  }
  return true;
}

bool ProxySettings::setLoginAndServerString(const std::string& text)
{
  std::string rest = text;
  const std::string::size_type scheme = rest.find("://");
  if (scheme != std::string::npos)
    rest.erase(0, scheme + 3);

  const std::vector<std::string> parts = split(rest, '@');
  if (parts.empty() || parts.size() > 2) {
    TX_LOG(Warn, "Invalid loginServerString");
    return false;
  }
  if (parts.size() == 2 && !setLoginString(parts[0]))
    return false;

  const std::vector<std::string> hostPort = split(parts.back(), ':');
  if (hostPort.empty() || hostPort.size() > 2) {
    TX_LOG(Warn, "Invalid server:port");
    return false;
  }
  server = hostPort[0];
  if (hostPort.size() == 1)
    return true;

  // Text from the first "/" on (a URL's path) is ignored.
  const std::vector<std::string> portAndPath = split(hostPort[1], '/');
  int number = 0;
  if (portAndPath.empty() || !parseDecimalInt(portAndPath[0], number)) {
    TX_LOG(Warn, "invalid proxy port");
    return false;
  }
  port = number;
  return true;
}

std::string ProxySettings::toLogString() const
{
  if (server.empty())
    return "[no proxy set]";
  std::string text;
  if (!username.empty() || !domain.empty() || !password.empty()) {
    text += loginAndDomainString();
    text += ':';
    text.append(password.size(), '*');
    text += '@';
  }
  text += server;
  if (port != 0) {
    text += ':';
    text += std::to_string(port);
  }
  return text;
}

}  // namespace tx
