#pragma once
// application::dm::AuthenticationImpl: the authentication object over the
// authentication service. A successful log-in sets, in this order: logged
// in, company properties, company identity (from the account id), supporter
// description, last log-on (the RPC service's server time) and the last
// error NoError, then calls the result function. A failed log-in or
// log-off, and a successful log-off, reset: logged out, new empty company
// properties, empty identity, the last error; the supporter description and
// the last log-on stay. Every field raises the change signal only on a real
// change (a new company value always counts as one).
//
// Thread rule: that of Authentication; no locks.
#include "domainmodel/authentication/Authentication.h"

namespace service {
class AuthService;
}

namespace application::dm {

class AuthenticationImpl : public Authentication {
public:
  AuthenticationImpl();
  ~AuthenticationImpl() override;

  // Takes the authentication service from the registry and repeats its
  // change signal as this object's; observers hear once soon after.
  void onCreationDone() override;
  // Drops every connection, the service's forwarding too; does not log off.
  void onShutdownBegin() override;

  void login_wAccount(const std::string& userName, const std::string& password, const Result& result) override;
  void logoff(const Result& result) override;
  SmartPtr<::service::CompanyProperties> companyProperties() const override { return mCompanyProperties; }
  SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const override { return mSupporterDescription; }
  CompanyAccountIdentity companyIdentity() const override { return mCompanyIdentity; }
  bool isLoggedIn() const override { return mLoggedIn; }
  DateTime lastLogon() const override { return mLastLogon; }
  bool isWorking() const override;

  const SmartPtr<::service::AuthService>& authService() const { return mAuthService; }

private:
  void setLoggedInOff(bool loggedIn);
  void companyProperties(const SmartPtr<::service::CompanyProperties>& properties);
  void companyIdentity(const CompanyAccountIdentity& identity);
  void supporterConfig(const SmartPtr<::service::SupporterDescriptionValue>& description);
  void updateLastLogon();
  void reset(hx::ErrorID error);

  void onLoginViaCredentialsSuccess(const std::string& companyAccountId,
                                    const SmartPtr<::service::CompanyProperties>& properties,
                                    const SmartPtr<::service::SupporterDescriptionValue>& description,
                                    const Result& result);
  void failWithoutService(const Result& result);
  void onFailure(hx::ErrorID error, const Result& result);
  void onLogOffSuccess(const Result& result);
  void onServiceChanged() { notifyChange(); }

  CompanyAccountIdentity mCompanyIdentity;
  SmartPtr<::service::CompanyProperties> mCompanyProperties;
  bool mLoggedIn = false;
  SmartPtr<::service::AuthService> mAuthService;
  SmartPtr<::service::SupporterDescriptionValue> mSupporterDescription;
  DateTime mLastLogon;
};

}  // namespace application::dm
