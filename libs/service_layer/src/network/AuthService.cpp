#include "network/AuthService.h"

#include "delegate/Signal.h"
#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/ResultDecoding.h"
#include "rpc/RpcService.h"

namespace service {

AuthService::AuthService() = default;

AuthService::~AuthService()
{
  disconnect_all();
}

void AuthService::onCreationDone()
{
  Service::onCreationDone();
  SmartPtr<RpcService> rpc = getRpcService();
  if (!rpc) return;
  rpc->changeSignal().connect(this, &AuthService::notifyChange, getThreadInfo());
  rpc->notifyChange();
}

void AuthService::onShutdownBegin()
{
  disconnect_all();
  Service::onShutdownBegin();
}

SmartPtr<RpcService> AuthService::getRpcService()
{
  if (!mRpcService && serviceRepository()) mRpcService = serviceRepository()->instance<RpcService>();
  return mRpcService;
}

bool AuthService::isWorking() const
{
  return mRpcService && mRpcService->isConnected();
}

void AuthService::call(const std::string& method, const std::string& params,
                       const boost::function<void(const std::string&)>& onResult, const ErrorCallback& onError)
{
  SmartPtr<RpcService> rpc = getRpcService();
  if (!rpc) return results::postError(onError, hx::sl_NotConnectedToServer);
  rpc->rpc2server(method, params, onResult, onError);
}

void AuthService::callDone(const std::string& method, const std::string& params, const Done& onSuccess,
                           const ErrorCallback& onError)
{
  call(method, params, [onSuccess](const std::string&) {
    if (onSuccess) onSuccess();
  }, onError);
}

void AuthService::loginViaUserCredentials(const std::string& userName, const std::string& password,
                                          const OnLogin& onSuccess, const ErrorCallback& onError)
{
  // Queued to this service's thread when the answer arrives on another one.
  const auto deliver = hx::delegate::bind(this, &AuthService::onLoginViaCredentialsSuccess, getThreadInfo());
  call("auth::loginViaUserCredentials", sl::Args(userName, password),
       results::oneShot<std::string, std::string, SmartPtr<SupporterDescriptionValue>, SmartPtr<CompanyProperties>>(
           [deliver, onSuccess](const std::string& accountId, const std::string&,
                                const SmartPtr<SupporterDescriptionValue>& supporter,
                                const SmartPtr<CompanyProperties>& company) {
             deliver(accountId, company, supporter, onSuccess);
           },
           onError),
       onError);
}

void AuthService::onLoginViaCredentialsSuccess(const std::string& companyAccountId,
                                               const SmartPtr<CompanyProperties>& company,
                                               const SmartPtr<SupporterDescriptionValue>& supporter,
                                               const OnLogin& onSuccess)
{
  if (onSuccess) onSuccess(companyAccountId, company, supporter);
}

void AuthService::logoff(const Done& onSuccess, const ErrorCallback& onError)
{
  callDone("auth::logoff", "[]", onSuccess, onError);
}

void AuthService::identifyCompany(const std::string& companyId, const OnCompany& onSuccess,
                                  const ErrorCallback& onError)
{
  call("auth::identify", sl::Args(companyId),
       results::oneShot<SmartPtr<CompanyProperties>>(
           [onSuccess](const SmartPtr<CompanyProperties>& company) {
             if (onSuccess) onSuccess(company);
           },
           onError),
       onError);
}

void AuthService::bindEndpoint(const std::string& endpointName, const std::string& uid, const Done& onSuccess,
                               const ErrorCallback& onError)
{
  callDone("auth::bindEndpoint", sl::Args(endpointName, uid), onSuccess, onError);
}

}  // namespace service
