#pragma once
// application::dm::Supporter ("Supporter"): the user object of a supporter.
// It adds to the user implementation the supporter's account data (company
// account and its name object, account name, e-mail, phone, role, logon
// time), the login as team administrator and the logoff through the
// process's authentication object, two questions colleagues put to the
// supporter ("askForJoinRemoteAccess", "askForAllowRemoteSupport"), and
// its own joins of inquiries and file-transfer requests.
//
// The record ("Supporter", the user's version): the user record, company
// account identity, name identity, e-mail, phone, then the account name
// (read from "1.1" on), logon time ("1.3") and role ("1.4"). A record that
// breaks off or holds a wrong kind of value keeps every supporter field.
// The compact form serialize writes is read straight from the text, the
// user part first, as the message reads it.
//
// Questions: without a confirmation handler a join request succeeds ("[]")
// without a join, and a remote-support request counts as refused. Join
// answers: 0 joins (the own "joinInquiry", next turn) and then reports
// "[]"; 1 hx_UserCanceldAction, 2 sl_TimeOut, 3 sl_NoMoreSessionsSupported,
// every other value hx_UserCanceldAction, so that the asker is never left
// waiting.
//
// Login chain: authentication, profile (SupporterConfigFactory), company
// account (the facade's find-or-create), available supporter; logged in
// once the company account identity is set. Logoff empties it as soon as
// the account lookup answers, found or not, then logs off at the
// authentication object.
//
// Thread rule: the main thread; no locks. Answers of handlers and of the
// authentication and account steps may come from any thread: they are
// served on the supporter's thread.
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/user/UserImpl.h"
#include "domainmodel/values/DateTime.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace application::dm {

class Authentication;
class CompanyAccount;
class DomainObject;
class SupporterConfig;

class Supporter : public UserImpl {
public:
  static constexpr const char* cTypeName = "Supporter";

  using AnswerCallback = boost::function<void(UserAnswer)>;
  // Answer callback, asking user, title, question text.
  using ConfirmationHandler = boost::function<void(const AnswerCallback&, const UserIdentity&, const std::string&,
                                                   const std::string&)>;
  using InquiryJoinedHandler = boost::function<void(const InquiryIdentity&)>;
  using LoginResult = boost::function<void(hx::ErrorID)>;

  static const char* const cJoinTitle;             // "Ein Kollege benötigt Ihre Expertise"
  static const char* const cJoinQuestion;          // "Kollege %0 möchte Sie zu seiner Fernwartung hinzuholen."
  static const char* const cRemoteSupportTitle;     // "Zugriffsanfrage"
  static const char* const cRemoteSupportQuestion;  // "%1 möchte mit dem Support beginnen. Stimmen Sie zu?"

  Supporter();
  ~Supporter() override;

  std::string getType() const override { return cTypeName; }
  // The implementation's step, the two registrations; on the own supporter
  // also the authentication, the session resource, the logon name and the
  // computer presence.
  void onCreationDone() override;
  void onShutdownBegin() override;

  void serialize(sl::Message& message) const override;
  using UserImpl::deserialize;
  void deserialize(sl::Message& message, const tirem::VersionInfo& version) override;
  // The supporter's record exactly as serialize writes it, with the fields
  // the version reads; any other text gives false and changes nothing.
  bool readWrittenForm(std::string_view json, const tirem::VersionInfo& version) override;

  // Published functions.
  void askForJoinRemoteAccess(const std::string& caller, const InquiryIdentity& inquiry, const UserIdentity& asking,
                              const Result& onResult, const Failure& onError);
  void askForAllowRemoteSupport(const std::string& caller, const UserIdentity& asking, const Result& onResult,
                                const Failure& onError);

  void hookGeneralConfirmationRequest(const ConfirmationHandler& handler) { mConfirmationHandler = handler; }
  void unhookGeneralConfirmationRequest() { mConfirmationHandler.clear(); }
  void hookInquiryJoinedCallback(const InquiryJoinedHandler& handler) { mInquiryJoinedHandler = handler; }
  void unhookInquiryJoinedCallback() { mInquiryJoinedHandler.clear(); }

  // The inquiry found on the server, then attended or left; lookup and
  // inquiry errors go to onError unchanged.
  void joinInquiry(const std::string& caller, const InquiryIdentity& inquiry, const Result& onResult,
                   const Failure& onError) override;
  void leaveInquiry(const InquiryIdentity& inquiry, const Result& onResult, const Failure& onError) override;
  // "[]" at once.
  void dummy(const Result& onResult) const;

  // Handed on to the task list; sl_WrongState while the process has none.
  void downloadFrom(const std::string& caller, const UserIdentity& from, const SessionIdentity& session,
                    const Paths& paths, const Result& onResult, const Failure& onError) override;
  void downloadToDirectory(const std::string& caller, const UserIdentity& from, const SessionIdentity& session,
                           const Paths& paths, const std::string& directory, const bool& flag,
                           const Result& onResult, const Failure& onError) override;
  void uploadTo(const std::string& caller, const UserIdentity& to, const SessionIdentity& session,
                const Paths& paths, const Result& onResult, const Failure& onError) override;
  void uploadToDirectory(const std::string& caller, const UserIdentity& to, const SessionIdentity& session,
                         const Paths& paths, const std::string& directory, const bool& flag, const Result& onResult,
                         const Failure& onError) override;

  // Login and logoff of the own supporter; `result` is called once, on
  // this thread.
  void loginAsTeamAdmin(const std::string& userName, const std::string& password, const LoginResult& result);
  void logoff(const LoginResult& result);
  bool isLoggedIn() const { return !mCompanyAccountIdentity.empty(); }

  // Account data.
  virtual CompanyAccountIdentity companyAccountIdentity() const { return mCompanyAccountIdentity; }
  void companyAccountIdentity(const CompanyAccountIdentity& identity);
  CompanyAccountNameIdentity companyAccountNameIdentity() const { return mCompanyAccountNameIdentity; }
  void companyAccountNameIdentity(const CompanyAccountNameIdentity& identity);
  DateTime logonTime() const { return mLogonTime; }
  void logonTime(const DateTime& time);
  virtual std::string accountName() const { return mAccountName; }
  std::string email() const { return mEmail; }
  std::string phone() const { return mPhone; }
  std::int32_t supporterRole() const { return mSupporterRole; }
  bool computerFound() const { return mComputerFound; }
  const SmartPtr<SupporterConfig>& supporterConfig() const { return mSupporterConfig; }
  // Forwarded to the profile, whose change notification brings the values
  // back; nothing before the first login made one.
  void email(const std::string& email);
  void phone(const std::string& phone);
  void alias(const std::string& alias) override;
  using UserImpl::alias;

  // "<computer UUID>/<logon name>".
  std::string logonPath() const override;
  // The user implementation's test and equal display names.
  bool isSameUser(const SmartPtr<User>& other) const override;

private:
  // The supporter's own fields of its record as read.
  struct AccountRecord {
    std::string company, name, email, phone, account;
    DateTime logon;
    int role = 0;
  };
  // A record to read into: the fields a version may leave out hold their
  // present values.
  AccountRecord unreadAccount() const;
  // Replaces the held account fields by the read ones; one notification for
  // any change.
  void takeAccount(const AccountRecord& read);

  void onNetworkConnectionChanged();
  void evaluateJoinRequestAnswer(UserAnswer answer, const InquiryIdentity& inquiry, const Result& onResult,
                                 const Failure& onError);
  void onInquirySessionJoined(const Result& onResult, const InquiryIdentity& inquiry);
  void withInquiry(const InquiryIdentity& inquiry, bool join, const Result& onResult, const Failure& onError);
  void transfer(bool download, const UserIdentity& user, const SessionIdentity& session, const Paths& paths,
                const std::string& directory, bool flag, const Result& onResult, const Failure& onError);

  void onLoginResult(hx::ErrorID error, const LoginResult& result);
  void onSupporterConfigChanged();
  void onCompanyAccountFound(const SmartPtr<DomainObject>& account, const LoginResult& result);
  void onCanAddSupporter(const SmartPtr<CompanyAccount>& account, const LoginResult& result);
  void onCompanyAccountError(hx::ErrorID error, const LoginResult& result);
  void onCompanyAccountFoundForLogoff(const SmartPtr<DomainObject>& account, const LoginResult& result);
  void onCompanyAccountErrorForLogoff(hx::ErrorID error, const LoginResult& result);

  SmartPtr<Authentication> mAuthentication;
  CompanyAccountIdentity mCompanyAccountIdentity;
  CompanyAccountNameIdentity mCompanyAccountNameIdentity;
  ConfirmationHandler mConfirmationHandler;
  InquiryJoinedHandler mInquiryJoinedHandler;
  SmartPtr<SupporterConfig> mSupporterConfig;
  std::string mEmail;
  std::string mPhone;
  std::string mAccountName;
  bool mComputerFound = false;
  DateTime mLogonTime;
  std::int32_t mSupporterRole = 1;
};

}  // namespace application::dm
