#pragma once
// service::middleware::ConnectionOverSocks5Factory: opens JSON channels to a
// destination through the SSH network's local SOCKS5 port. Every attempt
// asks the network service for that port anew (localSocks5_IP: host, port,
// login and passphrase), so a port that moved between attempts is
// followed, and builds the stack JSON adapter / SOCKS5 client (asking for
// the destination with the proxy's login and passphrase) / TCP.
//
// No checks of its own: every failure (proxy unreachable, refusal by it, a
// failed handshake) reaches onError with the transport's code. Thread rule
// as JSON_ChannelFactory.
#include "middleware/common/TcpChannelFactoryBase.h"

namespace service::middleware {

class ConnectionOverSocks5Factory : public TcpChannelFactoryBase {
public:
  ConnectionOverSocks5Factory(const sl::Url& destination, SmartPtr<service::NetworkConnectionService> network);

  void operator()(const OnChannel& onChannel, const OnError& onError) override;
};

}  // namespace service::middleware
