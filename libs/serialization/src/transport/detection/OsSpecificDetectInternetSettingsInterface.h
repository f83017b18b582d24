#pragma once
// sl::OsSpecificDetectInternetSettingsInterface: what the detection asks
// the operating system about the way out (the configured HTTP proxy, a
// proxy script, the connection state), behind a creator stack (see
// transport/CreatorStack.h) so that tests put their own source in. An empty
// stack gives an empty pointer and one LogError line.
//
// An instance belongs to the object that created it and is used on that
// object's thread; the registry is safe from any thread.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <string>

namespace sl {

class OsSpecificDetectInternetSettingsInterface : public hx::smart_ptr::Obj {
public:
  using Pointer = hx::smart_ptr::SmartPtr<OsSpecificDetectInternetSettingsInterface>;
  using Creator = Pointer (*)();

  ~OsSpecificDetectInternetSettingsInterface() override;

  // The system's HTTP proxy with its credentials; true when host and port
  // were found (the credentials may be missing). On false `host` may
  // already be written.
  virtual bool detectProxyFromOsSettings(std::string& host, std::string& port, std::string& user,
                                         std::string& password) = 0;
  // The proxy a proxy auto-configuration script gives for the address.
  virtual bool findProxyByPac(const std::string& address, std::string& host, std::string& port) = 0;
  virtual bool getPACFileLocationFromRegistry(char* location) = 0;
  virtual bool GetCurrentUserAndDomain(std::string& user, std::string& domain) = 0;
  // INTERNET_CONNECTION_* bits of the current connection.
  virtual bool GetInternetConnectionState(unsigned long& flags) = 0;
  virtual bool DialUpInternet() = 0;

  static Pointer createOsSpecificWrapper();
  static void pushCreateOsSpecificWrapperMethod(Creator creator);
  static void popCreateOsSpecificWrapperMethod();
};

}  // namespace sl
