#include "transport/TcpIpConnector.h"

#include "log/FullLog.h"
#include "transport/Url.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <memory>

namespace sl {

TcpIpConnector::TcpIpConnector(boost::asio::io_context& ioService) : mIoService(ioService) {}

TcpIpConnector::~TcpIpConnector() { disconnect_all(); }

TcpSocket* TcpIpConnector::createSocket() const { return new TcpSocket(mIoService); }

void TcpIpConnector::connect(const Url& url, const ConnectedCallback& onConnected, const ErrorCallback& onError)
{
  // The handler owns the socket until it runs, so a loop that ends first
  // frees it.
  std::unique_ptr<TcpSocket> socket(createSocket());
  boost::asio::post(mIoService, [socket = std::move(socket), url, onConnected, onError]() mutable {
    connectSocket(socket.release(), url, onConnected, onError);
  });
}

void TcpIpConnector::connectSocket(TcpSocket* socket, const Url& url, const ConnectedCallback& onConnected,
                                   const ErrorCallback& onError)
{
  std::unique_ptr<TcpSocket> owned(socket);
  boost::system::error_code error;
  const boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(url.getServer(), error);
  if (!error) {
    const boost::asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(url.getPortAsInt()));
    if (!owned->is_open()) owned->open(boost::asio::ip::tcp::v4(), error);
    if (!error) owned->connect(endpoint, error);
  }
  if (!error) {
    onConnected(owned.release());
    return;
  }
  HX_LOG(hx::LogVerbose) << "connection establishment failed , error " << error.category().name() << ":"
                         << error.value();
  boost::system::error_code ignored;
  owned->close(ignored);
  owned.reset();
  onError(hx::sl_ConnectionRefused);
}

}  // namespace sl
