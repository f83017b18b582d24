#include "domainmodel/user/Supporter.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/OnOwnThread.h"
#include "domainmodel/user/StoredVersion.h"
#include "domainmodel/user/SupporterConfig.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/JsonMessage.h"
#include "presentation/Message.h"
#include "presentation/PlainJsonCursor.h"
#include "service/DO_Repository.h"
#include "service/private/ComputerFactory.h"
#include "service/private/SupporterConfigFactory.h"
#include "threading/Post.h"

#include <QCoreApplication>

namespace application::dm {

const char* const Supporter::cJoinTitle = "Ein Kollege benötigt Ihre Expertise";
const char* const Supporter::cJoinQuestion = "Kollege %0 möchte Sie zu seiner Fernwartung hinzuholen.";
const char* const Supporter::cRemoteSupportTitle = "Zugriffsanfrage";
const char* const Supporter::cRemoteSupportQuestion = "%1 möchte mit dem Support beginnen. Stimmen Sie zu?";

namespace {

std::string translatedForSupporter(const char* text)
{
  return QCoreApplication::translate("QObject", text).toUtf8().toStdString();
}

template <class T>
bool copyIfChanged(T& field, const T& value)
{
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

Supporter::Supporter() = default;

Supporter::~Supporter()
{
  disconnect_all();
}

void Supporter::onCreationDone()
{
  UserImpl::onCreationDone();
  registerFunction("askForJoinRemoteAccess", &Supporter::askForJoinRemoteAccess);
  registerFunction("askForAllowRemoteSupport", &Supporter::askForAllowRemoteSupport);
  if (!isMyself() || !repository()) return;
  mAuthentication = repository()->instance<Authentication>();
  const SmartPtr<LocalWindowsSessionResource> local = repository()->instance<LocalWindowsSessionResource>();
  if (local && local->mResource) windowsSessionResource(Identity(local->mResource->getAddr()));
  if (const SmartPtr<::service::OS_AbstractionService> os = osApi()) logonName(os->userName());
  repository()->changedConnectionEvent().connect(this, &Supporter::onNetworkConnectionChanged, getThreadInfo());
  onNetworkConnectionChanged();
}

void Supporter::onShutdownBegin()
{
  disconnect_all();
  UserImpl::onShutdownBegin();
}

// ---- record ----------------------------------------------------------------

void Supporter::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  UserImpl::serialize(message);
  message.WriteString(mCompanyAccountIdentity);
  message.WriteString(mCompanyAccountNameIdentity);
  message.WriteString(mEmail);
  message.WriteString(mPhone);
  message.WriteString(mAccountName);
  mLogonTime.serialize(message);
  message.WriteSignedInt(mSupporterRole);
}

void Supporter::deserialize(sl::Message& message, const tirem::VersionInfo& version)
{
  const StoredVersion stored(version);
  AccountRecord read = unreadAccount();
  // A peer's record: one that breaks off or holds a wrong kind of value
  // keeps the supporter's fields (the user part keeps its own by its rules).
  try {
    sl::ReadComplexTypeScope scope(message);
    UserImpl::deserialize(message, version);
    message.ReadString(read.company);
    message.ReadString(read.name);
    message.ReadString(read.email);
    message.ReadString(read.phone);
    if (stored.carries("1.1")) message.ReadString(read.account);
    if (stored.carries("1.3")) read.logon.deserialize(message);
    if (stored.carries("1.4")) message.ReadSignedInt(read.role);
  } catch (const std::exception& error) {
    HX_LOG(hx::LogWarning) << "supporter record not read: " << error.what();
    return;
  } catch (...) {
    HX_LOG(hx::LogWarning) << "supporter record not read";
    return;
  }
  takeAccount(read);
}

bool Supporter::readWrittenForm(std::string_view json, const tirem::VersionInfo& version)
{
  const StoredVersion stored(version);
  sl::PlainJsonCursor cursor(json);
  Record user = unreadRecord();
  AccountRecord read = unreadAccount();
  std::string logon;
  std::int64_t role = 0;
  if (!cursor.openArray() || !cursor.openArray() || !readWrittenRecord(cursor, version, user) ||
      !cursor.readString(read.company) || !cursor.readString(read.name) || !cursor.readString(read.email) ||
      !cursor.readString(read.phone))
    return false;
  if (stored.carries("1.1") && !cursor.readString(read.account)) return false;
  const bool withLogon = stored.carries("1.3");
  if (withLogon && !cursor.readString(logon)) return false;
  const bool withRole = stored.carries("1.4");
  if (withRole && !cursor.readInteger(role)) return false;
  if (!cursor.closeArray() || !cursor.closeArray()) return false;
  if (withLogon) read.logon = DateTime::fromReadText(logon);
  if (withRole) read.role = low32(role);
  // In the message's order: the user part's notification, then the
  // supporter's.
  takeRecord(user);
  takeAccount(read);
  return true;
}

Supporter::AccountRecord Supporter::unreadAccount() const
{
  AccountRecord read;
  read.account = mAccountName;
  read.logon = mLogonTime;
  read.role = mSupporterRole;
  return read;
}

void Supporter::takeAccount(const AccountRecord& read)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mCompanyAccountIdentity, CompanyAccountIdentity(read.company));
  notify.copy(mCompanyAccountNameIdentity, CompanyAccountNameIdentity(read.name));
  notify.copy(mEmail, read.email);
  notify.copy(mPhone, read.phone);
  notify.copy(mAccountName, read.account);
  notify.copy(mLogonTime, read.logon);
  notify.copy(mSupporterRole, static_cast<std::int32_t>(read.role));
}

// ---- accessors -------------------------------------------------------------

void Supporter::companyAccountIdentity(const CompanyAccountIdentity& identity)
{
  if (copyIfChanged(mCompanyAccountIdentity, identity)) notifyChange();
}

void Supporter::companyAccountNameIdentity(const CompanyAccountNameIdentity& identity)
{
  if (copyIfChanged(mCompanyAccountNameIdentity, identity)) notifyChange();
}

void Supporter::logonTime(const DateTime& time)
{
  if (copyIfChanged(mLogonTime, time)) notifyChange();
}

void Supporter::email(const std::string& email)
{
  if (mSupporterConfig) mSupporterConfig->email(email);
}

void Supporter::phone(const std::string& phone)
{
  if (mSupporterConfig) mSupporterConfig->phone(phone);
}

void Supporter::alias(const std::string& alias)
{
  if (mSupporterConfig) mSupporterConfig->name(alias);
}

std::string Supporter::logonPath() const
{
  return std::string(computerUUID()) + "/" + logonName();
}

bool Supporter::isSameUser(const SmartPtr<User>& other) const
{
  return UserImpl::isSameUser(other) && other->displayName() == displayName();
}

// ---- computer presence -----------------------------------------------------

void Supporter::onNetworkConnectionChanged()
{
  if (mComputerFound || !repository() || !repository()->isConnectedToServer()) return;
  const SmartPtr<service::ComputerFactory> factory = service::ComputerFactory::create(repository());
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  factory->createOrFindComputer(
      [this, watch](const SmartPtr<DomainObject>&) {
        if (watch->isLive()) mComputerFound = true;
      },
      // A failure is not reported: the next connection change tries again.
      service::ComputerFactory::Failure(), factory);
}

// ---- questions -------------------------------------------------------------

void Supporter::askForJoinRemoteAccess(const std::string&, const InquiryIdentity& inquiry, const UserIdentity& asking,
                                       const Result& onResult, const Failure& onError)
{
  if (!mConfirmationHandler) return notifySuccess(onResult);
  const AnswerCallback answer = onOwnThread<UserAnswer>(
      this, boost::function<void(UserAnswer)>([this, inquiry, onResult, onError](UserAnswer value) {
        evaluateJoinRequestAnswer(value, inquiry, onResult, onError);
      }));
  mConfirmationHandler(answer, asking, translatedForSupporter(cJoinTitle), translatedForSupporter(cJoinQuestion));
}

void Supporter::evaluateJoinRequestAnswer(UserAnswer answer, const InquiryIdentity& inquiry, const Result& onResult,
                                          const Failure& onError)
{
  switch (answer) {
  case AnswerAgreed: {
    const SmartPtr<Supporter> self(this);
    invoke("joinInquiry", &User::joinInquiry, inquiry,
           boost::function<void()>([self, onResult, inquiry] { self->onInquirySessionJoined(onResult, inquiry); }),
           onError);
    return;
  }
  case AnswerNotInTime:
    onError(hx::sl_TimeOut);
    return;
  case AnswerRefusedBusy:
    onError(hx::sl_NoMoreSessionsSupported);
    return;
  default:
    // Refused, and any value no question defines: the asker must not wait
    // for its own time-out.
    onError(hx::hx_UserCanceldAction);
    return;
  }
}

void Supporter::onInquirySessionJoined(const Result& onResult, const InquiryIdentity& inquiry)
{
  if (mInquiryJoinedHandler) mInquiryJoinedHandler(inquiry);
  notifySuccess(onResult);
}

void Supporter::askForAllowRemoteSupport(const std::string&, const UserIdentity& asking, const Result& onResult,
                                         const Failure& onError)
{
  if (!mConfirmationHandler) return forewardUserAnswer(AnswerRefused, onResult, onError);
  const AnswerCallback answer = onOwnThread<UserAnswer>(
      this, boost::function<void(UserAnswer)>(
                [onResult, onError](UserAnswer value) { forewardUserAnswer(value, onResult, onError); }));
  mConfirmationHandler(answer, asking, translatedForSupporter(cRemoteSupportTitle), translatedForSupporter(cRemoteSupportQuestion));
}

// ---- inquiries -------------------------------------------------------------

void Supporter::joinInquiry(const std::string&, const InquiryIdentity& inquiry, const Result& onResult,
                            const Failure& onError)
{
  withInquiry(inquiry, true, onResult, onError);
}

void Supporter::leaveInquiry(const InquiryIdentity& inquiry, const Result& onResult, const Failure& onError)
{
  withInquiry(inquiry, false, onResult, onError);
}

void Supporter::withInquiry(const InquiryIdentity& inquiry, bool join, const Result& onResult,
                            const Failure& onError)
{
  if (!repository()) {
    if (onError) onError(hx::sl_ObjectIsFinishing);
    return;
  }
  const SmartPtr<Supporter> self(this);
  repository()->findOnServer<Inquiry>(
      inquiry,
      boost::function<void(const SmartPtr<Inquiry>&)>([self, join, onResult, onError](const SmartPtr<Inquiry>& found) {
        const Inquiry::Done done = [onResult] { notifySuccess(onResult); };
        if (join)
          found->attendVeryFirstTime(SmartPtr<User>(self.get()), done, onError);
        else
          found->leaveByClientItself(SmartPtr<User>(self.get()), done, onError);
      }),
      onError);
}

void Supporter::dummy(const Result& onResult) const
{
  notifySuccess(onResult);
}

// ---- file transfers --------------------------------------------------------

void Supporter::downloadFrom(const std::string&, const UserIdentity& from, const SessionIdentity& session,
                             const Paths& paths, const Result& onResult, const Failure& onError)
{
  transfer(true, from, session, paths, std::string(), false, onResult, onError);
}

void Supporter::downloadToDirectory(const std::string&, const UserIdentity& from, const SessionIdentity& session,
                                    const Paths& paths, const std::string& directory, const bool& flag,
                                    const Result& onResult, const Failure& onError)
{
  transfer(true, from, session, paths, directory, flag, onResult, onError);
}

void Supporter::uploadTo(const std::string&, const UserIdentity& to, const SessionIdentity& session,
                         const Paths& paths, const Result& onResult, const Failure& onError)
{
  transfer(false, to, session, paths, std::string(), false, onResult, onError);
}

void Supporter::uploadToDirectory(const std::string&, const UserIdentity& to, const SessionIdentity& session,
                                  const Paths& paths, const std::string& directory, const bool& flag,
                                  const Result& onResult, const Failure& onError)
{
  transfer(false, to, session, paths, directory, flag, onResult, onError);
}

void Supporter::transfer(bool download, const UserIdentity& user, const SessionIdentity& session,
                         const Paths& paths, const std::string& directory, bool flag, const Result& onResult,
                         const Failure& onError)
{
  // A process without a task list has nobody to run the transfer: the
  // caller hears so instead of waiting.
  const SmartPtr<TaskList> tasks = repository() ? repository()->instance<TaskList>() : SmartPtr<TaskList>();
  if (!tasks) {
    if (onError) onError(hx::sl_WrongState);
    return;
  }
  if (download)
    tasks->createAndStartFileDownload(user, session, paths, directory, flag, onResult, onError);
  else
    tasks->createAndStartFileUpload(user, session, paths, directory, flag, onResult, onError);
}

// ---- login and logoff ------------------------------------------------------

void Supporter::loginAsTeamAdmin(const std::string& userName, const std::string& password,
                                 const LoginResult& result)
{
  if (!mAuthentication) {
    if (result) result(hx::sl_WrongState);
    return;
  }
  mAuthentication->login_wAccount(
      userName, password,
      onOwnThread<hx::ErrorID>(this, boost::function<void(hx::ErrorID)>(
                                         [this, result](hx::ErrorID error) { onLoginResult(error, result); })));
}

void Supporter::onLoginResult(hx::ErrorID error, const LoginResult& result)
{
  if (error != hx::NoError) {
    if (result) result(error);
    return;
  }
  logonTime(mAuthentication->lastLogon());
  const SmartPtr<service::SupporterConfigFactory> factory = service::SupporterConfigFactory::create(*repository());
  if (mSupporterConfig) mSupporterConfig->changeSignal().disconnect(this);
  mSupporterConfig = factory->createSupporterConfig(mAuthentication->supporterConfig(), *this);
  mSupporterConfig->changeSignal().connect(this, &Supporter::onSupporterConfigChanged, getThreadInfo());
  onSupporterConfigChanged();
  mAccountName = mSupporterConfig->accountName();

  const auto found = onOwnThread<const SmartPtr<DomainObject>&>(
      this, boost::function<void(const SmartPtr<DomainObject>&)>(
                [this, result](const SmartPtr<DomainObject>& account) { onCompanyAccountFound(account, result); }));
  const auto failed = onOwnThread<hx::ErrorID>(
      this, boost::function<void(hx::ErrorID)>(
                [this, result](hx::ErrorID accountError) { onCompanyAccountError(accountError, result); }));
  if (mSupporterConfig->isLocalAdmin())
    repository()->createOrFindCompanyAccountForLocalAdmin(mAuthentication->companyIdentity(), found, failed);
  else
    repository()->createOrFindCompanyAccountForTeamAdmin(mAuthentication->companyProperties(),
                                                         mAuthentication->companyIdentity(), found, failed);
}

void Supporter::onSupporterConfigChanged()
{
  if (!mSupporterConfig) return;
  bool changed = copyIfChanged(mEmail, mSupporterConfig->email());
  changed = copyIfChanged(mPhone, mSupporterConfig->phone()) || changed;
  changed = copyIfChanged(mSupporterRole, static_cast<std::int32_t>(mSupporterConfig->authRole())) || changed;
  UserImpl::alias(mSupporterConfig->name());
  if (changed) notifyChange();
}

void Supporter::onCompanyAccountFound(const SmartPtr<DomainObject>& account, const LoginResult& result)
{
  const SmartPtr<CompanyAccount> company = checkedCast<CompanyAccount>(account);
  if (!company) return onCompanyAccountError(hx::sl_WrongType, result);
  onCanAddSupporter(company, result);
}

void Supporter::onCanAddSupporter(const SmartPtr<CompanyAccount>& account, const LoginResult& result)
{
  account->addAvailableSupporter(*this);
  companyAccountIdentity(CompanyAccountIdentity(account->getIdentity()));
  companyAccountNameIdentity(account->companyAccountNameIdentity());
  if (result) result(hx::NoError);
}

void Supporter::onCompanyAccountError(hx::ErrorID error, const LoginResult& result)
{
  companyAccountIdentity(CompanyAccountIdentity());
  if (result) result(error);
}

void Supporter::logoff(const LoginResult& result)
{
  if (!repository() || !mAuthentication) {
    if (result) result(hx::sl_WrongState);
    return;
  }
  repository()->findOnServer(
      mCompanyAccountIdentity,
      onOwnThread<const SmartPtr<DomainObject>&>(
          this, boost::function<void(const SmartPtr<DomainObject>&)>([this, result](const SmartPtr<DomainObject>& a) {
            onCompanyAccountFoundForLogoff(a, result);
          })),
      onOwnThread<hx::ErrorID>(this, boost::function<void(hx::ErrorID)>([this, result](hx::ErrorID error) {
                                 onCompanyAccountErrorForLogoff(error, result);
                               })));
}

void Supporter::onCompanyAccountFoundForLogoff(const SmartPtr<DomainObject>& account, const LoginResult& result)
{
  if (const SmartPtr<CompanyAccount> company = checkedCast<CompanyAccount>(account))
    company->removedAvailableSupporter(*this);
  companyAccountIdentity(CompanyAccountIdentity());
  mAuthentication->logoff(result);
}

void Supporter::onCompanyAccountErrorForLogoff(hx::ErrorID, const LoginResult& result)
{
  // A lookup that fails does not keep the supporter logged in.
  companyAccountIdentity(CompanyAccountIdentity());
  mAuthentication->logoff(result);
}

}  // namespace application::dm
