#pragma once
// service::PsEndpoint: the client end of a remote process in any instance
// that shows or drives it. It mirrors the process's output and state over a
// JSON-RPC connection to the instance's IPC server (two subscriptions,
// renewed from the newest id held plus 1 whenever the connection comes
// back, so output is neither repeated nor skipped) and forwards write,
// terminate, kill and text-codec requests. Observers hear of every change
// through notifyChange. The copy of the output is never trimmed.
//
// The URL decides the road: "127.0.0.1" or "localhost" directly, any other
// server through the server connection's SOCKS5 port; an empty server or a
// port below 1 gives no endpoint (requests are dropped; setTextCodec fails
// at once with sl_NotConnectedToServer). The URL's passphrase is the
// instance's access token, offered through the session-token check on
// either road. The same URL again changes nothing.
//
// On the local road a connection that was up and got cut is asked for
// again by the local connection service (see LocalConnectionService) until
// it stands or the URL changes; a connection that never stood is not
// retried. The SOCKS5 road follows the server connection.
//
// The subscriber key is the home name of the program's server link, or,
// while it has none, a random key of this process, so that two client ends
// never replace each other's subscriptions.
//
// Thread rule: bound to the creating thread; every callback runs there.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "remote_process/IRemoteProcess.h"
#include "remote_process/PsState.h"
#include "transport/Url.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace service {

class ServiceRepository;
class NetworkConnectionService;
namespace middleware {
class RpcEndpointOverTransportLayer;
}

class PsEndpoint : public hx::delegate::CallBack, public IRemoteProcess {
public:
  static constexpr unsigned cReplyTimeOutMs = 15000;

  static boost::shared_ptr<PsEndpoint> create(ServiceRepository* registry, const std::string& uid);
  static boost::shared_ptr<PsEndpoint> createAndConnect(ServiceRepository* registry, const std::string& uid,
                                                        const sl::Url& url);
  ~PsEndpoint() override;

  void tryReconnect(const sl::Url& url);
  bool isConnected() const;
  bool remoteStateIsInitialized() const { return mRemoteStateInitialized; }
  // 0 none seen since the URL was set, 1 connecting, 2 subscribed, 3 down.
  int lastConnectionState() const { return mLastConnectionState; }

  void writeChannel(const std::string& text) override;
  void terminate() override;
  void kill() override;
  void setTextCodec(std::string name, const boost::function<void()>& onSuccess,
                    const boost::function<void(hx::ErrorID)>& onFailure) override;
  hx::ErrorID error() const override { return mState.mError; }
  QProcess::ProcessState state() const override { return mState.mState; }
  QProcess::ExitStatus exitStatus() const override { return mState.mExitStatus; }
  int exitCode() const override { return mState.mExitCode; }
  std::uint32_t first() const override { return mOutput.first(); }
  std::uint32_t last() const override { return mOutput.current(); }
  Output get(std::uint32_t from, std::uint32_t to) const override { return mOutput.subout(from, to); }
  const std::string& psUid() const override { return mUid; }

  // The subscriber key (see above).
  std::string ownUID() const;

private:
  PsEndpoint(ServiceRepository* registry, const std::string& uid);

  void tryConfigureEndpoint();
  void onSessionChange();
  void updateRemoteSubscription();
  void subscribeRemoteApi();
  void onPsOutput(Output&& batch);
  void onPsStateChange(const PsState& state);
  void oneShot(const char* method, const std::string& params);
  static boost::function<void(hx::ErrorID)> bindLogError(const std::string& label);
  static void logError(hx::ErrorID error, const std::string& label);
  static void forewardSuccess(const boost::function<void()>& onSuccess);

  ServiceRepository* mRegistry;
  sl::Url mUrl;
  SmartPtr<middleware::RpcEndpointOverTransportLayer> mEndpoint;
  int mLastConnectionState = 0;
  std::string mUid;
  Output mOutput;
  PsState mState;
  bool mRemoteStateInitialized = false;
  // Lets the results of calls still under way find out that this client
  // end has gone.
  boost::shared_ptr<PsEndpoint*> mSelf;
};

}  // namespace service
