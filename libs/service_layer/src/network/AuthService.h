#pragma once
// service::AuthService, under the name "AuthService": the client of the
// server's "auth::" methods. Each operation is one one-shot call through
// the RPC service; exactly one callback runs later:
//
//   loginViaUserCredentials  "auth::loginViaUserCredentials" [user, password]
//                            -> [accountId, (unused text), supporter, company];
//                            onSuccess(accountId, company, supporter) on the
//                            service's own thread
//   logoff                   "auth::logoff" []
//   identifyCompany          "auth::identify" [companyId] -> [company]
//   bindEndpoint             "auth::bindEndpoint" [name, uid]
//
// Errors of the link and the server's error replies reach onError
// unchanged. A result that cannot be decoded is logged ("could not decode
// '<result>'") and ends in onError(sl_DataContentError). The password is
// never logged: this class logs no params, and the log scrubber blanks the
// log-in's params wherever the request text itself reaches a log line.
//
// The change notifications of the RPC service are repeated to the
// observers of this service, on its thread, until its shutdown.
//
// Thread rule: used on the thread of its registry. No lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <string>

namespace service {

class CompanyProperties;
class RpcService;
class SupporterDescriptionValue;

class AuthService : public Service {
public:
  static constexpr const char cServiceName[] = "AuthService";

  using OnLogin = boost::function<void(const std::string& companyAccountId, const SmartPtr<CompanyProperties>& company,
                                       const SmartPtr<SupporterDescriptionValue>& supporter)>;
  using OnCompany = boost::function<void(const SmartPtr<CompanyProperties>&)>;
  using Done = boost::function<void()>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  AuthService();
  ~AuthService() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  void loginViaUserCredentials(const std::string& userName, const std::string& password, const OnLogin& onSuccess,
                               const ErrorCallback& onError);
  void logoff(const Done& onSuccess, const ErrorCallback& onError);
  void identifyCompany(const std::string& companyId, const OnCompany& onSuccess, const ErrorCallback& onError);
  void bindEndpoint(const std::string& endpointName, const std::string& uid, const Done& onSuccess,
                    const ErrorCallback& onError);
  // The RPC service's connected state.
  bool isWorking() const;
  // The registry's RPC service, looked up once.
  SmartPtr<RpcService> getRpcService();

private:
  void onLoginViaCredentialsSuccess(const std::string& companyAccountId, const SmartPtr<CompanyProperties>& company,
                                    const SmartPtr<SupporterDescriptionValue>& supporter, const OnLogin& onSuccess);
  void call(const std::string& method, const std::string& params, const boost::function<void(const std::string&)>& onResult,
            const ErrorCallback& onError);
  void callDone(const std::string& method, const std::string& params, const Done& onSuccess,
                const ErrorCallback& onError);

  SmartPtr<RpcService> mRpcService;
};

}  // namespace service
