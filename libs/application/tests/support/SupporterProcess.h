#pragma once
// A supporter's process over the stand-in store: a UserProcess whose
// "Supporter" is the real supporter class, with an authentication double
// the test answers through, the company account's server-stored classes
// and the computer factory's, so that the login chain, the company-account
// factory and the computer presence run against the local service's
// store. Test thread only (a MainThreadQueue).
#include "delegate/bind_w_args.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/user/Supporter.h"
#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"
#include "service/DomainObjectCreator.h"
#include "support/UserWorld.h"
#include "threading/Post.h"

#include <string>
#include <vector>

namespace application::testing {

// The three lists of a company, as plain stored objects.
template <const char* Type>
class CompanyList : public dm::ServerDO {
public:
  static constexpr const char* cTypeName = Type;
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
};
inline constexpr char cInquiriesType[] = "Inquiries";
inline constexpr char cAssignedComputersType[] = "AssignedComputers";
inline constexpr char cArchiveType[] = "InquiriesArchive";

// The process's log-in state as the test sets it; a log-in answers, posted,
// with `loginError` and on success takes the prepared values.
class FakeAuthentication : public dm::Authentication {
public:
  void login_wAccount(const std::string& userName, const std::string& password, const Result& result) override
  {
    logins.push_back(userName + ":" + password);
    const hx::ErrorID error = loginError;
    answer([this, error, result] {
      if (error == hx::NoError) {
        loggedIn = true;
        identity = preparedIdentity;
      }
      if (result) result(error);
    });
  }
  void logoff(const Result& result) override
  {
    ++logoffs;
    answer([this, result] {
      loggedIn = false;
      identity = dm::CompanyAccountIdentity();
      if (result) result(logoffError);
    });
  }
  SmartPtr<::service::CompanyProperties> companyProperties() const override { return properties; }
  SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const override { return description; }
  dm::CompanyAccountIdentity companyIdentity() const override { return identity; }
  bool isLoggedIn() const override { return loggedIn; }
  dm::DateTime lastLogon() const override { return logon; }
  bool isWorking() const override { return true; }

  // A team supporter of `account` with the given role bits.
  void prepare(const std::string& account, std::uint32_t roles, const std::string& email = "anna@firm.example",
               const std::string& name = "Anna A.")
  {
    preparedIdentity = dm::CompanyAccountIdentity(account);
    description = SmartPtr<::service::SupporterDescriptionValue>(new ::service::SupporterDescriptionValue(
        name, email, "+49 30 1", static_cast<::service::SupporterRole>(roles)));
    properties = SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties);
    properties->mEmail = "office@firm.example";
    properties->mCompanyName = "Firm";
    properties->mRegisteredSupporters.push_back(description);
  }

  hx::ErrorID loginError = hx::NoError;
  hx::ErrorID logoffError = hx::NoError;
  bool loggedIn = false;
  dm::CompanyAccountIdentity identity;
  dm::CompanyAccountIdentity preparedIdentity;
  SmartPtr<::service::CompanyProperties> properties{new ::service::CompanyProperties};
  SmartPtr<::service::SupporterDescriptionValue> description;
  dm::DateTime logon;
  std::vector<std::string> logins;
  int logoffs = 0;

private:
  static void answer(const boost::function<void()>& run)
  {
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)));
  }
};

class SupporterProcess : public UserProcess {
public:
  SupporterProcess(SharedStore& shared, const std::string& home,
                   const SmartPtr<FakeKeyValueService>& store = SmartPtr<FakeKeyValueService>())
      : UserProcess(shared, home, std::nullopt, store)
  {
    facade->distributedDO_Repo()->creator().registerType<dm::Supporter>();
    facade->localRepo()->creator().registerType<FakeAuthentication>();
    facade->localRepo()->creator().registerType<dm::ProductVersion>();
    service::DomainObjectCreator& server = facade->serverDO_Repo()->creator();
    server.registerType<dm::CompanyAccount>();
    server.registerType<dm::CompanyAccountSettings>();
    server.registerType<dm::CompanyAccountName>();
    server.registerType<dm::Computer>();
    server.registerType<CompanyList<cInquiriesType>>();
    server.registerType<CompanyList<cAssignedComputersType>>();
    server.registerType<CompanyList<cArchiveType>>();
    auth = SmartPtr<FakeAuthentication>(dynamic_cast<FakeAuthentication*>(facade->instance<dm::Authentication>().get()));
  }

  SmartPtr<dm::Supporter> createSupporter() { return facade->createDistributed<dm::Supporter>(dm::ComputerIdentity("pc1")); }

  SmartPtr<FakeAuthentication> auth;
};

}  // namespace application::testing
