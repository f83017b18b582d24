#pragma once
// service::NetworkProxyFactory: the proxy of every web request of the
// program. Whatever the request's URL, scheme or port, it goes through the
// local SOCKS5 port of the connection to the server ("NetworkConnectionService"
// of the registry, made on the first query), so that it leaves the computer
// inside the tunnel; a login of the SOCKS5 URL travels with it. Without a
// connection service the answer is "no proxy".
//
// While the connection holds no SOCKS5 URL yet, the proxy has an empty host
// and port 0 and Qt fails the request; the factory itself reports nothing.
// A port outside 0 to 65535 is given as 0 (the request fails alike).
//
// Owned by the network access manager it is installed in; the registry is
// not owned and must outlive it. Thread rule: queried on the manager's
// thread, which is the registry's (the Qt main thread).
#include <QtNetwork/QNetworkProxyFactory>

namespace service {

class ServiceRepository;

class NetworkProxyFactory : public QNetworkProxyFactory {
public:
  explicit NetworkProxyFactory(ServiceRepository* registry);
  ~NetworkProxyFactory() override;

  // Exactly one proxy; the query is not looked at.
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query = QNetworkProxyQuery()) override;

private:
  ServiceRepository* mServiceRepository;
};

}  // namespace service
