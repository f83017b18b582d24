#pragma once
// sl::ProxyProperty: the description of one proxy on a way to the server:
// where it is, how to log in, what is known about it (sl::PROXY_PROPERTIES
// bits), the authentication scheme, two flags and the user agent. The
// detection fills it in, the connection settings keep it, the tunnels
// connect through it. A reflected value, so it travels in typed messages;
// mAuthType and mInfo are not among its properties.
//
// A remote-object value (trait 64: never synchronized, always written in
// full, its name first). A copy (construction or assignment) never carries
// mInfo, the diagnostic text of the last request made with the
// description; a constructed copy has a remote-object part of its own, with
// a new name, which equals() does not look at.
//
// Used by one thread at a time; other threads get copies.
#include "EnumNameTable.h"
#include "Reflection.h"
#include "presentation/IExternizable.h"
#include "transport/SerializeAbleProxyAddress.h"
#include "transport/SerializeAbleProxyLogin.h"

#include <iosfwd>
#include <string>

namespace sl {

// What is known about the way out. A description holds one of the first
// three; detection may add ADDR_FROM_SCRIPT to HAS_PROXY (68).
enum PROXY_PROPERTIES : int {
  NO_PROXY = 1,
  UNKNOWN_PROPERTIES = 2,
  HAS_PROXY = 4,
  VALIDATES_SSL = 8,
  VALIDATES_HTML = 16,
  DOES_CACHING = 32,
  ADDR_FROM_SCRIPT = 64,
};

enum AUTH_TYPE : int {
  AUTH_UNKNOWN = 0,
  AUTH_BASIC = 1,
  AUTH_NTLM = 2,
  AUTH_NTLM_SSPI = 3,
  AUTH_DIGEST = 4,
  AUTH_NONE = 5,
  AUTH_NOT_SUPPORTED = 6,
};

// The names of the single values; a combination such as 68 has none.
extern const hx::EnumNameTable PROXY_BEHAVIOUR;
extern const hx::EnumNameTable AUTH_TYPE2String;

// By name, or "unknown PROXY_PROPERTIES id (<n>)" / "unknown AUTH_TYPE id
// (<n>)". Reading takes one word; a word that is no name sets failbit and
// leaves the target unchanged.
std::ostream& operator<<(std::ostream& os, PROXY_PROPERTIES value);
std::istream& operator>>(std::istream& is, PROXY_PROPERTIES& value);
std::ostream& operator<<(std::ostream& os, AUTH_TYPE value);
std::istream& operator>>(std::istream& is, AUTH_TYPE& value);

class ProxyProperty : public IExternizable {
  SL_REFLECTED_CLASS(ProxyProperty)

public:
  using SlBaseClass = IExternizable;
  static void reflectClass(ClassRecipe<ProxyProperty>& recipe);

  static constexpr const char cDefaultUserAgent[] =
      "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
      ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0";
  static const hx::EnumNameTable& cProxyBehaviour;

  ProxyProperty() = default;
  // HAS_PROXY when the address has both host and port, else
  // UNKNOWN_PROPERTIES; everything else default.
  ProxyProperty(const ProxyAddress& address, const ProxyLogin& login);
  // Every field but mInfo, which starts empty.
  ProxyProperty(const ProxyProperty& other);
  // Every field but mInfo, which the target keeps.
  ProxyProperty& operator=(const ProxyProperty& other);
  ~ProxyProperty() override;

  const TypeInfo* initTypeInfo() const override;

  // Compares, the first difference deciding: whether UNKNOWN_PROPERTIES is
  // set (the other bits are not compared), host, port, login, mAuthType,
  // mAuthentificationNeedsDomain, mUserAgent. mIgnoreSSLServerCert and mInfo
  // are not compared.
  bool equals(const ProxyProperty& other) const;

  SerializeAbleProxyAddress mAddress;
  SerializeAbleProxyLogin mLogin;
  PROXY_PROPERTIES mBehaviour = UNKNOWN_PROPERTIES;
  AUTH_TYPE mAuthType = AUTH_UNKNOWN;
  bool mAuthentificationNeedsDomain = false;
  // Requests made with this description do not verify the server's
  // certificate.
  bool mIgnoreSSLServerCert = false;
  std::string mUserAgent = cDefaultUserAgent;
  std::string mInfo;
};

// The log text: seven lines " Address     : ", " Behaviour   : ", " Auth
// : ", " AuthNeedDom : ", " IgnoreCert  : ", " User Agent  : ", " Info
// : ", each after the calling thread's log indentation; no line end after
// the last.
std::ostream& operator<<(std::ostream& os, const ProxyProperty& proxy);

namespace detail {
// The parts the three proxy records share: behaviour trait 64 and the
// declaration position under which the service knows them.
void describeProxyRecord(TypeInfo* record);
}  // namespace detail

}  // namespace sl
