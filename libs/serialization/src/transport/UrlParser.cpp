#include "transport/UrlParser.h"

#include "StringUtils.h"
#include "io/Path.h"

#include <algorithm>

namespace sl {
namespace {

std::string trimmed(const std::string& text) { return std::str_trim(text, ' '); }

bool hasForbiddenCharacter(const std::string& part) { return part.find_first_of("\\/:") != std::string::npos; }

using SuffixParser = hx::ErrorID (*)(std::string&, std::string&, std::string&, std::string&, std::string&,
                                     const std::string&);

// The scheme words, in the order they are compared.
struct SchemeWord {
  const char* word;
  URL_SCHEME scheme;
  SuffixParser parse;
};

const SchemeWord cSchemeWords[] = {
    {"http", URL_SCHEME_HTTP, &UrlParser::parseHttpSuffix},
    {"https", URL_SCHEME_HTTPS, &UrlParser::parseHttpsSuffix},
    {"file", URL_SCHEME_FILE, &UrlParser::parseFileSuffix},
    {"urp", URL_SCHEME_URP, &UrlParser::parseUrpSuffix},
    {"ftp", URL_SCHEME_FTP, &UrlParser::parseFtpSuffix},
    {"vnc", URL_SCHEME_VNC, &UrlParser::parseVncSuffix},
    {"rdp", URL_SCHEME_RDP, &UrlParser::parseRdpSuffix},
};

// The host-style parse with `parserScheme` rules, then the default port
// when none was given (also after an error).
hx::ErrorID parseWithDefaultPort(std::string& server, std::string& port, std::string& path, std::string& login,
                                 std::string& passphrase, const std::string& suffix, URL_SCHEME parserScheme,
                                 const char* defaultPort)
{
  const hx::ErrorID result =
      UrlParser::parseHtmlCompatibleSuffix(server, port, path, login, passphrase, suffix, parserScheme);
  if (port.empty()) port = defaultPort;
  return result;
}

}  // namespace

std::string UrlParser::str_get_token(const std::string& text, unsigned int& position, const std::string& delimiter)
{
  const std::size_t at = text.find(delimiter);
  if (at == std::string::npos) return {};
  const std::size_t from = std::min<std::size_t>(position, at);
  std::string piece = trimmed(text.substr(from, at - from));
  position = static_cast<unsigned int>(at + delimiter.size());
  return piece;
}

std::string UrlParser::str_get_delim(const std::string& text, unsigned int& position, const char* delimiters)
{
  if (position > text.size()) return {};
  const std::size_t at = text.find_first_of(delimiters, position);
  if (at == std::string::npos) return {};
  std::string piece = trimmed(text.substr(position, at - position));
  position = static_cast<unsigned int>(at + 1);
  return piece;
}

std::string UrlParser::str_tail(const std::string& text, unsigned int& position)
{
  std::string piece = position < text.size() ? trimmed(text.substr(position)) : std::string();
  position = static_cast<unsigned int>(text.size());
  return piece;
}

hx::ErrorID UrlParser::parseServerAddress(URL_SCHEME& scheme, std::string& schemeText, std::string& server,
                                          std::string& port, std::string& path, std::string& login,
                                          std::string& passphrase, const std::string& text,
                                          const char* defaultPrefix)
{
  schemeText.clear();
  unsigned int position = 0;
  const std::string token = str_get_token(text, position, "://");
  if (token.empty()) {
    std::string prefix;
    if (defaultPrefix != nullptr)
      prefix = defaultPrefix;
    else if (text.find(':') != std::string::npos)
      prefix = "http://";
    else
      return parseBareFilePath(scheme, schemeText, server, port, path, text);
    // A default prefix without a scheme word of its own falls back to the
    // implicit prefixes one level down, so this always ends.
    return parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, prefix + text, nullptr);
  }
  schemeText = token;
  const std::string suffix = text.substr(position);
  for (const SchemeWord& word : cSchemeWords) {
    if (token == word.word) {
      scheme = word.scheme;
      return word.parse(server, port, path, login, passphrase, suffix);
    }
  }
  scheme = URL_SCHEME_UNKNOWN;
  return hx::hx_NotSupportedFormat;
}

hx::ErrorID UrlParser::parseHttpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                       std::string& passphrase, const std::string& suffix)
{
  return parseWithDefaultPort(server, port, path, login, passphrase, suffix, URL_SCHEME_HTTP, "80");
}

hx::ErrorID UrlParser::parseHttpsSuffix(std::string& server, std::string& port, std::string& path,
                                        std::string& login, std::string& passphrase, const std::string& suffix)
{
  return parseWithDefaultPort(server, port, path, login, passphrase, suffix, URL_SCHEME_HTTPS, "443");
}

hx::ErrorID UrlParser::parseUrpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                      std::string& passphrase, const std::string& suffix)
{
  return parseWithDefaultPort(server, port, path, login, passphrase, suffix, URL_SCHEME_URP, "16501");
}

hx::ErrorID UrlParser::parseFtpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                      std::string& passphrase, const std::string& suffix)
{
  return parseWithDefaultPort(server, port, path, login, passphrase, suffix, URL_SCHEME_FTP, "21");
}

hx::ErrorID UrlParser::parseVncSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                      std::string& passphrase, const std::string& suffix)
{
  return parseWithDefaultPort(server, port, path, login, passphrase, suffix, URL_SCHEME_HTTPS, "5900");
}

hx::ErrorID UrlParser::parseRdpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                      std::string& passphrase, const std::string& suffix)
{
  return parseWithDefaultPort(server, port, path, login, passphrase, suffix, URL_SCHEME_HTTPS, "3389");
}

hx::ErrorID UrlParser::parseFileSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
                                       std::string& passphrase, const std::string& suffix)
{
  hx::ErrorID result = parseHtmlCompatibleSuffix(server, port, path, login, passphrase, suffix, URL_SCHEME_FILE);
  // "file:///abs/path": the host is empty and its "/" is the path's own, so
  // the path is absolute.
  if (trimmed(suffix).rfind('/', 0) == 0 && (path.empty() || path[0] != '/')) path.insert(path.begin(), '/');
  makeFilePath(path);
  if (result == hx::sl_InvalidServerAddress) result = hx::NoError;
  return result;
}

hx::ErrorID UrlParser::parseBareFilePath(URL_SCHEME& scheme, std::string& schemeText, std::string& server,
                                         std::string& port, std::string& path, const std::string& text)
{
  scheme = URL_SCHEME_FILE;
  schemeText = "file";
  server.clear();
  port.clear();
  path = trimmed(text);
  makeFilePath(path);
  return hx::NoError;
}

void UrlParser::makeFilePath(std::string& path)
{
  if (path.empty() || path[0] != '/') {
    path = hx::io::Path(path, false).GetCanonicalPath_wo_Separator();
    // The working directory itself comes back with its separator.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
  }
  std::replace(path.begin(), path.end(), '\\', '/');
}

hx::ErrorID UrlParser::parseHtmlCompatibleSuffix(std::string& server, std::string& port, std::string& path,
                                                 std::string& login, std::string& passphrase,
                                                 const std::string& suffix, URL_SCHEME scheme)
{
  server.clear();
  port.clear();
  path.clear();
  const std::string text = trimmed(suffix);
  unsigned int position = 0;

  if (scheme != URL_SCHEME_FILE && scheme != URL_SCHEME_URP) {
    const std::string user = str_get_delim(text, position, "@");
    if (!user.empty()) {
      unsigned int userPosition = 0;
      const std::string name = str_get_delim(user, userPosition, ":");
      if (!name.empty()) {
        login = name;
        passphrase = str_tail(user, userPosition);
      } else {
        login = user;
        passphrase.clear();
      }
    }
  }

  std::string host;
  if (position <= text.size() && text.find('/', position) != std::string::npos)
    host = str_get_delim(text, position, "/");
  else
    host = str_tail(text, position);

  hx::ErrorID result = hx::NoError;
  const std::size_t colon = host.find(':');
  if (colon == std::string::npos) {
    server = host;
    result = server.empty() ? hx::sl_InvalidServerAddress : hx::NoError;
  } else {
    port = trimmed(host.substr(colon + 1));
    server = trimmed(host.substr(0, colon));
    if (port.empty())
      result = hx::hx_WrongFormat;
    else if (server.empty())
      result = hx::sl_InvalidServerAddress;
  }

  path = str_tail(text, position);
  if (hasForbiddenCharacter(server) || hasForbiddenCharacter(port)) result = hx::hx_WrongFormat;
  return result;
}

hx::ErrorID UrlParser::isValid(const std::string& text)
{
  URL_SCHEME scheme = URL_SCHEME_UNKNOWN;
  std::string schemeText, server, port, path, login, passphrase;
  return parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, text);
}

URL_SCHEME UrlParser::getScheme(const std::string& text)
{
  URL_SCHEME scheme = URL_SCHEME_UNKNOWN;
  std::string schemeText, server, port, path, login, passphrase;
  parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, text);
  return scheme;
}

}  // namespace sl
