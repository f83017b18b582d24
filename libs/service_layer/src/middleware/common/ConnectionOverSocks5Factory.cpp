#include "middleware/common/ConnectionOverSocks5Factory.h"

#include "network/NetworkConnectionService.h"

namespace service::middleware {

ConnectionOverSocks5Factory::ConnectionOverSocks5Factory(const sl::Url& destination,
                                                         SmartPtr<service::NetworkConnectionService> network)
  : TcpChannelFactoryBase(destination, network)
{
}

void ConnectionOverSocks5Factory::operator()(const OnChannel& onChannel, const OnError& onError)
{
  const sl::Url proxy = mNetwork ? mNetwork->localSocks5_IP() : sl::Url();
  const sl::Url destination = mUrl;
  const std::string user = proxy.getLogin();
  const std::string password = proxy.getPassphrase();
  connectVia(
      proxy,
      [destination, user, password](sl::JSON_EndpointFactory::Adapter* adapter, sl::TcpSocket* socket) {
        sl::JSON_EndpointFactory::createTcpIpStackOverSocks5(adapter, socket, destination, user, password);
      },
      onChannel, onError);
}

}  // namespace service::middleware
