#include "middleware/common/ConnectionOverSocks5Factory.h"

#include "network/NetworkConnectionService.h"

namespace service::middleware {

ConnectionOverSocks5Factory::ConnectionOverSocks5Factory(const sl::Url& destination,
                                                         SmartPtr<service::NetworkConnectionService> network,
                                                         const std::string& token)
  : TcpChannelFactoryBase(destination, network), mToken(token)
{
}

void ConnectionOverSocks5Factory::operator()(const OnChannel& onChannel, const OnError& onError)
{
  const sl::Url proxy = mNetwork ? mNetwork->localSocks5_IP() : sl::Url();
  const sl::Url destination = mUrl;
  const std::string user = proxy.getLogin();
  const std::string password = proxy.getPassphrase();
  const std::string token = mToken;
  connectVia(
      proxy,
      [destination, user, password, token](sl::JSON_EndpointFactory::Adapter* adapter, sl::TcpSocket* socket) {
        if (token.empty())
          sl::JSON_EndpointFactory::createTcpIpStackOverSocks5(adapter, socket, destination, user, password);
        else
          sl::JSON_EndpointFactory::createTcpIpStackOverSocks5WithSessionToken(adapter, socket, destination, user,
                                                                               password, token);
      },
      onChannel, onError);
}

}  // namespace service::middleware
