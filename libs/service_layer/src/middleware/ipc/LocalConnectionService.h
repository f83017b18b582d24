#pragma once
// service::LocalConnectionService: the connection service of an IPC
// endpoint. It reaches nothing: it is made connected, outside any registry, so the endpoint that follows it asks its channel
// factory for channels at once; disconnect makes the endpoint close them,
// connect lets it ask again. Each real change of the state, and only a real
// change, is announced through notifyChange.
//
// Everything that would need a server does nothing: forwarding requests
// and server URLs are dropped without calling their callbacks, the URL
// getters give the URL of the empty text, the S3 bucket name is empty.
//
// Thread rule: that of Service (the thread that makes it).
#include "network/NetworkConnectionService.h"

namespace service {

class LocalConnectionService : public NetworkConnectionService {
public:
  LocalConnectionService();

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
  bool mConnected = true;
};

}  // namespace service
