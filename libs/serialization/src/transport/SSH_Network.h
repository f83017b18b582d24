#pragma once
// sl::SSH_Network: the program's one link to the server. The link is always
// an SSH connection made by the SSH tunnel; the network decides how to
// reach the server's SSH service: ssh directly (with the program-wide
// proxy), then, after a route search for the HTTPS gateway that may give
// another proxy for a second direct try, ssh through the HTTPS tunnel, then,
// after a route search for the HTTP gateway, ssh through the HTTP tunnel,
// with up to three retries while the HTTP tunnel cannot connect. Both tunnels
// carry ssh to the fixed destination "127.0.0.1:443" behind the gateway.
// The steps form a state machine driven by the completion callbacks of the
// tunnels and the connection settings manager; every transition is recorded
// in the history of the base (written to the log when an attempt ends).
// Towards its owner it offers a coarse main state with a change signal, the
// last error, a success and a failure callback per attempt and, once
// connected, the SSH tunnel's port forwardings.
//
// Thread rule: the network belongs to the thread that constructs it (a
// thread with a queue), its owner; every operation, every transition and
// the change signal run there. The change signal is always queued, never
// emitted inside a call. Completion callbacks are bound to the network as a
// receiver: after its deletion queued ones are dropped.
//
// Bad input: a connect while the main state is not DISCONNECTED is refused
// with one LogError line and neither of its callbacks is ever called.
// init must come first and be given a keep-alive callback.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"
#include "transport/ConnectionModi.h"
#include "transport/SSH_Net_Interface.h"
#include "transport/SSH_NetworkHistory.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <boost/function.hpp>

#include <memory>
#include <vector>

namespace sl {

class HTTP_Tunnel;
class SSH_Tunnel;

class SSH_Network : public SSH_Net_Interface,
                    public SSH_NetworkHistory,
                    public hx::delegate::CallBack,
                    public hx::smart_ptr::Obj,
                    public hx::SingleThreadPolicy {
public:
  using Attempt = SmartPtr<ConnectionArgsAndState>;
  using DetectionJobHandle = SmartPtr<ConnectionSettingsManager::DetectionJobInterface>;

  // The address the gateway connects a tunnel to, on its own host.
  static constexpr char cTunnelDestination[] = "127.0.0.1:443";
  // The keep-alive periods set before a direct ssh and one through a tunnel.
  static constexpr unsigned cDirectKeepAliveMs = 60000;
  static constexpr unsigned cTunnelKeepAliveMs = 5000;
  // The time limits of a direct ssh and of one through a tunnel (each at
  // most what is left of the attempt's budget).
  static constexpr unsigned cDirectConnectCapMs = 4000;
  static constexpr unsigned cTunnelConnectCapMs = 12000;
  // Tunnel attempts after the first while the HTTP tunnel cannot connect.
  static constexpr int cMaxRetries = 3;

  // The error classes of the transitions.
  static const std::vector<hx::ErrorID> cErrorMeansNeedUserInputOrDecision;
  static const std::vector<hx::ErrorID> cErrorMeansNeedProxyLogin;
  static const std::vector<hx::ErrorID> cErrorMeansSSH_ConnectProblem;
  static const std::vector<hx::ErrorID> cErrorMeansSSH_AuthProblem;
  static bool errorMeansNeedUserInputOrDecision(hx::ErrorID error);
  static bool errorMeansNeedProxyLogin(hx::ErrorID error);
  static bool errorMeansSSH_ConnectProblem(hx::ErrorID error);
  static bool errorMeansSSH_AuthProblem(hx::ErrorID error);

  // Makes its own SSH and HTTP tunnel.
  SSH_Network();
  // Takes the two tunnels over (made on the owner thread; not null).
  SSH_Network(std::unique_ptr<SSH_Tunnel> sshTunnel, std::unique_ptr<HTTP_Tunnel> httpTunnel);
  // Cuts every callback bound to the network, then deletes both tunnels.
  ~SSH_Network() override;
  SSH_Network(const SSH_Network&) = delete;
  SSH_Network& operator=(const SSH_Network&) = delete;

  // Stores the manager and the keep-alive callback, main state DISCONNECTED,
  // last error NoError; initialises the SSH tunnel (its result to `done`),
  // then the HTTP tunnel.
  void init(ConnectionSettingsManager& manager, const KeepAliveCallback& keepAlive,
            const ErrorCallback& done) override;
  // Exits the SSH tunnel, then the HTTP tunnel with `done`. Leaves the main
  // state and a running attempt alone.
  void exit(const boost::function<void()>& done) override;
  // A new attempt with the given budget (the HTTP gateway comes first here,
  // after the HTTPS gateway in the record).
  void connect(const Url_w_SSH_Auth& sshServer, const Url& httpGateway, const Url& httpsGateway,
               const boost::function<void()>& onConnected, const ErrorCallback& onFailed,
               unsigned int budgetMs) override;
  // Starts the attempt when DISCONNECTED; otherwise the refusal line.
  void startConnectStateMachine(const Attempt& attempt);
  // Every callback of the running attempt that arrives from now on ends it
  // in OnDisconnected with sl_DisconnectByUser; stops a route search, the
  // ssh and the HTTP tunnel.
  void disconnect() override;
  void addLocalPortForwarding(const Url& target, const ListeningCallback& onListening,
                              const ErrorCallback& onError) override;
  // Tried with up to 50 ports on the server.
  void addRemotePortForwarding(const Url& target, const std::string& remoteAddress,
                               const ListeningCallback& onListening, const ErrorCallback& onError) override;
  void addDynamicPortForwarding(const ListeningCallback& onListening, const ErrorCallback& onError) override;
  hx::delegate::signal0<>& notifyChangeSignal() override { return mChangeSignal; }
  CONNECTION_STATE state() const override { return mState; }
  bool isConnected() const override { return state() == CONNECTED; }
  bool isConnecting() const override { return state() == CONNECTING; }
  bool isDisconnected() const override { return state() == DISCONNECTED; }
  // The network's own last error, else the SSH tunnel's.
  hx::ErrorID lastError() const override;

  hx::ErrorID lastHTTP_TunnelError() const;
  bool isSSH_TunnelConnected() const;
  // A copy of the manager's program-wide proxy (a default one before init).
  ProxyProperty appWideProxy() const;
  // Whether the manager's program-wide modes share a bit with `modes`.
  bool appWideAllowed(CONNECTION_MODI modes) const;
  ConnectionSettingsManager* connectionSettings() const { return mConnectionSettings; }

  using SSH_NetworkHistory::set;
  void set(ConnectionSettingsManager& manager) { mConnectionSettings = &manager; }
  void set(const KeepAliveCallback& keepAlive) { mKeepAliveCallback = keepAlive; }
  void set(hx::ErrorID error) { mLastError = error; }
  // Stores a new main state and posts one emission of the change signal.
  void set(CONNECTION_STATE state);
  void merge(hx::ErrorID error) { hx::merge(&mLastError, error); }
  void configureKeepAlive(unsigned int ms);

  void userRequestsDisconnect() { mDisconnectRequested = true; }
  bool userRequestedDisconnect() const { return mDisconnectRequested; }
  void clearDisconnectRequest() { mDisconnectRequested = false; }
  void tryStopDetection();
  void tryStopSSH_Tunnel();
  void tryStopHTTP_Tunnel(hx::ErrorID reason);

  // Enters `to` from `from` with `error` (every completion callback is a
  // binding of it).
  void handleStateTransition(hx::ErrorID error, ConnectState from, ConnectState to, const Attempt& attempt);
  void gotoState(ConnectState to, hx::ErrorID error, ConnectState from, const Attempt& attempt)
  {
    handleStateTransition(error, from, to, attempt);
  }

private:
  using TransitionSignal = hx::delegate::signal<void(hx::ErrorID, ConnectState, ConnectState, const Attempt&)>;

  void makeTransition(hx::ErrorID error, ConnectState from, ConnectState to, const Attempt& attempt);
  void deriveAndSetMainState(ConnectState to);
  void determineAndUpdateLastError(hx::ErrorID error, ConnectState to);
  void onFinallyFailed(hx::ErrorID error, ConnectState from, ConnectState to, const Attempt& attempt);
  void onEndState(ConnectState to, const Attempt& attempt);

  // The success and the failure callback of a step: they enter `to`.
  boost::function<void()> onSuccess(ConnectState from, ConnectState to, const Attempt& attempt) const;
  ErrorCallback onFailure(ConnectState from, ConnectState to, const Attempt& attempt) const;

  void connectOverSSH_Tunnel(const Url_w_SSH_Auth& sshServer, const ProxyProperty& proxy,
                             const boost::function<void()>& onConnected, const ErrorCallback& onError,
                             long deadlineMs, unsigned int capMs);
  void findAlternativeRoute(const Url& server, ProxyProperty* target, const ProxyProperty& current,
                            CONNECTION_MODI modes, const boost::function<void()>& onFound,
                            const ErrorCallback& onNotFound);
  void interpretResultProxySearch(const Routes2Server& routes, hx::ErrorID error, ProxyProperty* target,
                                  const ProxyProperty& current, const boost::function<void()>& onFound,
                                  const ErrorCallback& onNotFound);
  void establishHTTP_Tunnel(Url* tunnelUrl, const Url& gateway, const Url& destination, const ProxyProperty& proxy,
                            const boost::function<void()>& onStarted, const ErrorCallback& onFailed);
  static void copyAndForewardUrlEvent(const Url& localAddress, Url* tunnelUrl, const boost::function<void()>& onStarted);
  void exitHTTP_Tunnel(const boost::function<void()>& done);

  std::unique_ptr<SSH_Tunnel> mSSH_Tunnel;
  std::unique_ptr<HTTP_Tunnel> mHTTP_Tunnel;
  CONNECTION_STATE mState = DISCONNECTED;
  DetectionJobHandle mDetectionJob;
  ConnectionSettingsManager* mConnectionSettings = nullptr;
  bool mDisconnectRequested = false;
  hx::ErrorID mLastError = hx::NoError;
  hx::delegate::signal0<> mChangeSignal;
  KeepAliveCallback mKeepAliveCallback;
  // The network's own method as a signal: the bindings handed out share its
  // connection, which disconnect_all cuts.
  TransitionSignal mTransition;
};

}  // namespace sl
