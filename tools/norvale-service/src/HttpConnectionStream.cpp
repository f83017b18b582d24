#include "HttpConnectionStream.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl.hpp>

namespace nsvc {

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;

class PlainConnection final : public HttpConnectionStream {
public:
  explicit PlainConnection(asio::ip::tcp::socket socket) : stream_(std::move(socket)) {}

  beast::tcp_stream& lowest() override { return stream_; }
  bool secure() const override { return false; }

private:
  void startHandshake(DoneHandler done) override
  {
    asio::post(stream_.get_executor(), [done = std::move(done)]() mutable { std::move(done)(boost::system::error_code()); });
  }
  void startEndSending(DoneHandler done) override
  {
    boost::system::error_code error;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, error);
    asio::post(stream_.get_executor(), [done = std::move(done), error]() mutable { std::move(done)(error); });
  }
  void readSome(MutableBuffers buffers, IoHandler handler) override
  {
    stream_.async_read_some(std::move(buffers), std::move(handler));
  }
  void writeSome(ConstBuffers buffers, IoHandler handler) override
  {
    stream_.async_write_some(std::move(buffers), std::move(handler));
  }

  beast::tcp_stream stream_;
};

class TlsConnection final : public HttpConnectionStream {
public:
  TlsConnection(asio::ip::tcp::socket socket, asio::ssl::context& context) : stream_(std::move(socket), context) {}

  beast::tcp_stream& lowest() override { return beast::get_lowest_layer(stream_); }
  bool secure() const override { return true; }

private:
  void startHandshake(DoneHandler done) override
  {
    stream_.async_handshake(asio::ssl::stream_base::server, std::move(done));
  }
  void startEndSending(DoneHandler done) override { stream_.async_shutdown(std::move(done)); }
  void readSome(MutableBuffers buffers, IoHandler handler) override
  {
    stream_.async_read_some(std::move(buffers), std::move(handler));
  }
  void writeSome(ConstBuffers buffers, IoHandler handler) override
  {
    stream_.async_write_some(std::move(buffers), std::move(handler));
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
};
}  // namespace

std::unique_ptr<HttpConnectionStream> HttpConnectionStream::plain(asio::ip::tcp::socket socket)
{
  return std::make_unique<PlainConnection>(std::move(socket));
}

std::unique_ptr<HttpConnectionStream> HttpConnectionStream::tls(asio::ip::tcp::socket socket, asio::ssl::context& context)
{
  return std::make_unique<TlsConnection>(std::move(socket), context);
}

}  // namespace nsvc
