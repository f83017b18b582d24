#pragma once
// tx::TcpBackend: the direct way to the destination. Each connect resolves
// the host (when one is set) and opens a TCP connection to its first address;
// the connected socket is handed over as a tx::AsioTcpSocketWrapper. The
// backend may be destroyed while connects are under way: their handlers do
// not touch it. Loop thread only.
#include "CallableBase.h"
#include "ConnectionBackend.h"
#include "Context.h"

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

namespace tx {

class TcpBackend : public ConnectionBackend, private CallableBase {
public:
  // Time-out of the host name lookup of every connect.
  static constexpr int cDnsTimeoutMs = 10000;

  // Connects to the endpoint without a lookup.
  TcpBackend(Context& context, const boost::asio::ip::tcp::endpoint& endpoint);
  // Resolves the host at every connect.
  TcpBackend(Context& context, const std::string& host, int port);

  // DnsFailed (lookup failed, timed out or gave no address) or ConnectFailed
  // with the system's text; NoError and the socket otherwise.
  void connect(const ConnectCallback& callback) override;

private:
  Context& context_;
  boost::asio::ip::tcp::endpoint endpoint_;
  std::string host_;
  int port_ = 0;
  int dnsTimeoutMs_ = cDnsTimeoutMs;
};

using TcpSocketPtr = std::shared_ptr<boost::asio::ip::tcp::socket>;

// Second step of a connect with a host: connect to the first address found.
void tcpDnsLookupHandler(const ErrorMessage& lookup, const boost::asio::ip::tcp::resolver::results_type& results,
                         const ConnectionBackend::ConnectCallback& callback, Context* context);
// Last step of every connect: wrap the socket, or report ConnectFailed.
void tcpConnectHandler(const boost::system::error_code& ec, const TcpSocketPtr& socket,
                       const ConnectionBackend::ConnectCallback& callback);

}  // namespace tx
