#pragma once
// Opens the acceptor of one of the service's listeners: address reuse, so a
// test restarting the service on its former port is not refused, and the
// system's longest queue. Throws boost::system::system_error when the
// address cannot be bound. Returns the port bound (useful with port 0).
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>

namespace nsvc {

std::uint16_t openListening(boost::asio::ip::tcp::acceptor& acceptor, const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace nsvc
