#pragma once
// service::IPC_ClientFactory: opens the one channel of an IPC client
// endpoint to another process of the program: a TCP connection to the
// target URL with the session-token check over it, offering the token that
// the listening process published. Each attempt counts; the factory never
// retries (the IPC client service builds a new endpoint instead).
//
// Bad input: a target that is not a loopback address (see isLoopbackUrl)
// is never connected; every attempt then fails with sl_InvalidServerAddress
// at once. A wrong or empty token is refused by the peer: the attempt
// fails with sl_ConnectionRefused. The token is never logged.
//
// Thread rule as JSON_ChannelFactory.
#include "middleware/common/TcpChannelFactoryBase.h"

#include <string>

namespace service {

class IPC_ClientFactory : public middleware::TcpChannelFactoryBase {
public:
  IPC_ClientFactory(const sl::Url& target, const std::string& token);

  void operator()(const OnChannel& onChannel, const OnError& onError) override;

private:
  std::string mToken;
};

}  // namespace service
