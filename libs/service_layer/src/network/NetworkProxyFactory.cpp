// The services' signal headers come before any Qt header, whose "emit"
// macro would rewrite them.
#include "network/NetworkConnectionService.h"
#include "network/NetworkProxyFactory.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"

namespace service {

NetworkProxyFactory::NetworkProxyFactory(ServiceRepository* registry) : mServiceRepository(registry) {}

NetworkProxyFactory::~NetworkProxyFactory() = default;

QList<QNetworkProxy> NetworkProxyFactory::queryProxy(const QNetworkProxyQuery&)
{
  const SmartPtr<NetworkConnectionService> connection =
      mServiceRepository ? mServiceRepository->instance<NetworkConnectionService>() : SmartPtr<NetworkConnectionService>();
  if (!connection) return {QNetworkProxy(QNetworkProxy::NoProxy)};

  const sl::Url socks5 = connection->localSocks5_IP();
  const int port = socks5.getPortAsInt();
  QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, QString::fromStdString(socks5.getServer()),
                      port >= 0 && port <= 65535 ? static_cast<quint16>(port) : 0);
  // The SSH network's SOCKS5 port may ask for a login; without one Qt offers
  // only the method without authentication.
  if (!socks5.getLogin().empty()) {
    proxy.setUser(QString::fromStdString(socks5.getLogin()));
    proxy.setPassword(QString::fromStdString(socks5.getPassphrase()));
  }
  return {proxy};
}

}  // namespace service
