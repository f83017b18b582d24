#pragma once
// service::ConnectionOverServerService: the program's connection to the
// service's servers. It owns one SSH network with its own connection
// settings manager, turns a connect request (server address and proxy
// settings) into one attempt of that network, opens the local SOCKS5 port
// through the SSH connection once ssh is up and only then counts as
// connected, and answers the one caller that waits. It hands port
// forwardings through, applies proxy settings to its manager, passes the
// keep-alive period the network asks for to the registry's
// "KeepAliveService", and notifies its observers (notifyChange) on every
// real change of state, error or recorded proxy; identical reports notify
// nobody.
//
// States: UNINITIALIZED -> (onCreationDone) INITIALIZING -> CLOSED, or
// UNINITIALIZED with the initialisation's error; CLOSED -> (connect)
// CONNECTING -> CONNECTED, or CLOSED with the error; the end of a
// connection (also after disconnect) -> CLOSED with the network's error.
// The service never reconnects by itself.
//
// connect answers at most one of its two callbacks, always later and on
// the service's thread:
//   - no host, or a port not above 0: onFailed(sl_InvalidServerAddress),
//     posted; nothing else changes;
//   - another connect waits: onFailed(sl_WrongState), posted; the waiting
//     one goes on;
//   - CONNECTED: onConnected(), posted; the connection is kept, whatever
//     server was asked for;
//   - CLOSED: an attempt; INITIALIZING: the attempt starts once the
//     initialisation succeeded, or the initialisation's error is answered;
//   - UNINITIALIZED: onFailed(lastError()), posted, or hx_NotInitialized
//     when that is NoError.
// When the SOCKS5 port cannot be opened, the SSH network is disconnected
// and the waiting connect gets that port's error; the network's later end
// report does not replace it in lastError() while no connect waits.
// Failure callbacks receive lastError() through the virtual operation, so
// a derived class's error takes its place.
//
// Teardown (onShutdownBegin) waits up to cInitWaitMs for a running
// initialisation and up to cExitWaitMs for the network's exit, in steps of
// 1 ms that keep the thread's work going (Qt events on the main thread);
// a network that does not finish its exit is logged ("could not delete
// SSH_Network") and left alive with its manager.
//
// No proxy password reaches a log line: this class logs no proxy login.
//
// Thread rule: the service and its SSH network belong to the thread of the
// registry (the main thread); every operation and callback runs there.
// The manager's worker thread only reads the settings written here.
#include "ErrorID.h"
#include "network/NetworkConnectionService.h"
#include "network/ProxySettings.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace sl {
class ConnectionSettingsManager;
class SSH_Net_Interface;
}  // namespace sl

namespace service {

class ConnectionOverServerService : public NetworkConnectionService {
public:
  enum STATE : std::int32_t {
    UNINITIALIZED = 0,
    INITIALIZING = 1,
    CLOSED = 2,
    CONNECTING = 3,
    CONNECTED = 4,
  };

  // The login of the SSH address when the server URL has none.
  static constexpr const char cDefaultLogin[] = "deploy";
  // The budget of one attempt of the SSH network.
  static constexpr unsigned int cConnectBudgetMs = 120000;
  // The teardown's two waits (initialisation, then exit).
  static constexpr unsigned int cInitWaitMs = 15000;
  static constexpr unsigned int cExitWaitMs = 15000;
  // Tests shorten the two waits; teardownWaits(cInitWaitMs, cExitWaitMs)
  // restores them. Main thread only.
  static void teardownWaits(unsigned int initMs, unsigned int exitMs);

  ConnectionOverServerService();
  ~ConnectionOverServerService() override;

  // Creation: INITIALIZING, a new SSH network and manager, and their init.
  void onCreationDone() override;
  // Teardown, see above.
  void onShutdownBegin() override;

  void connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy, const ProxySettings& secondaryProxy,
               const OnConnected& onConnected, const OnError& onFailed) override;
  // The SSH network's disconnect; the end arrives as a failure.
  void disconnect() override;
  // Passed to the SSH network; without one (before creation, after the
  // teardown) onError(hx_NotInitialized), posted.
  void addLocalPortForwarding(const sl::Url& target, const OnListening& onListening,
                              const OnError& onError) override;
  void addRemotePortForwarding(const sl::Url& target, const std::string& remoteAddress,
                               const OnListening& onListening, const OnError& onError) override;
  // Stored; the next connect replaces all three.
  void setSSHServerUrl(const sl::Url_w_SSH_Auth& url) override;
  void setHTTPServerUrl(const sl::Url& url) override;
  void setHTTPSServerUrl(const sl::Url& url) override;
  // The manager's cached routes and cached proxy.
  void clearRoutingCache() override;
  // A copy of the SOCKS5 address recorded when the port came up; kept after
  // the connection ends until the next success replaces it.
  sl::Url localSocks5_IP() const override;
  // Empty here; the server handshake reads the real values.
  sl::Url getS3BucketUrl() const override;
  std::string getS3BucketName() const override;
  sl::Url getPortalBaseUrl() const override;
  sl::Url getJumpLinkBaseUrl() const override;
  bool isConnected() const override;
  bool isConnecting() const override;
  // Below CONNECTING.
  bool isClosed() const override;
  hx::ErrorID lastError() const override;
  ProxySettings lastUsedProxy() const override;

  STATE state() const { return mState; }
  // The proxy of the last route that worked (the manager's cached proxy).
  ProxySettings queryLastUsedProxy() const;
  // The proxy settings now configured in the manager.
  ProxySettings queryConfiguredConnectionSettings() const;
  // Apply proxy settings to the manager; settings equal to the configured
  // ones write nothing and post no change for them. The secondary proxy is
  // written only with autodetect and a host or a port.
  void set(const ProxySettings::Addr& addr, const ProxySettings::Behaviour& behaviour, bool autodetect,
           const ProxySettings& secondaryProxy);
  void set(const ProxySettings::Login& login);
  void set(const ProxySettings& proxy, const ProxySettings& secondaryProxy);
  // enable(ms) of the registry's "KeepAliveService" (made on this request
  // when it does not exist yet).
  void setKeepAliveMs(unsigned int ms);

  sl::SSH_Net_Interface* getSSH_Network() const { return mSSH_Network; }
  sl::ConnectionSettingsManager* getSettingsManager() const { return mSettingsManager; }
  // Replace the pointer; the old object is not deleted.
  void set(sl::SSH_Net_Interface* network) { mSSH_Network = network; }
  void set(sl::ConnectionSettingsManager* manager) { mSettingsManager = manager; }
  bool hasPendingConnect() const { return mHasPendingConnect; }
  // Clears the flag only.
  void clearPendingConnect() { mHasPendingConnect = false; }
  // An attempt when a connect waits.
  void processPendingConnect();
  // Answer and clear the waiting connect.
  void reportSuccess();
  void reportFailure();

  const sl::Url_w_SSH_Auth& sshServerUrl() const { return mSSHServerUrl; }
  const sl::Url& httpServerUrl() const { return mHTTPServerUrl; }
  const sl::Url& httpsServerUrl() const { return mHTTPSServerUrl; }

protected:
  // The state change: stores the three values and notifies, unless all
  // three equal the current ones (through the virtual getters).
  void set(STATE state, hx::ErrorID error, const ProxySettings& proxy);
  // Makes the SSH network and its manager and stores them (set); a test
  // puts its own in. onCreationDone then starts the initialisation.
  virtual void createSSH_Network();
  void destroySSH_Network();
  void onSSH_NetworkInitialized(hx::ErrorID error);
  void setPendingConnect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                         const ProxySettings& secondaryProxy, const OnConnected& onConnected,
                         const OnError& onFailed);
  void connectSSH_Network();
  void onSSH_Connected();
  void createSOCKS5Port();
  void onSOCKS5PortSuccess(const sl::Url& url);
  void onSOCKS5PortFailure(hx::ErrorID error);
  void onSSH_FinallyFailed(hx::ErrorID error);
  void onFailure(hx::ErrorID error);
  // Posts a callback to the service's thread.
  void post(const OnConnected& callback);
  void post(const OnError& callback, hx::ErrorID error);

private:
  // The SSH network's connect for the waiting connect, tagged with a new
  // attempt number: reports of an older attempt change nothing.
  void startAttempt();
  // The network's main state changed: a deferred attempt starts once the
  // network is down.
  void onNetworkChange();

  hx::ErrorID mLastError = hx::NoError;
  ProxySettings mLastUsedProxy;
  sl::SSH_Net_Interface* mSSH_Network = nullptr;
  sl::ConnectionSettingsManager* mSettingsManager = nullptr;
  sl::Url mLocalSocks5Url;
  sl::Url_w_SSH_Auth mSSHServerUrl;
  sl::Url mHTTPServerUrl;
  sl::Url mHTTPSServerUrl;
  ProxySettings mPendingProxy;
  ProxySettings mPendingSecondaryProxy;
  OnConnected mPendingOnConnected;
  OnError mPendingOnFailed;
  bool mHasPendingConnect = false;
  STATE mState = UNINITIALIZED;
  // An attempt waits for the network to finish a disconnect.
  bool mAwaitNetworkDown = false;
  // The number of the running attempt; a SOCKS5 failure ends it early, so
  // the network's later report of its end is dropped.
  unsigned int mAttempt = 0;
  // What the callbacks handed out reach; null once the service is gone.
  std::shared_ptr<ConnectionOverServerService*> mSelf;
};

}  // namespace service
