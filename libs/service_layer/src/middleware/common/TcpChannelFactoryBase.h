#pragma once
// service::middleware::TcpChannelFactoryBase: what both outgoing channel
// factories share: the destination, the network service, their own endpoint
// factory (with its own network thread) and the count of attempts. A
// derived factory picks the address to connect to and the stack builder.
#include "delegate/SmartPtr.h"
#include "middleware/common/JSON_ChannelFactory.h"
#include "transport/JSON_EndpointFactory.h"
#include "transport/Url.h"

namespace service {
class NetworkConnectionService;
}

namespace service::middleware {

class TcpChannelFactoryBase : public JSON_ChannelFactory {
public:
  unsigned int connectAttempts() const override { return mAttempts; }

protected:
  TcpChannelFactoryBase(const sl::Url& destination, SmartPtr<service::NetworkConnectionService> network);
  // The endpoint factory joins its network thread before the rest goes.
  ~TcpChannelFactoryBase() override;

  // Counts the attempt and connects to `address` with the builder.
  void connectVia(const sl::Url& address, const sl::JSON_EndpointFactory::StackBuilder& builder,
                  const OnChannel& onChannel, const OnError& onError);

  SmartPtr<sl::JSON_EndpointFactory> mEndpointFactory;
  SmartPtr<service::NetworkConnectionService> mNetwork;
  sl::Url mUrl;
  unsigned int mAttempts = 0;
};

}  // namespace service::middleware
