#include "TcpBackend.h"

#include "AsioTcpSocketWrapper.h"
#include "DnsResolver.h"
#include "Log.h"

#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>

namespace tx {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The socket is held by its own connect handler, so that a Context destroyed
// with a connect under way releases it.
void startConnect(Context& context, const tcp::endpoint& endpoint,
                  const ConnectionBackend::ConnectCallback& callback)
{
  auto socket = std::make_shared<tcp::socket>(context.ioService());
  socket->async_connect(endpoint, [socket, callback](const boost::system::error_code& ec) {
    tcpConnectHandler(ec, socket, callback);
  });
}

}  // namespace

TcpBackend::TcpBackend(Context& context, const tcp::endpoint& endpoint)
    : CallableBase(context), context_(context), endpoint_(endpoint)
{
}

TcpBackend::TcpBackend(Context& context, const std::string& host, int port)
    : CallableBase(context), context_(context), endpoint_(asio::ip::address_v4::any(), 0), host_(host), port_(port)
{
}

void TcpBackend::connect(const ConnectCallback& callback)
{
  if (!host_.empty()) {
    Context* context = &context_;
    DnsResolver::resolve(context_, host_, port_, dnsTimeoutMs_,
                         [callback, context](const ErrorMessage& lookup, const DnsResolver::Results& results) {
                           tcpDnsLookupHandler(lookup, results, callback, context);
                         });
    return;
  }
  TX_LOG(Debug, "Connecting to ", endpoint_.address().to_string(), endpoint_.port());
  startConnect(context_, endpoint_, callback);
}

void tcpDnsLookupHandler(const ErrorMessage& lookup, const tcp::resolver::results_type& results,
                         const ConnectionBackend::ConnectCallback& callback, Context* context)
{
  if (lookup.error != error::NoError) {
    callback(ErrorMessage(error::DnsFailed, lookup.message), SocketPtr());
    return;
  }
  if (results.empty()) {
    callback(ErrorMessage(error::DnsFailed, "No hosts resolved"), SocketPtr());
    return;
  }
  // Only the first address is tried.
  const tcp::endpoint endpoint = results.begin()->endpoint();
  TX_LOG(Debug, "After DNS Lookup, connecting to ", endpoint.address().to_string(), endpoint.port());
  startConnect(*context, endpoint, callback);
}

void tcpConnectHandler(const boost::system::error_code& ec, const TcpSocketPtr& socket,
                       const ConnectionBackend::ConnectCallback& callback)
{
  if (ec) {
    boost::system::error_code ignored;
    socket->close(ignored);
    callback(ErrorMessage(error::ConnectFailed, ec.message()), SocketPtr());
    return;
  }
  auto owned = std::make_unique<tcp::socket>(std::move(*socket));
  callback(ErrorMessage(), boost::make_shared<AsioTcpSocketWrapper>(std::move(owned)));
}

}  // namespace tx
