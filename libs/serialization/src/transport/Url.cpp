#include "transport/Url.h"

#include "unix/BasicService.h"
#include "transport/UrlParser.h"

#include <cctype>
#include <climits>

namespace sl {

Url::Url() = default;

Url::Url(const std::string& text) { set(text); }

Url::Url(const std::string& text, const std::string& login, const std::string& passphrase,
         const std::string& domain)
{
  set(text);
  mLogin = login;
  mPassphrase = passphrase;
  mDomain = domain;
}

Url::Url(const std::string& server, unsigned int port) : mServer(server), mPort(std::to_string(port)) {}

Url Url::createFromServerAndPort(const std::string& server, unsigned int port) { return Url(server, port); }

hx::ErrorID Url::set(const std::string& text)
{
  mResult = UrlParser::parseServerAddress(mScheme, mSchemeText, mServer, mPort, mPath, mLogin, mPassphrase, text);
  mText = toString();
  return mResult;
}

void Url::clear() { *this = Url(); }

void Url::setPort(unsigned int port) { mPort = std::to_string(port); }

void Url::setScheme(URL_SCHEME scheme)
{
  mScheme = scheme;
  switch (static_cast<int>(scheme)) {
    case URL_SCHEME_UNKNOWN: mSchemeText.clear(); break;
    case URL_SCHEME_FTP: mSchemeText = "ftp"; break;
    case URL_SCHEME_SFTP: mSchemeText = "sftp"; break;
    case URL_SCHEME_HTTP: mSchemeText = "http"; break;
    case URL_SCHEME_FILE: mSchemeText = "file"; break;
    case URL_SCHEME_HTTPS: mSchemeText = "https"; break;
    case URL_SCHEME_URP: mSchemeText = "urp"; break;
    case URL_SCHEME_VNC: mSchemeText = "vnc"; break;
    case URL_SCHEME_RDP: mSchemeText = "rdp"; break;
    default: break;
  }
}

std::string Url::toString() const
{
  std::string text;
  if (!mSchemeText.empty()) text = mSchemeText + "://";
  if (!mServer.empty()) {
    text += mServer;
    if (!mPort.empty()) text += ":" + mPort;
  }
  return text + "/" + mPath;
}

std::string Url::toEscapedString() const
{
  std::string text;
  if (!mSchemeText.empty()) text = mSchemeText + "://";
  if (!mLogin.empty()) {
    if (!mDomain.empty()) text += mDomain + "\\";
    text += escapeString(mLogin);
    if (!mPassphrase.empty()) text += ":" + escapeString(mPassphrase);
    if (!mServer.empty()) text += "@";
  }
  if (!mServer.empty()) {
    text += mServer;
    if (!mPort.empty()) text += ":" + mPort;
  }
  return text + "/" + mPath;
}

std::string Url::toStringAsIP() const
{
  std::string text = mServer;
  if (!mServer.empty() && !mPort.empty()) text += ":" + mPort;
  if (!mPath.empty()) text += "/" + mPath;
  return text;
}

std::string Url::resolveServer() const
{
  std::string address;
  if (!hx::basic_service::ResolveDNSName(mServer, address)) return {};
  return address;
}

int Url::getPortAsInt() const
{
  std::size_t i = 0;
  while (i < mPort.size() && std::isspace(static_cast<unsigned char>(mPort[i]))) ++i;
  bool negative = false;
  if (i < mPort.size() && (mPort[i] == '+' || mPort[i] == '-')) negative = mPort[i++] == '-';
  long long value = 0;
  for (; i < mPort.size() && std::isdigit(static_cast<unsigned char>(mPort[i])); ++i) {
    value = value * 10 + (mPort[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return 0;
  return static_cast<int>(value);
}

bool Url::equals(const Url& other) const
{
  return mScheme == other.mScheme && mServer == other.mServer && mPath == other.mPath && mPort == other.mPort &&
         mLogin == other.mLogin && mDomain == other.mDomain && mPassphrase == other.mPassphrase &&
         mSchemeText == other.mSchemeText;
}

bool Url::isLocal(const Url& url) { return url.mServer == "127.0.0.1" || url.mServer == "localhost"; }

bool isunreserved(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string escapeString(const std::string& text)
{
  static const char cHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isunreserved(c)) {
      escaped += ch;
    } else {
      escaped += '%';
      escaped += cHex[c >> 4];
      escaped += cHex[c & 0xF];
    }
  }
  return escaped;
}

}  // namespace sl
