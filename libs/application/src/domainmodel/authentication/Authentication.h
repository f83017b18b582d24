#pragma once
// application::dm::Authentication: the log-in state of this process
// ("Authentication", "1.0", one local object per process): whether a
// supporter is logged in at the service, the company account of that
// log-in, the company's properties and the supporter's account description
// as the server returned them, and the server time of the last successful
// log-in. The work is done by the authentication service
// (service::AuthService).
//
// Errors come only from the service; they become the last error (with its
// error notification), end the local log-in and go to the caller's result
// function. Nothing is shown or logged here, and the password is kept
// nowhere.
//
// Thread rule: the thread that creates it (the main thread); the service's
// answers arrive there; no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "policies/LastErrorPolicy.h"

#include <boost/function.hpp>

#include <string>

namespace service {
class CompanyProperties;
class SupporterDescriptionValue;
}  // namespace service

namespace application::dm {

class Authentication : public DomainObjectTraits<LocalObject>, public hx::LastErrorPolicy, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "Authentication";
  static constexpr const char* cVersion = "1.0";

  using Result = boost::function<void(hx::ErrorID)>;

  ~Authentication() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Asks the server to log the supporter in; `result` is called later,
  // once, on this object's thread. An empty one is skipped.
  virtual void login_wAccount(const std::string& userName, const std::string& password, const Result& result) = 0;
  // Asks the server to log off; the local log-in ends whatever it answers.
  // `result` as above.
  virtual void logoff(const Result& result) = 0;
  // Never empty: an empty value while nobody is logged in.
  virtual SmartPtr<::service::CompanyProperties> companyProperties() const = 0;
  // The description of the last successful log-in; empty before the first.
  virtual SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const = 0;
  // Empty while nobody is logged in.
  virtual CompanyAccountIdentity companyIdentity() const = 0;
  virtual bool isLoggedIn() const = 0;
  // Zero before the first successful log-in.
  virtual DateTime lastLogon() const = 0;
  // The authentication service's working state.
  virtual bool isWorking() const = 0;
};

}  // namespace application::dm
