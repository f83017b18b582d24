#pragma once
// tx::Socket: one end of a forwarded connection, as the connection forwarder
// sees it. Every callback runs later on the loop thread, never inside the
// call that started the operation.
#include "ByteArray.h"
#include "ErrorMessage.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <iosfwd>

namespace tx {

class Socket {
public:
  using ReadCallback = boost::function<void(const ErrorMessage&, const ByteArrayPtr&)>;
  using WriteCallback = boost::function<void(const ErrorMessage&, unsigned long)>;
  using CloseCallback = boost::function<void(const ErrorMessage&)>;

  virtual ~Socket() = default;

  // Starts one read of at most `maxBytes` (negative: the socket's own
  // limit). The callback gets NoError and the bytes, EndOfStream when the
  // peer sends no more, or another error.
  virtual void read(int maxBytes, const ReadCallback& callback) = 0;
  // Starts writing the whole buffer; the callback gets the bytes written.
  virtual void write(const ByteArrayPtr& bytes, const WriteCallback& callback) = 0;
  // Ends the sending direction, so that the peer reads end of stream.
  virtual void writeEof() = 0;
  // Ends both directions; a non-empty callback runs later.
  virtual void close(const CloseCallback& callback) = 0;
  // A one-line state description without a newline.
  virtual void dumpDebug(std::ostream& os) const = 0;
};

using SocketPtr = boost::shared_ptr<Socket>;

}  // namespace tx
