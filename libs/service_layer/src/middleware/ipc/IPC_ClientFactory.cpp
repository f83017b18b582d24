#include "middleware/ipc/IPC_ClientFactory.h"

#include "middleware/ipc/IpcNames.h"

namespace service {

IPC_ClientFactory::IPC_ClientFactory(const sl::Url& target, const std::string& token)
  : TcpChannelFactoryBase(target, SmartPtr<service::NetworkConnectionService>()), mToken(token)
{
}

void IPC_ClientFactory::operator()(const OnChannel& onChannel, const OnError& onError)
{
  if (!isLoopbackUrl(mUrl)) {
    ++mAttempts;
    if (onError) onError(hx::sl_InvalidServerAddress);
    return;
  }
  const std::string token = mToken;
  connectVia(
      mUrl,
      [token](sl::JSON_EndpointFactory::Adapter* adapter, sl::TcpSocket* socket) {
        sl::JSON_EndpointFactory::createTcpIpStackWithSessionToken(adapter, socket, token);
      },
      onChannel, onError);
}

}  // namespace service
