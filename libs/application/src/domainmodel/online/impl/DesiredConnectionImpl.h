#pragma once
// application::dm::DesiredConnectionImpl: the rules of the connection
// wish. It connects when ONLINE is wished, and sorts each state of the
// server connection into the state it shows and what it does next:
//
//   server connection           shown state, error   then
//   connecting                  CONNECTING, its error
//   connected                   ONLINE, NoError      (working proxy cached
//                                                     first) series ends
//   failed, error asks the user NEED_USER_INPUT, e   retry only for
//                                                     sl_UnknownNetworkProperties
//                                                     with auto-detection on
//   any other failure           OFFLINE, e           retry unless e is
//                                                     sl_ServerVersionMismatch,
//                                                     NoError or sl_WrongCredentials
//
// The user-input errors: sl_WrongProxyCredentials, sl_WrongCredentials,
// sl_UnknownNetworkProperties, sl_WrongSSHTunnelCredentials. A retry comes
// cReconnectTimeoutMs after the failure (ConnectionReconnectService); a
// JSON-RPC link that drops under ONLINE forces a new connection.
//
// Thread rule: that of DesiredConnection; no locks.
#include "domainmodel/online/ConnectionReconnectService.h"
#include "domainmodel/online/DesiredConnection.h"
#include "network/ProxySettings.h"
#include "transport/Url.h"

#include <memory>
#include <vector>

namespace application::dm {

class DesiredConnectionImpl : public DesiredConnection {
public:
  DesiredConnectionImpl();
  ~DesiredConnectionImpl() override;

  // Takes the configuration from the repository and both services from the
  // registry, and subscribes to the three in this order; each subscription
  // runs its handler once from the queue, which starts the first connect.
  void onCreationDone() override;
  // Drops every subscription and the pending retry; the server connection
  // is left as it is.
  void onShutdownBegin() override;

  bool reconnectIfSettingsChanged() override;
  void connect() override;
  void disconnect() override;

  // A retry is pending (for those that check the rules).
  bool isReconnectPending() const { return mReconnectService && mReconnectService->isTimerRunning(); }

  static const std::vector<hx::ErrorID> cErrorMeansNeedUserInputOrDecision;
  static const std::vector<hx::ErrorID> cErrorMeansNoReconnect;

private:
  void onConfigurationChanged();
  void onConnectionChanged();
  void onRpcServiceChanged();
  void onConnectFinallyFailed(hx::ErrorID error);
  void reconnectAfterOffline(ConnectionReconnectService::RECONNECT_ADVICE advice);

  void loadCurrentConnectParamsFromConfig();
  bool connectParamsHasChanged() const;
  void cacheLastUsedProxy();
  bool usingAutoDetect() const;
  bool errorMeansNeedUserInputOrDecision(hx::ErrorID error) const;
  bool reconnectDespiteNeedingUserInput(hx::ErrorID error) const;
  bool errorMeansNeedReconnect(hx::ErrorID error) const;
  void startReconnectService();
  void stopReconnectService();
  ConnectionReconnectService& getReconnectService();
  void reconnect();

  std::unique_ptr<ConnectionReconnectService> mReconnectService;
  sl::Url mCurrentConnectUrl;
  ::service::ProxySettings mCurrentProxySettings;
  bool mLastRpcAlive = false;
};

}  // namespace application::dm
