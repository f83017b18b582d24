#pragma once
// sl::SSH_Tunnel: one SSH connection to the service's SSH server, made by
// the system's ssh client as a control master, and the port forwardings
// through it, each a short ssh run attached to the master's control socket:
// a local port to a destination on the server's side, a port on the server
// to a local destination, or a local SOCKS5 port. The tunnel never talks to
// a proxy: a connect with a known proxy is refused; the SSH network runs it
// over the HTTP tunnel's local end instead.
//
// Thread rule: the tunnel belongs to the thread that constructs it (a
// thread with a queue; the layer timer must run). Every operation is called
// there and every callback runs there, posted, never from inside the
// request; only the connected callback and a forwarding's outcome run inside
// the tunnel's own posted steps. Waits poll with timers on that thread and
// never block it. The tunnel's own steps still pending when it is destroyed
// are dropped; callbacks already posted to callers still run.
//
// Bad input: a second connect while one stands or is under way gets
// sl_WrongState at its end callback and leaves the first alone; forwardings
// asked for while not connected get sl_WrongState at their error callback.
//
// The operations the SSH network uses are virtual, so that its tests can
// put a scripted tunnel in its place.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "policies/SingleThreadPolicy.h"
#include "transport/SSH_NetworkTypes.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <map>
#include <memory>
#include <string>

namespace sl {

class ProxyProperty;
class SSHProcess;
class Url_w_SSH_Auth;

class SSH_Tunnel : public SSH_NetworkTypes, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  using ErrorCallback = boost::function<void(hx::ErrorID)>;
  using ListeningCallback = boost::function<void(const Url&)>;

  // One remote forwarding request between its steps.
  struct AddRemotePortForwaringCall {
    Url mTarget;
    Url mRemote;
    ListeningCallback mOnListening;
    ErrorCallback mOnError;
    int mAttempts = 0;
    // The end of the connection has reported to mOnError already.
    bool mEndReported = false;
  };

  // How long a forwarding's ssh run may take to set its forwarding up.
  static constexpr unsigned cSlaveWaitMs = 120000;
  // The period of the check that the master still runs.
  static constexpr unsigned cMasterCheckMs = 200;
  static constexpr char cLoopback[] = "127.0.0.1";

  SSH_Tunnel();
  // Drops every signal connection, then ends a running master (SIGTERM) and
  // deletes its files, without reporting.
  ~SSH_Tunnel() override;

  // Posts NoError when the ssh executable exists, else logs "Could not find
  // ssh process!" and posts hx_FileDoesNotExists.
  virtual void init(const ErrorCallback& onResult);
  // Ends the connection with sl_DisconnectByUser (not kept as last error),
  // then posts `onDone`, which runs after the callbacks of the ending.
  virtual void exit(const boost::function<void()>& onDone);
  // Starts the control master towards the URL's server, port and login with
  // the tunnel's key (else the default client key) and the URL's server
  // public key. `onConnected` once the control socket is there; `onEnd`
  // once, with the reason, when the attempt fails (sl_TimeOut after
  // `timeLimitMs`) or the connection ends later.
  virtual void connect(const Url_w_SSH_Auth& server, const ProxyProperty& proxy,
                       const boost::function<void()>& onConnected, const ErrorCallback& onEnd,
                       unsigned int timeLimitMs);
  // Ends the connection with sl_DisconnectByUser, kept as last error.
  virtual void disconnect();
  // A local port on 127.0.0.1 (searched from 15000) forwarded to the target
  // as the server sees it; `onListening` gets "127.0.0.1" and the port.
  virtual void addLocalPortForwarding(const Url& target, const ListeningCallback& onListening,
                                      const ErrorCallback& onError);
  // A random port on the server at `bindAddress` forwarded to the local
  // target, the port remembered per target and tried first next time; a
  // failed try is repeated with a new port while attempts are left.
  // `onListening` gets the target with the bind address and that port.
  virtual void addRemotePortForwarding(const Url& target, const std::string& bindAddress,
                                       const ListeningCallback& onListening, const ErrorCallback& onError,
                                       int attempts);
  // The local SOCKS5 port on 127.0.0.1 (searched from 15500).
  virtual void addDynamicPortForwarding(const ListeningCallback& onListening, const ErrorCallback& onError);
  // The client key of later connects; empty: the default client key.
  void setPrivateKey(const std::string& key);

  virtual hx::ErrorID getLastError() const { return mLastError; }
  virtual CONNECTION_STATE getState() const { return mState; }

private:
  using Slave = std::shared_ptr<SSHProcess>;
  using Request = std::shared_ptr<AddRemotePortForwaringCall>;

  void shutdown(hx::ErrorID reason);
  void waitForControlSocketAsync(unsigned int timeLimitMs, const boost::function<void()>& onConnected);
  void controlSocketExists(hx::ErrorID* status) const;
  void onControlSocketSocketCameToExistance(hx::ErrorID result, const boost::function<void()>& onConnected);
  void startMasterCheck();
  void checkMasterAlive();
  Slave prepareSlave() const;
  void waitForSlaveEnd(const Slave& slave, const ErrorCallback& onEnd);
  void slaveTerminated(const Slave& slave, hx::ErrorID* status) const;
  void addLocalOrDynamicPortForwarding(const Url* target, const ListeningCallback& onListening,
                                       const ErrorCallback& onError);
  void onAddLocalOrDynamicPortForwardingChildExecuted(hx::ErrorID result, const Slave& slave, const Url& local,
                                                      const ListeningCallback& onListening,
                                                      const ErrorCallback& onError, bool dynamic);
  void onAddRemotePortForwardingChildExecuted(hx::ErrorID result, const Slave& slave, const Request& request);
  static int findNextIpv4ListeningPort(int startPort);
  static int randomRemotePort();

  // Posts a caller's callback with its result to the tunnel's thread.
  void postResult(const ErrorCallback& callback, hx::ErrorID result) const;
  // Whether a step made for connection `generation` may still act: the
  // tunnel lives and no shutdown or connect came in between.
  bool current(const std::weak_ptr<int>& life, unsigned generation) const;

  ErrorCallback mOnEnd;
  ErrorCallback mOnRemoteError;
  hx::ErrorID mLastError = hx::NoError;
  CONNECTION_STATE mState = DISCONNECTED;
  int mNextLocalPort = cDefaultLocalListenPort;
  int mNextSocksPort = cDefaultLocalSocksPort;
  std::map<std::string, int> mRemotePorts;
  std::string mPrivateKey;
  std::unique_ptr<SSHProcess> mMaster;
  // The request whose error callback mOnRemoteError is.
  std::weak_ptr<AddRemotePortForwaringCall> mLatestRemote;
  // Counts connects and shutdowns: a wait or check of an earlier connection
  // neither acts on nor reports for a later one.
  unsigned mGeneration = 0;
  // The pending master check (a time-out timer id), 0 when none.
  long mMasterCheckTimer = 0;
  // Expires with the tunnel; posted steps and timers hold a weak reference.
  std::shared_ptr<int> mLife;
};

}  // namespace sl
