#pragma once
// service::middleware::ConnectionOverSocks5Factory: opens JSON channels to a
// destination through the SSH network's local SOCKS5 port. Every attempt
// asks the network service for that port anew (localSocks5_IP: host, port,
// login and passphrase), so a port that moved between attempts is
// followed, and builds the stack JSON adapter / SOCKS5 client (asking for
// the destination with the proxy's login and passphrase) / TCP.
//
// With a token, the session-token check runs over the SOCKS5 layer, for a
// destination that admits only peers offering it.
//
// No checks of its own: every failure (proxy unreachable, refusal by it, a
// failed handshake) reaches onError with the transport's code. Thread rule
// as JSON_ChannelFactory.
#include "middleware/common/TcpChannelFactoryBase.h"

#include <string>

namespace service::middleware {

class ConnectionOverSocks5Factory : public TcpChannelFactoryBase {
public:
  ConnectionOverSocks5Factory(const sl::Url& destination, SmartPtr<service::NetworkConnectionService> network,
                              const std::string& token = std::string());

  void operator()(const OnChannel& onChannel, const OnError& onError) override;

private:
  std::string mToken;
};

}  // namespace service::middleware
