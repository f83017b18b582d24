#pragma once
// sl::Url: one address of the program (servers, gateways, proxies, local
// ends of forwarded ports, IPC endpoints, remote screens, downloads), as the
// parts of a URL: scheme, server, port, path and the credentials. A plain
// copyable value without a lock; every thread uses its own copies.
//
// `set` never throws: any text leaves the URL in a defined state and the
// outcome is returned and kept as the parse result (NoError,
// sl_InvalidServerAddress, hx_WrongFormat or hx_NotSupportedFormat; see
// UrlParser). Texts are bytes; nothing is converted between character sets.
#include "ErrorID.h"
#include "presentation/EnumerationNames.h"

#include <string>

namespace sl {

// The scheme "sftp": it has a number and a scheme text but no printed name,
// and the parser never produces it.
inline constexpr URL_SCHEME URL_SCHEME_SFTP = static_cast<URL_SCHEME>(2);

class Url {
public:
  // Scheme 0, every text empty, parse result NoError.
  Url();
  // An empty URL, then `set(text)`.
  explicit Url(const std::string& text);
  // `set(text)`, then login, passphrase and domain are stored, also empty ones.
  Url(const std::string& text, const std::string& login, const std::string& passphrase,
      const std::string& domain);
  // The server and the port as decimal text; no scheme, so toString writes
  // "<server>:<port>/".
  Url(const std::string& server, unsigned int port);
  static Url createFromServerAndPort(const std::string& server, unsigned int port);

  // Parses `text` into scheme, scheme text, server, port, path and, when the
  // text has a user part, login and passphrase; the domain stays. The text
  // field becomes toString() of the result.
  hx::ErrorID set(const std::string& text);
  void clear();

  void setServer(const std::string& server) { mServer = server; }
  void setPath(const std::string& path) { mPath = path; }
  void setLogin(const std::string& login) { mLogin = login; }
  void setPassphrase(const std::string& passphrase) { mPassphrase = passphrase; }
  void setDomain(const std::string& domain) { mDomain = domain; }
  void setPort(unsigned int port);
  // The port text as it is, also one that is no number (a stored value
  // read back).
  void setPortText(const std::string& port) { mPort = port; }
  // The scheme text alone; the number stays.
  void setSchemeText(const std::string& text) { mSchemeText = text; }
  // Stores the number; the scheme text follows for ftp, sftp, http, file,
  // https, urp, vnc, rdp and unknown (""), and stays for the other schemes.
  void setScheme(URL_SCHEME scheme);

  URL_SCHEME getScheme() const { return mScheme; }
  const std::string& getText() const { return mText; }
  const std::string& getServer() const { return mServer; }
  const std::string& getPath() const { return mPath; }
  const std::string& getPort() const { return mPort; }
  const std::string& getSchemeText() const { return mSchemeText; }
  const std::string& getDomain() const { return mDomain; }
  const std::string& getLogin() const { return mLogin; }
  const std::string& getPassphrase() const { return mPassphrase; }
  hx::ErrorID getParseResult() const { return mResult; }

  // "<scheme>://" (with a scheme text), "<server>[:<port>]", "/<path>";
  // credentials are never written.
  std::string toString() const;
  // toString with "[<domain>\]<login>[:<passphrase>]@" after the scheme,
  // login and passphrase percent-escaped.
  std::string toEscapedString() const;
  // "<server>[:<port>][/<path>]": no scheme, no credentials, nothing resolved.
  std::string toStringAsIP() const;
  // The first address of the server as numeric text; empty when it does not
  // resolve.
  std::string resolveServer() const;
  // The leading decimal digits of the port after blanks and a sign; 0 without
  // digits, and 0 when they do not fit an int (a peer's URL may carry any
  // digit run).
  int getPortAsInt() const;
  // Scheme, server, path, port, login, domain, passphrase and scheme text
  // compared byte by byte; text and parse result take no part.
  bool equals(const Url& other) const;
  // The server is exactly "127.0.0.1" or "localhost".
  static bool isLocal(const Url& url);

private:
  URL_SCHEME mScheme = URL_SCHEME_UNKNOWN;
  std::string mText;
  std::string mServer;
  std::string mPath;
  std::string mPort;
  std::string mSchemeText;
  std::string mDomain;
  std::string mLogin;
  std::string mPassphrase;
  hx::ErrorID mResult = hx::NoError;
};

// Every byte that is not unreserved (RFC 3986) as "%" and two upper-case
// hexadecimal digits.
std::string escapeString(const std::string& text);
// "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_" and "~".
bool isunreserved(unsigned char c);

}  // namespace sl
