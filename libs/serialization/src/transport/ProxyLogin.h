#pragma once
// sl::ProxyLogin: the credentials sent to a proxy. A plain value; no
// locking. Note the constructors take login, domain, password in that order,
// which is not the order of the fields.
#include <string>

namespace sl {

struct ProxyLogin {
  std::string mLogin;
  std::string mPassword;
  std::string mDomain;  // empty when the user has none

  ProxyLogin() = default;
  ProxyLogin(const std::string& login, const std::string& domain, const std::string& password);
  // A null pointer counts as an empty text.
  ProxyLogin(const char* login, const char* domain, const char* password);
  ProxyLogin(const ProxyLogin&) = default;
  ProxyLogin& operator=(const ProxyLogin&) = default;

  // Login, password and domain equal byte for byte.
  bool equals(const ProxyLogin& other) const;
  // "<domain>\<login>" when a domain is set, else the login alone.
  std::string getUserAndDomain() const;
};

}  // namespace sl
