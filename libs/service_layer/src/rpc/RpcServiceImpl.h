#pragma once
// service::RpcServiceImpl: the RPC service over one JSON-RPC endpoint to the
// server. It follows the endpoint's session:
//
//   DISCONNECTED -> CONNECTING -> BINDING_NAME -> CONNECTED
//
// and back whenever the session changes. Each entry into BINDING_NAME reads
// the server clock ("utils::getServerTime", the offset is 0 when that fails
// or cannot be read) and binds the program's endpoint name at the server
// ("auth::bindEndpoint" with the name and a random uid kept for the life of
// the service). The first name is "<host>.$<pid in lowercase hex>", taken
// from the "OS_AbstractionService"; a reconnect asks for the previous name
// first. A name held by another endpoint (dl_WrongLockCode) is retried with
// the root, "_" and one to five random digits, at most cMaxBindAttempts
// names in all; after that, or on any other bind error, the error is logged
// and the service stays in BINDING_NAME (calls still go out, isConnected is
// false) until the session changes again. A bind answer that arrives after
// the session left BINDING_NAME is ignored. An endpoint that came with a
// home name of its own (set) keeps it and binds nothing.
//
// Calls of the four forms go to the endpoint unchanged; its errors reach
// the callers unchanged. Without an endpoint (not configured, or after
// shutdown) every call fails with sl_NotConnectedToServer, posted.
//
// Thread rule: bound to the thread of its registry (the main thread); the
// session changes and every answer are handled there. No lock.
#include "delegate/SmartPtr.h"
#include "rpc/RpcService.h"

#include <cstdint>
#include <string>

namespace service::middleware {
class RpcEndpoint;
}

namespace service {

class OS_AbstractionService;

class RpcServiceImpl : public RpcService {
public:
  enum State : std::int32_t { DISCONNECTED = 0, CONNECTING = 1, BINDING_NAME = 2, CONNECTED = 3 };

  static constexpr unsigned int cDefaultTimeOutMs = 15000;
  // Names asked for in one binding before a name held by others counts as
  // a bind error: without a bound, a server that refuses every name keeps
  // the program asking for ever.
  static constexpr int cMaxBindAttempts = 50;
  // The pattern of mUid and of the digits of suggested names.
  static constexpr const char cUidPattern[] = "~~~~~~~~";

  RpcServiceImpl();
  ~RpcServiceImpl() override;

  // The registry's configuration step: `service` is the RpcServiceImpl just
  // made; it gets the endpoint (set) and the reply time-out, handed on to
  // the endpoint in onCreationDone. A service of another type is left alone.
  static void configure(Service* service, SmartPtr<middleware::RpcEndpoint> endpoint, unsigned int timeOutMs);

  void onCreationDone() override;
  // The endpoint's onShutdownBegin (pending calls fail), the endpoint let
  // go, every signal connection of the service dropped.
  void onShutdownBegin() override;

  void rpc2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override;
  void res2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override;
  void rpc2client(const middleware::Addr& addr, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override;
  void res2client(const middleware::Addr& addr, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override;
  bool isConnecting() const override { return mState == CONNECTING || mState == BINDING_NAME; }
  bool isConnected() const override { return mState == CONNECTED; }
  const std::string& home() const override;
  // The monotonic clock plus the measured offset; before a successful
  // reading (offset 0) it counts from the monotonic clock's origin.
  hx::time::DateTime currentServerTime() const override;
  hx::time::DateTime connectServerTime() const override { return mConnectServerTime; }
  std::int64_t sessionServerTimeOffsetMs() const { return mServerTimeOffsetMs; }
  unsigned int sentMsgs() const override;
  unsigned int recMsgs() const override;
  // Handed to the endpoint; mTimeOutMs stays.
  void setTimeOutMs(unsigned int ms) override;
  middleware::RpcReceiver* rcv() override;

  // Takes the endpoint; one that already has a home name is used with that
  // name and binds nothing.
  void set(SmartPtr<middleware::RpcEndpoint> endpoint);
  SmartPtr<OS_AbstractionService> osApi() const;
  bool useEndpointnameAsHome() const { return mUseEndpointNameAsHome; }
  bool usePredefinedNameAsHome() const { return !mPredefinedName.empty(); }
  // The name as home, CONNECTED and the connect time, whatever the state.
  void acceptEndpointName(const std::string& name);
  void retryAproveEndpointName(const std::string& root, const std::string& uid, int attempt);

  State state() const { return mState; }
  const std::string& uid() const { return mUid; }
  unsigned int timeOutMs() const { return mTimeOutMs; }

  // Attempt 0: the root; then the root, "_" and (attempt + 1) / 2 random
  // digits, five from attempt 9 on.
  static std::string suggestName(const std::string& root, int attempt);

private:
  void onSessionChangeEvent();
  void setState(State state);
  void getInitialServerDate();
  void onSetInitialServerDate(const std::string& date, unsigned int ms);
  void onGetInitialServerDateFailed(hx::ErrorID error);
  void findEndpointName();
  void initHomeRootName();
  void aproveEndpointName(const std::string& name, const std::string& root, const std::string& uid, int attempt);
  void onBindEndpoint(const std::string& name);
  void onBindEndpointFailed(hx::ErrorID error, const std::string& root, const std::string& uid, int attempt);

  SmartPtr<middleware::RpcEndpoint> mEndpoint;
  SmartPtr<OS_AbstractionService> mOsApi;
  unsigned int mTimeOutMs = cDefaultTimeOutMs;
  State mState = DISCONNECTED;
  std::string mHomeRootName;
  std::string mPredefinedName;
  std::string mUid;
  bool mUseEndpointNameAsHome = false;
  std::int64_t mServerTimeOffsetMs = 0;
  hx::time::DateTime mConnectServerTime;
  bool mShutdown = false;
};

// The process start time in local time as "<day>_<Mon>_<h>_<m>_<s>" (printf
// "%d_%.3s_%.d_%.d_%.d", so a zero hour, minute or second prints nothing).
std::string getProcessStartTimeAsString();

}  // namespace service
