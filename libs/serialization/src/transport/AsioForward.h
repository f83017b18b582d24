#pragma once
// Names of the Boost.Asio types that transport headers pass around by
// pointer or reference, without including Boost.Asio itself: its headers
// stay in the sources that run sockets.
namespace boost::asio {
class io_context;
class any_io_executor;
namespace ip {
class tcp;
}
template <typename Protocol, typename Executor>
class basic_stream_socket;
template <typename Protocol, typename Executor>
class basic_socket_acceptor;
}  // namespace boost::asio

namespace sl {

// A TCP stream socket of the factory's event loop.
using TcpSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::any_io_executor>;
using TcpAcceptor = boost::asio::basic_socket_acceptor<boost::asio::ip::tcp, boost::asio::any_io_executor>;

}  // namespace sl
