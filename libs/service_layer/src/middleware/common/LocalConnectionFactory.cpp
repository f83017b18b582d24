#include "middleware/common/LocalConnectionFactory.h"

namespace service::middleware {

LocalConnectionFactory::LocalConnectionFactory(const sl::Url& destination,
                                               SmartPtr<service::NetworkConnectionService> network)
  : TcpChannelFactoryBase(destination, network)
{
}

void LocalConnectionFactory::operator()(const OnChannel& onChannel, const OnError& onError)
{
  connectVia(mUrl, &sl::JSON_EndpointFactory::createTcpIpStack, onChannel, onError);
}

}  // namespace service::middleware
