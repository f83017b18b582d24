#include "AsioTcpSocketWrapper.h"

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <ostream>

namespace tx {

namespace asio = boost::asio;

AsioTcpSocketWrapper::AsioTcpSocketWrapper(std::unique_ptr<asio::ip::tcp::socket> socket)
    : socket_(std::move(socket))
{
  // The forwarder hands on what it reads at once; with Nagle's algorithm a
  // small write (a key press of the ssh session behind it) would wait for the
  // peer's delayed acknowledgement.
  boost::system::error_code ignored;
  socket_->set_option(asio::ip::tcp::no_delay(true), ignored);
}

AsioTcpSocketWrapper::~AsioTcpSocketWrapper()
{
  if (socket_ && socket_->is_open()) {
    boost::system::error_code ignored;
    socket_->close(ignored);
  }
}

void AsioTcpSocketWrapper::read(int maxBytes, const ReadCallback& callback)
{
  const std::size_t limit = static_cast<std::size_t>(maxBytes < 0 ? cDefaultReadSize : maxBytes);
  std::size_t size = limit;
  if (limit > static_cast<std::size_t>(cDefaultReadSize)) {
    boost::system::error_code ignored;
    size = std::clamp(socket_->available(ignored), static_cast<std::size_t>(cDefaultReadSize), limit);
  }
  auto buffer = boost::make_shared<ByteArray>(size, '\0');
  socket_->async_read_some(asio::buffer(buffer->data(), buffer->size()),
                           [socket = socket_, buffer, limit, callback](const boost::system::error_code& ec,
                                                                       std::size_t n) {
                             std::size_t total = n;
                             if (!ec && n == buffer->size() && n < limit)
                               total += takeArrived(*socket, *buffer, n, limit);
                             readHandler(ec, total, buffer, callback);
                           });
}

std::size_t AsioTcpSocketWrapper::takeArrived(asio::ip::tcp::socket& socket, ByteArray& buffer, std::size_t used,
                                              std::size_t limit)
{
  // Only bytes already queued are taken, so the receive cannot block; an
  // error here is left for the next read to report.
  boost::system::error_code ec;
  const std::size_t arrived = socket.available(ec);
  if (ec || arrived == 0)
    return 0;
  buffer.resize(std::min(limit, used + arrived));
  const std::size_t got = socket.receive(asio::buffer(buffer.data() + used, buffer.size() - used), 0, ec);
  return ec ? 0 : got;
}

void readHandler(const boost::system::error_code& ec, std::size_t bytesRead, const ByteArrayPtr& buffer,
                 const Socket::ReadCallback& callback)
{
  buffer->resize(bytesRead);
  if (ec == asio::error::eof)
    callback(ErrorMessage(error::EndOfStream, ec.message()), buffer);
  else if (ec)
    callback(ErrorMessage(error::ReadFailed, ec.message()), buffer);
  else
    callback(ErrorMessage(), buffer);
}

void AsioTcpSocketWrapper::write(const ByteArrayPtr& bytes, const WriteCallback& callback)
{
  // The handler holds the buffer until every byte is sent or an error occurs.
  asio::async_write(*socket_, asio::buffer(bytes->data(), bytes->size()),
                    [bytes, callback](const boost::system::error_code& ec, std::size_t n) {
                      writeHandler(ec, n, bytes, callback);
                    });
}

void writeHandler(const boost::system::error_code& ec, std::size_t bytesWritten, const ByteArrayPtr& /*buffer*/,
                  const Socket::WriteCallback& callback)
{
  if (ec)
    callback(ErrorMessage(error::WriteFailed, ec.message()), bytesWritten);
  else
    callback(ErrorMessage(), bytesWritten);
}

void AsioTcpSocketWrapper::writeEof()
{
  if (socket_->is_open()) {
    boost::system::error_code ignored;
    socket_->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }
}

void AsioTcpSocketWrapper::close(const CloseCallback& callback)
{
  boost::system::error_code ignored;
  socket_->close(ignored);
  if (callback)
    asio::post(socket_->get_executor(), [callback]() { callback(ErrorMessage()); });
}

void AsioTcpSocketWrapper::dumpDebug(std::ostream& os) const
{
  os << "tcp (open=" << (socket_->is_open() ? 1 : 0) << ")";
}

}  // namespace tx
