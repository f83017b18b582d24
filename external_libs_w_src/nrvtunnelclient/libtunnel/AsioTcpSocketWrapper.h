#pragma once
// tx::AsioTcpSocketWrapper: the TCP implementation of tx::Socket, for the
// accepted local connections and the direct connections to the destination.
// It owns its asio socket and closes it when destroyed. It never closes the
// socket on an error by itself; that is the forwarder's decision.
//
// A read for more than cDefaultReadSize bytes sizes its buffer by what the
// socket already holds (at least cDefaultReadSize), and when that buffer
// fills, takes what has arrived meanwhile too, up to the maximum: a bulk
// sender is carried in few large buffers, while a quiet connection costs no
// more than one of the default size. Loop thread only.
#include "Socket.h"

#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace tx {

class AsioTcpSocketWrapper : public Socket {
public:
  // Read size when read() is given a negative maximum.
  static constexpr int cDefaultReadSize = 8192;

  explicit AsioTcpSocketWrapper(std::unique_ptr<boost::asio::ip::tcp::socket> socket);
  ~AsioTcpSocketWrapper() override;

  void read(int maxBytes, const ReadCallback& callback) override;
  void write(const ByteArrayPtr& bytes, const WriteCallback& callback) override;
  // Shuts down the sending side; reading stays possible.
  void writeEof() override;
  // Closes the socket (pending reads and writes end aborted) and posts the
  // callback with NoError.
  void close(const CloseCallback& callback) override;
  // "tcp (open=1)" or "tcp (open=0)".
  void dumpDebug(std::ostream& os) const override;

private:
  // Receives what is queued on `socket` behind the `used` bytes of `buffer`,
  // growing it up to `limit`; returns the bytes added.
  static std::size_t takeArrived(boost::asio::ip::tcp::socket& socket, ByteArray& buffer, std::size_t used,
                                 std::size_t limit);

  // Shared with the completion of a read in progress, which may still look
  // at the socket after the wrapper is gone.
  std::shared_ptr<boost::asio::ip::tcp::socket> socket_;
};

// Completion of a read: the buffer shrunk to the bytes read, then NoError,
// EndOfStream (peer closed its sending side) or ReadFailed.
void readHandler(const boost::system::error_code& ec, std::size_t bytesRead, const ByteArrayPtr& buffer,
                 const Socket::ReadCallback& callback);
// Completion of a write: WriteFailed or NoError, with the bytes written.
void writeHandler(const boost::system::error_code& ec, std::size_t bytesWritten, const ByteArrayPtr& buffer,
                  const Socket::WriteCallback& callback);

}  // namespace tx
