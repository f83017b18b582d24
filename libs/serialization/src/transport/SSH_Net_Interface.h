#pragma once
// sl::SSH_Net_Interface: what the server connection drives of the SSH
// network: setting it up and down, connect attempts with their success and
// failure callbacks, port forwardings once connected, the coarse main state
// with its change signal, and the last error. sl::SSH_Network implements it;
// the server connection's tests put their own network behind it.
//
// Thread rule: every operation on the implementation's owner thread.
#include "ErrorID.h"
#include "delegate/Signal.h"
#include "transport/SSH_NetworkTypes.h"

#include <boost/function.hpp>

#include <string>

namespace sl {

class ConnectionSettingsManager;
class Url;
class Url_w_SSH_Auth;

class SSH_Net_Interface : public SSH_NetworkTypes {
public:
  using ErrorCallback = boost::function<void(hx::ErrorID)>;
  using ListeningCallback = boost::function<void(const Url&)>;
  using KeepAliveCallback = boost::function<void(unsigned int)>;

  virtual ~SSH_Net_Interface();

  virtual void init(ConnectionSettingsManager& manager, const KeepAliveCallback& keepAlive,
                    const ErrorCallback& done) = 0;
  virtual void exit(const boost::function<void()>& done) = 0;
  virtual void connect(const Url_w_SSH_Auth& sshServer, const Url& httpGateway, const Url& httpsGateway,
                       const boost::function<void()>& onConnected, const ErrorCallback& onFailed,
                       unsigned int budgetMs) = 0;
  virtual void disconnect() = 0;
  virtual void addLocalPortForwarding(const Url& target, const ListeningCallback& onListening,
                                      const ErrorCallback& onError) = 0;
  virtual void addRemotePortForwarding(const Url& target, const std::string& remoteAddress,
                                       const ListeningCallback& onListening, const ErrorCallback& onError) = 0;
  virtual void addDynamicPortForwarding(const ListeningCallback& onListening, const ErrorCallback& onError) = 0;
  virtual hx::delegate::signal0<>& notifyChangeSignal() = 0;
  virtual CONNECTION_STATE state() const = 0;
  virtual bool isConnected() const = 0;
  virtual bool isConnecting() const = 0;
  virtual bool isDisconnected() const = 0;
  virtual hx::ErrorID lastError() const = 0;
};

}  // namespace sl
