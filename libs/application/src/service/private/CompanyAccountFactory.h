#pragma once
// application::service::CompanyAccountFactory: finds the company account of
// a supporter who logged in, and creates it with everything that belongs to
// it when the store does not hold it yet, in this order: the settings
// object (administrators' jobs only), the name object (the company ID
// customers type, under a lock code of its own), the three lists in
// parallel ("Inquiries", "AssignedComputers", "InquiriesArchive"), then the
// account, which points to the name object, the settings and, for a local
// administrator, is read-only. The name object points back to the account.
//
// Errors: an administrator's job while nobody is logged in ends inside the
// call with sl_SessionNotAuthenticated; an identity without type and name
// is refused (posted) with hx_WrongParameter before any lookup. Only the
// not-found answers of a lookup (sl_UnknownType, hx_DoesNotExists) lead to
// a creation: any other lookup error (a time-out, a closed link) is
// reported, so that an existing company never gets a second company ID. A
// taken company number (dl_WrongLockCode) leads to another number and lock
// code, up to cMaxNameAttempts creations, then the job fails with
// dl_WrongLockCode; any other error of the name step ends the job at once.
// The errors of the creations come unchanged; nothing is undone.
//
// Life cycle as every factory's (FactoryLifeCycle); the final creation
// takes the caller's callbacks, which are dropped once the facade goes.
// Thread rule: the main thread; no lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/company/CompanyAccountSettingsIdentity.h"
#include "service/private/FactoryLifeCycle.h"

#include <string>

namespace service {
class CompanyProperties;
}

namespace application::dm {
class CompanyAccount;
class CompanyAccountName;
class CompanyAccountSettings;
}  // namespace application::dm

namespace application::service {

class CompanyAccountFactory : public FactoryLifeCycle {
public:
  // Name objects tried before the job gives up on taken numbers.
  static constexpr int cMaxNameAttempts = 20;
  static constexpr const char* cCompanyNumberPattern = "~~~~~~~~~~";
  static constexpr const char* cLockCodePattern = "~~~~~~~~~~~~~~~~";

  static SmartPtr<CompanyAccountFactory> create(DO_Repository* repository);
  ~CompanyAccountFactory() override;

  void findOrCreateForLocalAdmin(const dm::CompanyAccountIdentity& account, const Success& success,
                                 const Failure& failure);
  void findOrCreateForTeamAdmin(const SmartPtr<::service::CompanyProperties>& properties,
                                const dm::CompanyAccountIdentity& account, const Success& success,
                                const Failure& failure);
  // Without login check, settings object or company properties; an
  // unknown identity gets the whole account.
  void find_woCompanyAccountSettings(const dm::CompanyAccountIdentity& account, const Success& success,
                                     const Failure& failure);

  dm::CompanyAccountSettingsIdentity companySettingsId() const;
  // Ten random decimal digits.
  static std::string generateCompanyAccountName();
  // Hands the held company properties to the account, when there are any.
  void setCompanyPropertiesIfTeamSupporter(const SmartPtr<dm::CompanyAccount>& account) const;
  // Name objects created in this job so far (the taken numbers included).
  int nameAttempts() const { return mNameAttempts; }

private:
  explicit CompanyAccountFactory(DO_Repository* repository);

  void startForAdmin(const SmartPtr<::service::CompanyProperties>& properties, bool readOnly,
                     const dm::CompanyAccountIdentity& account, const Success& success, const Failure& failure);
  bool start(const dm::CompanyAccountIdentity& account, const Success& success, const Failure& failure);
  void findAccount();
  void onCompanyAccountSettingsFound(const SmartPtr<dm::CompanyAccountSettings>& settings);
  void onCompanyAccountSettingsError(hx::ErrorID error);
  void onCompanyAccountFound(const SmartPtr<dm::CompanyAccount>& account);
  void onCompanyAccountError(hx::ErrorID error);
  void tryCreateCompanyAccountName(const std::string& number);
  void onCompanyAccountNameCreated(const SmartPtr<dm::CompanyAccountName>& name);
  void onCompanyAccountNameError(hx::ErrorID error);
  void onAllObjsFound();
  void onFailure(hx::ErrorID error);
  std::string accountName() const;

  SmartPtr<::service::CompanyProperties> mCompanyProperties;
  SmartPtr<dm::CompanyAccountSettings> mSettings;
  std::string mAccountIdentity;
  hx::ErrorID mLastError = hx::NoError;
  SmartPtr<dm::CompanyAccountName> mNameObject;
  bool mReadOnly = false;
  int mNameAttempts = 0;
};

}  // namespace application::service
