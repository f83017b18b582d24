#pragma once
// sl::OsSpecificDetectInternetSettings: the production source of the
// system's proxy settings on Linux: the HTTP proxy of the environment,
// `http_proxy`, else `HTTP_PROXY` (only the HTTP entry is read; HTTPS,
// SOCKS and exception variables are not), with the credentials from the
// value's user part. No proxy script is evaluated, there is no user and
// domain and no dial-up; the connection counts as LAN, configured (66).
//
// Holds no state; an instance is used on its owner's thread.
#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"

namespace sl {

class OsSpecificDetectInternetSettings : public OsSpecificDetectInternetSettingsInterface {
public:
  // No proxy set (missing or empty): false, nothing written or logged. A
  // value that does not parse: "Fetching Proxy Information failed" at
  // LogError, false. No explicit port: false with `host` written. Else
  // host and port; the credentials, percent-decoded, from the user part,
  // or without one "Could not fetch Proxy Username / Password" at LogProfile
  // with `user` and `password` untouched; true.
  bool detectProxyFromOsSettings(std::string& host, std::string& port, std::string& user,
                                 std::string& password) override;
  bool findProxyByPac(const std::string& address, std::string& host, std::string& port) override;
  bool getPACFileLocationFromRegistry(char* location) override;
  bool GetCurrentUserAndDomain(std::string& user, std::string& domain) override;
  // True with INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED.
  bool GetInternetConnectionState(unsigned long& flags) override;
  bool DialUpInternet() override;
};

// The production creator.
OsSpecificDetectInternetSettingsInterface::Pointer createOsSpecificDetectionWrapper();

}  // namespace sl
