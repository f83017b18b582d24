#pragma once
// One accepted connection's byte stream, plain TCP or TLS over it, behind a
// single type. The HTTP server's reads and writes (Boost.Beast's composed
// operations, the heaviest code of the build) are then built once, for this
// type, instead of once for each kind of stream; only the few operations
// below differ by kind, and those take type-erased completion handlers.
//
// Meets Asio's AsyncReadStream and AsyncWriteStream. Used on its
// connection's network thread only.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace boost::asio::ssl {
class context;
}

namespace nsvc {

// A completion handler of one signature with its type erased. It keeps the
// executor the handler is associated with, so it completes where the
// handler would have (Asio's own erased handler of this Boost release
// cannot be posted by Beast's streams).
template <class... Args>
class ErasedHandler {
public:
  using executor_type = boost::asio::any_io_executor;

  template <class Handler>
  ErasedHandler(Handler&& handler, const executor_type& fallback)
    : executor_(boost::asio::get_associated_executor(handler, fallback)),
      call_(std::make_unique<Held<std::decay_t<Handler>>>(std::forward<Handler>(handler)))
  {
  }

  executor_type get_executor() const noexcept { return executor_; }
  void operator()(Args... args)
  {
    const std::unique_ptr<Base> call = std::move(call_);
    call->run(args...);
  }

private:
  struct Base {
    virtual ~Base() = default;
    virtual void run(Args... args) = 0;
  };
  template <class Handler>
  struct Held final : Base {
    explicit Held(Handler handler) : handler(std::move(handler)) {}
    void run(Args... args) override { std::move(handler)(args...); }
    Handler handler;
  };

  executor_type executor_;
  std::unique_ptr<Base> call_;
};

class HttpConnectionStream {
public:
  using executor_type = boost::asio::any_io_executor;
  using IoHandler = ErasedHandler<boost::system::error_code, std::size_t>;
  using DoneHandler = ErasedHandler<boost::system::error_code>;
  // Beast hands over at most a few buffers per call; they stay inline.
  using MutableBuffers = boost::container::small_vector<boost::asio::mutable_buffer, 4>;
  using ConstBuffers = boost::container::small_vector<boost::asio::const_buffer, 8>;

  static std::unique_ptr<HttpConnectionStream> plain(boost::asio::ip::tcp::socket socket);
  // TLS with the server's side of the handshake still to come (`handshake`).
  static std::unique_ptr<HttpConnectionStream> tls(boost::asio::ip::tcp::socket socket,
                                                   boost::asio::ssl::context& context);

  virtual ~HttpConnectionStream() = default;
  HttpConnectionStream(const HttpConnectionStream&) = delete;
  HttpConnectionStream& operator=(const HttpConnectionStream&) = delete;

  // The TCP stream beneath, for its socket and its deadline.
  virtual boost::beast::tcp_stream& lowest() = 0;
  virtual bool secure() const = 0;
  executor_type get_executor() { return lowest().get_executor(); }

  template <class MutableBufferSequence, class Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token)
  {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const MutableBufferSequence& sequence) {
          readSome(MutableBuffers(boost::asio::buffer_sequence_begin(sequence),
                                  boost::asio::buffer_sequence_end(sequence)),
                   IoHandler(std::move(handler), get_executor()));
        },
        token, buffers);
  }

  template <class ConstBufferSequence, class Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token)
  {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const ConstBufferSequence& sequence) {
          writeSome(ConstBuffers(boost::asio::buffer_sequence_begin(sequence),
                                 boost::asio::buffer_sequence_end(sequence)),
                    IoHandler(std::move(handler), get_executor()));
        },
        token, buffers);
  }

  // TLS: the server's side of the handshake; plain TCP has none and is
  // done at once.
  template <class Handler>
  void handshake(Handler&& handler)
  {
    startHandshake(DoneHandler(std::forward<Handler>(handler), get_executor()));
  }
  // Ends the sending side in order: TLS close-notify, or the TCP
  // connection's sending side.
  template <class Handler>
  void endSending(Handler&& handler)
  {
    startEndSending(DoneHandler(std::forward<Handler>(handler), get_executor()));
  }

protected:
  HttpConnectionStream() = default;
  virtual void readSome(MutableBuffers buffers, IoHandler handler) = 0;
  virtual void writeSome(ConstBuffers buffers, IoHandler handler) = 0;
  virtual void startHandshake(DoneHandler done) = 0;
  virtual void startEndSending(DoneHandler done) = 0;
};

}  // namespace nsvc
