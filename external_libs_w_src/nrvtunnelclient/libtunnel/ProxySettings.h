#pragma once
// tx::ProxySettings: the HTTP proxy of the tunnel's gateway requests: host and
// port, the login (domain, user name, password) and the authentication mode.
// A plain copyable value. The password is never rendered in the clear.
#include <string>

namespace tx {

class ProxySettings {
public:
  enum AuthType : int {
    Auto = 0,
    Basic = 1,
    Ntlm = 2,
    NtlmSSPI = 3,
    Digest = 4,
    None = 5,
  };

  // The libcurl proxy-authentication mask of authType (NtlmSSPI as Ntlm);
  // an unknown value logs an error and gives CURLAUTH_ANY.
  long curlAuthType() const;
  // "<domain>\<username>", or the user name alone without a domain.
  std::string loginAndDomainString() const;
  // loginAndDomainString(), ":" and the password.
  std::string loginString() const;

  // Parses "[domain\]username[:password]"; the user name and password may be
  // percent-escaped. False (logged) for a malformed login; fields assigned
  // before the failing step keep their new values.
  bool setLoginString(const std::string& login);
  // Parses "[scheme://][[domain\]username[:password]@]server[:port][/...]".
  // False (logged) when malformed, with the same partial assignment rule.
  bool setLoginAndServerString(const std::string& text);

  // "[no proxy set]" without a server; otherwise the login (password as one
  // "*" per character) and "@" when any login field is set, then the server
  // and ":<port>" when a port is set.
  std::string toLogString() const;

  AuthType authType = Auto;
  std::string server;
  int port = 0;
  std::string username;
  std::string password;
  std::string domain;
};

}  // namespace tx
