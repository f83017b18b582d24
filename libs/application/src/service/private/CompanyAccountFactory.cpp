#include "service/private/CompanyAccountFactory.h"

#include "RandomPattern.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "network/CompanyProperties.h"
#include "service/DO_Repository.h"

namespace application::service {

namespace {

using ErrorStep = void(hx::ErrorID);

// The answers with which the store says it holds no such object.
bool isNotFound(hx::ErrorID error)
{
  return error == hx::sl_UnknownType || error == hx::hx_DoesNotExists;
}

constexpr const char* cListTypes[] = {"Inquiries", "AssignedComputers", "InquiriesArchive"};

}  // namespace

SmartPtr<CompanyAccountFactory> CompanyAccountFactory::create(DO_Repository* repository)
{
  return SmartPtr<CompanyAccountFactory>(new CompanyAccountFactory(repository));
}

CompanyAccountFactory::CompanyAccountFactory(DO_Repository* repository) : FactoryLifeCycle(repository) {}

CompanyAccountFactory::~CompanyAccountFactory() = default;

void CompanyAccountFactory::findOrCreateForLocalAdmin(const dm::CompanyAccountIdentity& account,
                                                      const Success& success, const Failure& failure)
{
  startForAdmin(SmartPtr<::service::CompanyProperties>(), true, account, success, failure);
}

void CompanyAccountFactory::findOrCreateForTeamAdmin(const SmartPtr<::service::CompanyProperties>& properties,
                                                     const dm::CompanyAccountIdentity& account,
                                                     const Success& success, const Failure& failure)
{
  startForAdmin(properties, false, account, success, failure);
}

void CompanyAccountFactory::startForAdmin(const SmartPtr<::service::CompanyProperties>& properties, bool readOnly,
                                          const dm::CompanyAccountIdentity& account, const Success& success,
                                          const Failure& failure)
{
  const SmartPtr<dm::Authentication> authentication =
      objects() ? objects()->instance<dm::Authentication>() : SmartPtr<dm::Authentication>();
  if (!authentication || !authentication->isLoggedIn()) {
    if (failure) failure(hx::sl_SessionNotAuthenticated);
    return;
  }
  if (!start(account, success, failure)) return;
  mCompanyProperties = properties;
  mReadOnly = readOnly;
  objects()->findOnServer<dm::CompanyAccountSettings>(
      companySettingsId(),
      bindStep<void(const SmartPtr<dm::CompanyAccountSettings>&)>(
          &CompanyAccountFactory::onCompanyAccountSettingsFound),
      bindStep<ErrorStep>(&CompanyAccountFactory::onCompanyAccountSettingsError));
}

void CompanyAccountFactory::find_woCompanyAccountSettings(const dm::CompanyAccountIdentity& account,
                                                          const Success& success, const Failure& failure)
{
  if (start(account, success, failure)) findAccount();
}

bool CompanyAccountFactory::start(const dm::CompanyAccountIdentity& account, const Success& success,
                                  const Failure& failure)
{
  if (!objects()) {
    refuse(failure, hx::sl_ObjectIsFinishing);
    return false;
  }
  // Without a name every object of the company would be made under an
  // empty name.
  if (!account.hasTypeAndName()) {
    refuse(failure, hx::hx_WrongParameter);
    return false;
  }
  begin(success, failure);
  mAccountIdentity = account;
  return true;
}

dm::CompanyAccountSettingsIdentity CompanyAccountFactory::companySettingsId() const
{
  return dm::CompanyAccountSettingsIdentity(
      dm::Identity::createIdentifier(dm::CompanyAccountSettingsIdentity::cTypeName, accountName()));
}

std::string CompanyAccountFactory::accountName() const
{
  return dm::Identity(mAccountIdentity).name();
}

std::string CompanyAccountFactory::generateCompanyAccountName()
{
  return std::createUniqueNumber(cCompanyNumberPattern);
}

void CompanyAccountFactory::setCompanyPropertiesIfTeamSupporter(const SmartPtr<dm::CompanyAccount>& account) const
{
  if (mCompanyProperties && account) account->set(mCompanyProperties);
}

void CompanyAccountFactory::findAccount()
{
  objects()->findOnServer<dm::CompanyAccount>(
      dm::Identity(mAccountIdentity),
      bindStep<void(const SmartPtr<dm::CompanyAccount>&)>(&CompanyAccountFactory::onCompanyAccountFound),
      bindStep<ErrorStep>(&CompanyAccountFactory::onCompanyAccountError));
}

void CompanyAccountFactory::onCompanyAccountSettingsFound(const SmartPtr<dm::CompanyAccountSettings>& settings)
{
  mSettings = settings;
  findAccount();
}

void CompanyAccountFactory::onCompanyAccountSettingsError(hx::ErrorID error)
{
  if (!isNotFound(error)) return onFailure(error);
  ServerDO_Repository* server = objects()->serverDO_Repo();
  if (!server) return onFailure(hx::sl_WrongState);
  server->createAs<dm::CompanyAccountSettings>(
      companySettingsId(), std::string(), boost::function<void(const SmartPtr<dm::CompanyAccountSettings>&)>(),
      bindStep<void(const SmartPtr<dm::CompanyAccountSettings>&)>(
          &CompanyAccountFactory::onCompanyAccountSettingsFound),
      bindStep<ErrorStep>(&CompanyAccountFactory::onFailure));
}

void CompanyAccountFactory::onCompanyAccountFound(const SmartPtr<dm::CompanyAccount>& account)
{
  account->set(mSettings);
  setCompanyPropertiesIfTeamSupporter(account);
  succeed(SmartPtr<dm::DomainObject>(account.get()));
}

void CompanyAccountFactory::onCompanyAccountError(hx::ErrorID error)
{
  if (!isNotFound(error)) return onFailure(error);
  tryCreateCompanyAccountName(generateCompanyAccountName());
}

void CompanyAccountFactory::tryCreateCompanyAccountName(const std::string& number)
{
  ServerDO_Repository* server = objects()->serverDO_Repo();
  if (!server) return onFailure(hx::sl_WrongState);
  ++mNameAttempts;
  // A new lock code for every attempt: the store refuses a name object whose
  // key another lock code holds, which is how a taken number shows.
  const std::string lockCode = std::createUID(cLockCodePattern);
  const dm::CompanyAccountIdentity account(mAccountIdentity);
  server->createAs<dm::CompanyAccountName>(
      dm::Identity(dm::Identity::createIdentifier(dm::CompanyAccountName::cTypeName, number)), lockCode,
      boost::function<void(const SmartPtr<dm::CompanyAccountName>&)>(
          [account](const SmartPtr<dm::CompanyAccountName>& name) { name->set(account); }),
      bindStep<void(const SmartPtr<dm::CompanyAccountName>&)>(&CompanyAccountFactory::onCompanyAccountNameCreated),
      bindStep<ErrorStep>(&CompanyAccountFactory::onCompanyAccountNameError));
}

void CompanyAccountFactory::onCompanyAccountNameError(hx::ErrorID error)
{
  // Only a taken number is worth another number; a store that is down
  // answers at once and would keep the thread spinning.
  if (error != hx::dl_WrongLockCode || mNameAttempts >= cMaxNameAttempts) return onFailure(error);
  tryCreateCompanyAccountName(generateCompanyAccountName());
}

void CompanyAccountFactory::onCompanyAccountNameCreated(const SmartPtr<dm::CompanyAccountName>& name)
{
  mNameObject = name;
  ServerDO_Repository* server = objects()->serverDO_Repo();
  if (!server) return onFailure(hx::sl_WrongState);
  const SmartPtr<hx::delegate::SyncCallbacks> lists =
      collect<CompanyAccountFactory>(&CompanyAccountFactory::onAllObjsFound, &CompanyAccountFactory::onFailure);
  for (const char* type : cListTypes) {
    const boost::function<void()> created = lists->bindSuccess();
    server->create(type, accountName(), std::string(),
                   Success([created](const SmartPtr<dm::DomainObject>&) { created(); }), lists->bindError());
  }
}

void CompanyAccountFactory::onAllObjsFound()
{
  ServerDO_Repository* server = objects()->serverDO_Repo();
  if (!server) return onFailure(hx::sl_WrongState);
  const dm::CompanyAccountNameIdentity nameIdentity(mNameObject->getIdentity());
  const SmartPtr<::service::CompanyProperties> properties = mCompanyProperties;
  const SmartPtr<dm::CompanyAccountSettings> settings = mSettings;
  const bool readOnly = mReadOnly;
  const boost::function<void(const SmartPtr<dm::CompanyAccount>&)> configure =
      [nameIdentity, properties, settings, readOnly](const SmartPtr<dm::CompanyAccount>& account) {
        account->set(nameIdentity);
        account->set(properties);
        account->set(settings);
        account->set(readOnly);
      };
  // The caller hears from the account's creation itself, but only while
  // the facade lives.
  const hx::AliveCheck facade = objects()->lifesign();
  const Success success = successCallback();
  const Failure failure = failureCallback();
  server->createAs<dm::CompanyAccount>(
      dm::Identity(mAccountIdentity), std::string(), configure,
      boost::function<void(const SmartPtr<dm::CompanyAccount>&)>(
          [facade, success](const SmartPtr<dm::CompanyAccount>& account) {
            if (facade.isAlive() && success) success(SmartPtr<dm::DomainObject>(account.get()));
          }),
      Failure([facade, failure](hx::ErrorID error) {
        if (facade.isAlive() && failure) failure(error);
      }));
  finish();
}

void CompanyAccountFactory::onFailure(hx::ErrorID error)
{
  hx::merge(&mLastError, error);
  fail(mLastError);
}

}  // namespace application::service
