#include "domainmodel/authentication/AuthenticationImpl.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "network/AuthService.h"
#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

namespace application::dm {

AuthenticationImpl::AuthenticationImpl() : mCompanyProperties(new ::service::CompanyProperties) {}

AuthenticationImpl::~AuthenticationImpl()
{
  disconnect_all();
}

void AuthenticationImpl::onCreationDone()
{
  Authentication::onCreationDone();
  if (serviceRepository()) mAuthService = serviceRepository()->instance<::service::AuthService>();
  if (mAuthService) mAuthService->onChangesNotify(this, &AuthenticationImpl::onServiceChanged);
}

void AuthenticationImpl::onShutdownBegin()
{
  disconnect_all();
  Authentication::onShutdownBegin();
}

bool AuthenticationImpl::isWorking() const
{
  return mAuthService && mAuthService->isWorking();
}

void AuthenticationImpl::login_wAccount(const std::string& userName, const std::string& password,
                                        const Result& result)
{
  if (!mAuthService) return failWithoutService(result);
  // The service answers on its own thread, which is this object's; the
  // watch drops an answer that comes after the shutdown.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  const SmartPtr<AuthenticationImpl> self(this);
  mAuthService->loginViaUserCredentials(
      userName, password,
      [self, watch, result](const std::string& account, const SmartPtr<::service::CompanyProperties>& properties,
                            const SmartPtr<::service::SupporterDescriptionValue>& description) {
        if (watch->isLive()) self->onLoginViaCredentialsSuccess(account, properties, description, result);
      },
      [self, watch, result](hx::ErrorID error) {
        if (watch->isLive()) self->onFailure(error, result);
      });
}

void AuthenticationImpl::logoff(const Result& result)
{
  if (!mAuthService) return failWithoutService(result);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  const SmartPtr<AuthenticationImpl> self(this);
  mAuthService->logoff(
      [self, watch, result] {
        if (watch->isLive()) self->onLogOffSuccess(result);
      },
      [self, watch, result](hx::ErrorID error) {
        if (watch->isLive()) self->onFailure(error, result);
      });
}

void AuthenticationImpl::onLoginViaCredentialsSuccess(const std::string& companyAccountId,
                                                      const SmartPtr<::service::CompanyProperties>& properties,
                                                      const SmartPtr<::service::SupporterDescriptionValue>& description,
                                                      const Result& result)
{
  setLoggedInOff(true);
  // The service hands a decoded value always; an empty one still must not
  // leave the company properties absent.
  companyProperties(properties ? properties : SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties));
  companyIdentity(CompanyAccountIdentity(companyAccountId));
  supporterConfig(description);
  updateLastLogon();
  lastError(hx::NoError);
  // Skipped when empty, as on the failure paths: an empty function would
  // throw out of a queued call.
  if (result) result(lastError());
}

// Without the service nobody can answer; the caller still hears once,
// after the call has returned.
void AuthenticationImpl::failWithoutService(const Result& result)
{
  const SmartPtr<hx::threading::ThreadInfo> home = SingleThreadPolicy::getThreadInfo();
  hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                       this, &AuthenticationImpl::onFailure, hx::sl_WrongState, result, home,
                                       nullptr)));
}

void AuthenticationImpl::onFailure(hx::ErrorID error, const Result& result)
{
  reset(error);
  if (result) result(lastError());
}

void AuthenticationImpl::onLogOffSuccess(const Result& result)
{
  reset(hx::NoError);
  if (result) result(lastError());
}

void AuthenticationImpl::setLoggedInOff(bool loggedIn)
{
  if (loggedIn == mLoggedIn) return;
  mLoggedIn = loggedIn;
  notifyChange();
}

void AuthenticationImpl::companyProperties(const SmartPtr<::service::CompanyProperties>& properties)
{
  if (properties == mCompanyProperties) return;
  mCompanyProperties = properties;
  notifyChange();
}

void AuthenticationImpl::companyIdentity(const CompanyAccountIdentity& identity)
{
  if (identity == mCompanyIdentity) return;
  mCompanyIdentity = identity;
  notifyChange();
}

void AuthenticationImpl::supporterConfig(const SmartPtr<::service::SupporterDescriptionValue>& description)
{
  if (description == mSupporterDescription) return;
  mSupporterDescription = description;
  notifyChange();
}

void AuthenticationImpl::updateLastLogon()
{
  const SmartPtr<::service::RpcService> rpc =
      serviceRepository() ? serviceRepository()->instance<::service::RpcService>() : SmartPtr<::service::RpcService>();
  const DateTime now = rpc ? DateTime(rpc->currentServerTime()) : DateTime::Current();
  if (now == mLastLogon) return;
  mLastLogon = now;
  notifyChange();
}

void AuthenticationImpl::reset(hx::ErrorID error)
{
  setLoggedInOff(false);
  companyProperties(SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties));
  companyIdentity(CompanyAccountIdentity());
  lastError(error);
}

}  // namespace application::dm
