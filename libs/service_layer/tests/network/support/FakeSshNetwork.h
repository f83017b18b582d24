#pragma once
// An SSH network of the server connection's tests: it records what the
// service asks of it and keeps the callbacks, which the test then answers
// (init, ssh up or down, the SOCKS5 port, the end of exit). Like the real
// network it refuses a connect while not disconnected, without a callback,
// and emits its change signal on every change of its main state.
#include "transport/SSH_Net_Interface.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <QTimer>

#include <string>
#include <vector>

namespace service::testing {

class FakeSshNetwork : public sl::SSH_Net_Interface {
public:
  // exit's completion through a Qt timer (0 ms), or never.
  explicit FakeSshNetwork(bool exitCompletes = true) : mExitCompletes(exitCompletes) {}
  ~FakeSshNetwork() override { gEvents.push_back("deleted"); }

  // What happened to the networks, in order: "init done", "exit", "exit
  // done", "deleted".
  static inline std::vector<std::string> gEvents;

  void init(sl::ConnectionSettingsManager& manager, const KeepAliveCallback& keepAlive,
            const ErrorCallback& done) override
  {
    mManager = &manager;
    mKeepAlive = keepAlive;
    mInitDone = done;
  }
  void exit(const boost::function<void()>& done) override
  {
    ++mExits;
    gEvents.push_back("exit");
    if (mExitCompletes) QTimer::singleShot(0, [done] {
        gEvents.push_back("exit done");
        done();
      });
  }
  void connect(const sl::Url_w_SSH_Auth& sshServer, const sl::Url& httpGateway, const sl::Url& httpsGateway,
               const boost::function<void()>& onConnected, const ErrorCallback& onFailed,
               unsigned int budgetMs) override
  {
    if (mState != DISCONNECTED) {
      ++mRefused;
      return;
    }
    ++mAttempts;
    mSshServer = sshServer;
    mHttpGateway = httpGateway;
    mHttpsGateway = httpsGateway;
    mBudgetMs = budgetMs;
    mOnConnected = onConnected;
    mOnFailed = onFailed;
    setState(CONNECTING);
  }
  void disconnect() override { ++mDisconnects; }
  void addLocalPortForwarding(const sl::Url& target, const ListeningCallback& onListening,
                              const ErrorCallback&) override
  {
    mForwarded.push_back(target.toString());
    if (onListening) onListening(target);
  }
  void addRemotePortForwarding(const sl::Url& target, const std::string& remoteAddress,
                               const ListeningCallback& onListening, const ErrorCallback&) override
  {
    mForwarded.push_back(target.toString() + " at " + remoteAddress);
    if (onListening) onListening(target);
  }
  void addDynamicPortForwarding(const ListeningCallback& onListening, const ErrorCallback& onError) override
  {
    ++mSocks5Requests;
    mOnSocks5 = onListening;
    mOnSocks5Error = onError;
  }
  hx::delegate::signal0<>& notifyChangeSignal() override { return mChange; }
  CONNECTION_STATE state() const override { return mState; }
  bool isConnected() const override { return mState == CONNECTED; }
  bool isConnecting() const override { return mState == CONNECTING; }
  bool isDisconnected() const override { return mState == DISCONNECTED; }
  hx::ErrorID lastError() const override { return mLastError; }

  // The test's answers.
  void finishInit(hx::ErrorID error)
  {
    gEvents.push_back("init done");
    mInitDone(error);
  }
  // The callbacks are taken first: the change signal may start the next
  // attempt, which brings its own.
  void sshUp()
  {
    const boost::function<void()> connected = mOnConnected;
    setState(CONNECTED);
    connected();
  }
  // The attempt, or the connection, ends with `error`.
  void end(hx::ErrorID error)
  {
    const ErrorCallback failed = mOnFailed;
    mLastError = error;
    setState(DISCONNECTED);
    failed(error);
  }
  void socks5Up(const sl::Url& url) { mOnSocks5(url); }
  void socks5Fails(hx::ErrorID error) { mOnSocks5Error(error); }
  void askKeepAlive(unsigned ms) { mKeepAlive(ms); }

  sl::ConnectionSettingsManager* mManager = nullptr;
  int mAttempts = 0;
  int mRefused = 0;
  int mDisconnects = 0;
  int mExits = 0;
  int mSocks5Requests = 0;
  unsigned mBudgetMs = 0;
  sl::Url_w_SSH_Auth mSshServer;
  sl::Url mHttpGateway;
  sl::Url mHttpsGateway;
  std::vector<std::string> mForwarded;

private:
  void setState(CONNECTION_STATE state)
  {
    mState = state;
    mChange();
  }

  bool mExitCompletes;
  CONNECTION_STATE mState = DISCONNECTED;
  hx::ErrorID mLastError = hx::NoError;
  hx::delegate::signal0<> mChange;
  KeepAliveCallback mKeepAlive;
  ErrorCallback mInitDone;
  boost::function<void()> mOnConnected;
  ErrorCallback mOnFailed;
  ListeningCallback mOnSocks5;
  ErrorCallback mOnSocks5Error;
};

// A server connection (Connection, or a class derived from it) with the
// test's network and a real manager.
template <class Connection>
class OnFakeSshNetwork : public Connection {
public:
  // Whether the networks made from now on complete their exit.
  static inline bool gExitCompletes = true;

protected:
  void createSSH_Network() override
  {
    this->set(static_cast<sl::SSH_Net_Interface*>(new FakeSshNetwork(gExitCompletes)));
    this->set(new sl::ConnectionSettingsManager());
  }
};

}  // namespace service::testing
