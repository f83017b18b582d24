#pragma once
// service::ProxySettings: the proxy settings a caller hands to the server
// connection: the proxy's address, its login, how to behave towards it, and
// whether the proxy is to be detected instead. A plain copyable value
// without a lock.
//
// Only the parts are here; the server connection that consumes them adds
// what it compares and converts.
#include <cstdint>
#include <string>

namespace service {

struct ProxySettings {
  struct Addr {
    std::string mHost;
    std::uint16_t mPort = 0;
  };
  struct Login {
    std::string mUser;
    std::string mPassword;
    std::string mDomain;
  };
  struct Behaviour {
    std::string mUserAgent;
    // Only the HTTP tunnel may be used.
    bool mRugwise = false;
    // The proxy login needs its domain.
    bool mNeedsDomain = false;
  };

  Addr mAddr;
  Login mLogin;
  Behaviour mBehaviour;
  bool mAutodetect = true;
};

}  // namespace service
