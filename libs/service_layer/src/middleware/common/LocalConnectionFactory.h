#pragma once
// service::middleware::LocalConnectionFactory: opens plain JSON channels
// (JSON adapter over TCP) straight to a local address. The network service
// is kept but not asked. An address where nothing listens is reported
// through onError only. Thread rule as JSON_ChannelFactory.
#include "middleware/common/TcpChannelFactoryBase.h"

namespace service::middleware {

class LocalConnectionFactory : public TcpChannelFactoryBase {
public:
  LocalConnectionFactory(const sl::Url& destination, SmartPtr<service::NetworkConnectionService> network);

  void operator()(const OnChannel& onChannel, const OnError& onError) override;
};

}  // namespace service::middleware
