#pragma once
// service::NetworkConnectionService: the interface of the connection to the
// server, under the name "NetworkConnectionService". Its change signal (the
// Observable base of Service) is notified whenever the connection's state,
// error or proxy changes; followers (the JSON-RPC endpoints, the SOCKS5
// channel factory) then read the state through this interface.
//
// Abstract but for onFollowerSession; the server connection over the SSH
// network implements it. Thread rule: that of Service (the owning thread
// only).
#include "ErrorID.h"
#include "network/ProxySettings.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <string>

namespace sl {
class Url;
class Url_w_SSH_Auth;
}  // namespace sl

namespace service {

class NetworkConnectionService : public Service {
public:
  static constexpr const char cServiceName[] = "NetworkConnectionService";

  using OnConnected = boost::function<void()>;
  using OnError = boost::function<void(hx::ErrorID)>;
  using OnListening = boost::function<void(const sl::Url&)>;

  // The session of the JSON-RPC endpoint that follows this service: a
  // channel stands, an attempt is under way, neither, or the endpoint has
  // shut down for good.
  enum class FollowerSession { Connected, Connecting, Down, Finished };

  // Connects to `server` through `proxy` (or `secondaryProxy`); at most one
  // callback, later, on the service's thread.
  virtual void connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                       const ProxySettings& secondaryProxy, const OnConnected& onConnected,
                       const OnError& onFailed) = 0;
  virtual void disconnect() = 0;
  // A local port forwarded to `target`; the local URL through onListening.
  virtual void addLocalPortForwarding(const sl::Url& target, const OnListening& onListening,
                                      const OnError& onError) = 0;
  // A port of the server bound at `remoteAddress`, forwarded to `target`.
  virtual void addRemotePortForwarding(const sl::Url& target, const std::string& remoteAddress,
                                       const OnListening& onListening, const OnError& onError) = 0;
  virtual void setSSHServerUrl(const sl::Url_w_SSH_Auth& url) = 0;
  virtual void setHTTPServerUrl(const sl::Url& url) = 0;
  virtual void setHTTPSServerUrl(const sl::Url& url) = 0;
  virtual void clearRoutingCache() = 0;
  // The local SOCKS5 port of the SSH network with the login and passphrase
  // it expects, as recorded when the port came up.
  virtual sl::Url localSocks5_IP() const = 0;
  virtual sl::Url getS3BucketUrl() const = 0;
  virtual std::string getS3BucketName() const = 0;
  virtual sl::Url getPortalBaseUrl() const = 0;
  virtual sl::Url getJumpLinkBaseUrl() const = 0;
  virtual bool isConnected() const = 0;
  virtual bool isConnecting() const = 0;
  virtual bool isClosed() const = 0;
  virtual hx::ErrorID lastError() const = 0;
  virtual ProxySettings lastUsedProxy() const = 0;
  // Told by the following endpoint after each change of its session, on
  // this service's thread. The server connection has no use for it (it
  // does nothing); the local connection uses it to have a cut channel
  // asked for again.
  virtual void onFollowerSession(FollowerSession) {}
};

}  // namespace service
