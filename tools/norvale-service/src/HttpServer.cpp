#include "HttpServer.h"

#include "HttpMessage.h"
#include "HttpRouter.h"
#include "ServiceConfig.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>
#include <type_traits>
#include <utility>

namespace nsvc {

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr const char* kServerName = "norvale-service";
// Pause before accepting again after the system refused an accept (for
// example when out of file descriptors), so that the loop does not spin.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

bool isHttpError(const beast::error_code& error)
{
  return &error.category() == &http::make_error_code(http::error::bad_method).category();
}

// One client connection: reads a request, waits for its answer, writes it,
// and starts over while the connection is kept alive. Only one request is
// served at a time, so pipelined requests wait in the read buffer.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
  Session(Stream stream, const HttpRouter& router, const HttpLimits& limits)
    : stream_(std::move(stream)), router_(router), limits_(limits)
  {
  }

  void start()
  {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      beast::get_lowest_layer(stream_).expires_after(limits_.ioTimeout);
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (!error)
                                  self->readRequest();
                              });
    } else {
      readRequest();
    }
  }

private:
  void readRequest()
  {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
    parser_->body_limit(limits_.maxRequestBodyBytes);
    beast::get_lowest_layer(stream_).expires_after(limits_.ioTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                       self->onRead(error);
                     });
  }

  void onRead(beast::error_code error)
  {
    if (error == http::error::end_of_stream) {
      finish();
      return;
    }
    if (error) {
      // Network failures and time-outs just end the connection; a request
      // we could not parse gets its answer first.
      if (!isHttpError(error))
        return;
      keepAlive_ = false;
      if (error == http::error::body_limit)
        write({413, "text/plain", "request body too large\n", true});
      else if (error == http::error::header_limit)
        write({431, "text/plain", "request header too large\n", true});
      else
        write({400, "text/plain", "malformed request\n", true});
      return;
    }

    auto message = parser_->release();
    parser_.reset();
    version_ = message.version();
    keepAlive_ = message.keep_alive();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.contentType = std::string(message[http::field::content_type]);
    request.body = std::move(message.body());

    const unsigned id = ++requestId_;
    router_.dispatch(std::move(request), [self = this->shared_from_this(), id](HttpResponse response) {
      // Each request is answered once; a repeated answer is dropped.
      if (self->answeredId_ == id || self->requestId_ != id)
        return;
      self->answeredId_ = id;
      self->write(std::move(response));
    });
  }

  void write(HttpResponse answer)
  {
    response_.emplace();
    response_->version(version_);
    response_->result(answer.status);
    response_->set(http::field::server, kServerName);
    response_->set(http::field::content_type, answer.contentType);
    response_->body() = std::move(answer.body);
    response_->keep_alive(keepAlive_ && !answer.close);
    response_->prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(limits_.ioTimeout);
    http::async_write(stream_, *response_,
                      [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                        self->onWritten(error);
                      });
  }

  void onWritten(beast::error_code error)
  {
    const bool keepAlive = response_->keep_alive();
    response_.reset();
    if (error)
      return;
    if (keepAlive)
      readRequest();
    else
      finish();
  }

  // Ends the connection in order: TLS close-notify, or the sending side of
  // the TCP connection; the socket closes when the session goes.
  void finish()
  {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      beast::get_lowest_layer(stream_).expires_after(limits_.ioTimeout);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
    } else {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
  }

  Stream stream_;
  const HttpRouter& router_;
  const HttpLimits& limits_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  unsigned requestId_ = 0;
  unsigned answeredId_ = 0;
};
}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(asio::io_context& io, const HttpRouter& router, const HttpLimits& limits, asio::ssl::context* tls)
    : acceptor(io), retryTimer(io), router(router), limits(limits), tls(tls)
  {
  }

  void accept()
  {
    acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
      if (!self->acceptor.is_open())
        return;
      if (error) {
        self->retryTimer.expires_after(kAcceptRetryDelay);
        self->retryTimer.async_wait([self](beast::error_code waitError) {
          if (!waitError && self->acceptor.is_open())
            self->accept();
        });
        return;
      }
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (self->tls)
        std::make_shared<Session<TlsStream>>(TlsStream(std::move(socket), *self->tls), self->router, self->limits)
          ->start();
      else
        std::make_shared<Session<PlainStream>>(PlainStream(std::move(socket)), self->router, self->limits)->start();
      self->accept();
    });
  }

  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;
  const HttpRouter& router;
  const HttpLimits& limits;
  asio::ssl::context* tls;
};

HttpServer::HttpServer(asio::io_context& io, const HttpRouter& router, const HttpLimits& limits,
                       asio::ssl::context* tls)
  : impl_(std::make_shared<Impl>(io, router, limits, tls))
{
}

HttpServer::~HttpServer()
{
  close();
}

std::uint16_t HttpServer::listen(std::uint16_t port)
{
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->accept();
  return acceptor.local_endpoint().port();
}

void HttpServer::close()
{
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retryTimer.cancel();
}

}  // namespace nsvc
