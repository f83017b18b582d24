#include "middleware/common/TcpChannelFactoryBase.h"

#include "network/NetworkConnectionService.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

namespace service::middleware {

TcpChannelFactoryBase::TcpChannelFactoryBase(const sl::Url& destination,
                                             SmartPtr<service::NetworkConnectionService> network)
  : mEndpointFactory(new sl::JSON_EndpointFactory), mNetwork(network), mUrl(destination)
{
}

TcpChannelFactoryBase::~TcpChannelFactoryBase()
{
  mEndpointFactory.reset();
  mNetwork.reset();
}

void TcpChannelFactoryBase::connectVia(const sl::Url& address, const sl::JSON_EndpointFactory::StackBuilder& builder,
                                       const OnChannel& onChannel, const OnError& onError)
{
  ++mAttempts;
  mEndpointFactory->connect(address, builder, onChannel, onError);
}

}  // namespace service::middleware
