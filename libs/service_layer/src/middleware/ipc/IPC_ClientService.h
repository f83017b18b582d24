#pragma once
// service::IPC_ClientService, "IPC_ClientService": reaches the program's
// other processes. For each privilege it was asked to connect to, it reads
// the URL and session token that the process of that privilege published
// in the per-user settings, keeps one JSON-RPC endpoint connected there,
// and looks again every retry period (cRetryPeriodMs): a new URL, a lost
// link or a failed connection leads to a new endpoint (with a new factory
// and network thread) in the next pass; a connected endpoint with an
// unchanged URL stays.
//
// Looked up only for SHUTDOWN_ALL_INSTANCES, STARTED_BY_SERVICE_AS_INTERACTIVE,
// STARTED_BY_USER_AS_INTERACTIVE and values above 6; the others (the
// service process among them) never have an endpoint here, so their calls
// fail with sl_NotConnectedToServer.
//
// Bad input: a missing key, "/", a URL without host or port, and a URL
// whose host is not a loopback address give no endpoint; the passes go on.
// A call to a privilege without an endpoint reports sl_NotConnectedToServer
// later, on the service's thread, never inside the call.
//
// Shutdown stops every pending pass and shuts every endpoint down (their
// pending calls end with sl_ObjectIsFinishing).
//
// Thread rule: that of Service; the thread needs a queue. The passes are
// timed on the timer thread and run here as queued calls.
#include "ProductEnums.h"
#include "delegate/SmartPtr.h"
#include "middleware/common/RpcEndpoint.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <map>
#include <string>

namespace service {

class IPC_ClientService : public Service {
public:
  static constexpr const char cServiceName[] = "IPC_ClientService";
  static constexpr unsigned int cReplyTimeOutMs = 15000;
  static constexpr unsigned int cRetryPeriodMs = 1500;
  using ResultCallback = middleware::RpcEndpoint::ResultCallback;
  using ErrorCallback = middleware::RpcEndpoint::ErrorCallback;

  IPC_ClientService();
  ~IPC_ClientService() override;

  void onShutdownBegin() override;

  // Starts the passes for the privilege (the first one now).
  void connect(norvale::PrivilegeOfProcess privilege);
  // One pass; see above.
  void tryReConnect(const sl::Url& previous, norvale::PrivilegeOfProcess privilege);
  // Stops the privilege's pending pass and shuts its endpoint down.
  void tryShutdownEndpoint(norvale::PrivilegeOfProcess privilege);

  bool isConnected(norvale::PrivilegeOfProcess privilege) const;
  bool hasEndpoint(norvale::PrivilegeOfProcess privilege) const;
  SmartPtr<middleware::RpcEndpoint> endpoint(norvale::PrivilegeOfProcess privilege) const;
  void rpc(norvale::PrivilegeOfProcess privilege, const middleware::Addr& addr, const std::string& params,
           const ResultCallback& onResult, const ErrorCallback& onError);
  void res(norvale::PrivilegeOfProcess privilege, const middleware::Addr& addr, const std::string& params,
           const ResultCallback& onResult, const ErrorCallback& onError);
  void rpc2Service(const middleware::Addr& addr, const std::string& params, const ResultCallback& onResult,
                   const ErrorCallback& onError);

  // Tests shorten the period between passes.
  void setRetryPeriodMs(unsigned int ms) { mRetryPeriodMs = ms; }
  // Whether the published value of the privilege is read at all.
  static bool isLookedUp(norvale::PrivilegeOfProcess privilege);

private:
  using Call = void (middleware::RpcEndpoint::*)(const middleware::Addr&, const std::string&,
                                                 const ResultCallback&, const ErrorCallback&);

  void call(Call method, norvale::PrivilegeOfProcess privilege, const middleware::Addr& addr,
            const std::string& params, const ResultCallback& onResult, const ErrorCallback& onError);
  void startRetry(const sl::Url& current, norvale::PrivilegeOfProcess privilege);
  void onEndpointSessionChange();

  std::map<norvale::PrivilegeOfProcess, SmartPtr<middleware::RpcEndpoint>> mEndpoints;
  std::map<norvale::PrivilegeOfProcess, long> mRetryTimers;
  unsigned int mRetryPeriodMs = cRetryPeriodMs;
};

}  // namespace service
