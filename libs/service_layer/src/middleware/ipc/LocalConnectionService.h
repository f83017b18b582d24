#pragma once
// service::LocalConnectionService: the connection service of an IPC
// endpoint. It reaches nothing: it is made connected, outside any registry,
// so the endpoint that follows it asks its channel factory for channels at
// once; disconnect makes the endpoint close them, connect lets it ask again.
// Each real change of the state, and only a real change, is announced
// through notifyChange.
//
// It keeps its endpoint's channel standing: once a channel has stood, a
// loss of it while the service is up is answered every retry period by
// going down (when no attempt is under way) and up again, so the endpoint
// asks its factory anew, until a channel stands again. It stops for good
// when the endpoint shuts down (a new URL means a new endpoint) or the
// service does; a disconnect from outside stops it too. A channel that
// never stood is not asked for again, and a listening endpoint tells the
// service nothing, so it never retries. A retry period of 0 turns it off.
//
// Everything that would need a server does nothing: forwarding requests
// and server URLs are dropped without calling their callbacks, the URL
// getters give the URL of the empty text, the S3 bucket name is empty.
//
// Thread rule: that of Service (the thread that makes it, which needs a
// queue for the retries); one endpoint follows it.
#include "network/NetworkConnectionService.h"

#include <memory>

namespace hx::time {
class PeriodicTimer;
}

namespace service {

class LocalConnectionService : public NetworkConnectionService {
public:
  static constexpr unsigned cRetryMs = 500;

  explicit LocalConnectionService(unsigned retryMs = cRetryMs);
  ~LocalConnectionService() override;

  void onShutdownBegin() override;
  void onFollowerSession(FollowerSession session) override;
  bool isRetrying() const { return mRetry != nullptr; }

  void connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy, const ProxySettings& secondaryProxy,
               const OnConnected& onConnected, const OnError& onFailed) override;
  void disconnect() override;
  void addLocalPortForwarding(const sl::Url& target, const OnListening& onListening, const OnError& onError) override;
  void addRemotePortForwarding(const sl::Url& target, const std::string& remoteAddress,
                               const OnListening& onListening, const OnError& onError) override;
  void setSSHServerUrl(const sl::Url_w_SSH_Auth& url) override;
  void setHTTPServerUrl(const sl::Url& url) override;
  void setHTTPSServerUrl(const sl::Url& url) override;
  void clearRoutingCache() override;
  sl::Url localSocks5_IP() const override;
  sl::Url getS3BucketUrl() const override;
  std::string getS3BucketName() const override;
  sl::Url getPortalBaseUrl() const override;
  sl::Url getJumpLinkBaseUrl() const override;
  bool isConnected() const override { return mConnected; }
  bool isConnecting() const override { return false; }
  bool isClosed() const override { return !mConnected; }
  hx::ErrorID lastError() const override { return hx::NoError; }
  ProxySettings lastUsedProxy() const override { return ProxySettings(); }

private:
  void retry();
  void stopRetry();
  // Sets the state and announces a real change.
  void setConnected(bool connected);

  bool mConnected = true;
  unsigned mRetryMs;
  bool mEverConnected = false;
  // Set from the service's own connect until the endpoint reports the
  // attempt's outcome.
  bool mAttemptUnderWay = false;
  bool mFinished = false;
  std::unique_ptr<hx::time::PeriodicTimer> mRetry;
};

}  // namespace service
