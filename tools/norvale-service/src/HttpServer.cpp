#include "HttpServer.h"
#include "HttpConnectionStream.h"
#include "ListeningSocket.h"

#include "HttpMessage.h"
#include "HttpRouter.h"
#include "PeerAccount.h"
#include "ServiceConfig.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// Largest piece of a streamed body written at once; a paced body writes a
// tenth of a second's worth at a time.
constexpr std::size_t kStreamPiece = 64 * 1024;
constexpr std::chrono::milliseconds kPaceStep{100};
// What a connection that is answered before its request was read whole may
// still send, read and dropped, so that its answer is not lost to a reset.
constexpr std::size_t kLingerBytes = 8 * 1024 * 1024;
constexpr std::size_t kLingerPiece = 16 * 1024;

using Clock = std::chrono::steady_clock;

bool isHttpError(const beast::error_code& error)
{
  return &error.category() == &http::make_error_code(http::error::bad_method).category();
}

bool sameText(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

class SessionBase;

// What every connection of one server shares: the bounds, the Host ports it
// answers to and the list of open connections, so that a newcomer over the
// cap can make room. Used on the network thread only.
struct ConnectionTable {
  ConnectionTable(const HttpRouter& router, const HttpLimits& limits) : router(router), limits(limits) {}

  // A Host header names us only as a loopback name with one of our ports;
  // anything else is a page of a foreign site that a rebound name brought
  // here.
  bool isOwnHost(std::string_view host) const
  {
    if (host.empty())
      return false;
    const auto colon = host.rfind(':');
    // A Host without a port names the scheme's own port, as clients write
    // it for port 80 and 443.
    const unsigned schemePort = secure ? 443u : 80u;
    if (colon == std::string_view::npos || (host.front() == '[' && host.back() == ']'))
      return (ports.contains(schemePort) && isOwnName(host)) || isMappedName(host);
    if (colon + 1 == host.size())
      return false;
    const std::string_view name = host.substr(0, colon);
    const std::string_view portText = host.substr(colon + 1);
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const unsigned port = static_cast<unsigned>(std::stoul(std::string(portText)));
    // A mapped name comes through a front that asked for the scheme's port.
    if (isMappedName(name) && port == schemePort)
      return true;
    if (!ports.contains(port))
      return false;
    return isOwnName(name);
  }

  bool isOwnName(std::string_view name) const
  {
    return name == "127.0.0.1" || name == "[::1]" || sameText(name, "localhost") ||
           (!address.empty() && name == address) || isMappedName(name);
  }

  // A name a front maps to us, or one below it ("bucket.s3.example").
  bool isMappedName(std::string_view name) const
  {
    return std::any_of(names.begin(), names.end(), [&](const std::string& own) {
      return sameText(name, own) ||
             (name.size() > own.size() + 1 && name[name.size() - own.size() - 1] == '.' &&
              sameText(name.substr(name.size() - own.size()), own));
    });
  }

  const HttpRouter& router;
  const HttpLimits& limits;
  std::set<unsigned> ports;
  std::string address;  // the bound address, when it is not 127.0.0.1
  std::vector<std::string> names;  // further names, with the names below them
  bool secure = false;
  std::list<SessionBase*> open;
  std::uint64_t lastConnection = 0;
};

// The part of a connection the table sees.
class SessionBase {
public:
  explicit SessionBase(std::shared_ptr<ConnectionTable> table) : table_(std::move(table))
  {
    connection_ = ++table_->lastConnection;
    slot_ = table_->open.insert(table_->open.end(), this);
  }
  virtual ~SessionBase() { leaveTable(); }
  SessionBase(const SessionBase&) = delete;
  SessionBase& operator=(const SessionBase&) = delete;

  // Waiting for a request since when; empty while one is being served.
  std::optional<Clock::time_point> waitingSince() const { return waitingSince_; }
  // Ends the connection at once; it no longer counts against the cap.
  void cut()
  {
    leaveTable();
    closeSocket();
  }

protected:
  virtual void closeSocket() = 0;
  void leaveTable()
  {
    if (inTable_) {
      table_->open.erase(slot_);
      inTable_ = false;
    }
  }

  std::shared_ptr<ConnectionTable> table_;
  std::uint64_t connection_ = 0;
  std::optional<Clock::time_point> waitingSince_;

private:
  std::list<SessionBase*>::iterator slot_;
  bool inTable_ = true;
};

// One client connection: reads a request, waits for its answer, writes it,
// and starts over while the connection is kept alive. Only one request is
// served at a time, so pipelined requests wait in the read buffer.
class Session : public SessionBase, public std::enable_shared_from_this<Session> {
public:
  Session(std::unique_ptr<HttpConnectionStream> stream, std::shared_ptr<ConnectionTable> table)
    : SessionBase(std::move(table)), stream_(std::move(stream)), router_(table_->router), limits_(table_->limits)
  {
    beast::error_code ignored;
    const auto& socket = stream_->lowest().socket();
    serverEnd_ = socket.local_endpoint(ignored);
    clientEnd_ = socket.remote_endpoint(ignored);
  }

  void start()
  {
    if (stream_->secure()) {
      waitingSince_ = Clock::now();
      stream_->lowest().expires_after(limits_.requestTimeout);
      stream_->handshake([self = this->shared_from_this()](beast::error_code error) {
        if (!error)
          self->readRequest();
      });
    } else {
      readRequest();
    }
  }

private:
  void closeSocket() override
  {
    beast::error_code ignored;
    stream_->lowest().socket().close(ignored);
  }

  void readRequest()
  {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
    parser_->body_limit(limits_.maxRequestBodyBytes);
    waitingSince_ = Clock::now();
    // One deadline for the whole request, however its bytes trickle in.
    stream_->lowest().expires_after(limits_.requestTimeout);
    http::async_read(*stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                       self->onRead(error);
                     });
  }

  void onRead(beast::error_code error)
  {
    waitingSince_.reset();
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
      lingerAfterAnswer_ = true;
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
    headRequest_ = message.method() == http::verb::head;
    // Two Host fields could name two servers (RFC 9112, 3.2).
    if (message.count(http::field::host) > 1) {
      keepAlive_ = false;
      lingerAfterAnswer_ = true;
      write({400, "text/plain", "malformed request: more than one Host field\n", true});
      return;
    }
    if (!table_->isOwnHost(message[http::field::host])) {
      keepAlive_ = false;
      lingerAfterAnswer_ = true;
      write({421, "text/plain", "this server answers to its loopback address and port only\n", true});
      return;
    }
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.contentType = std::string(message[http::field::content_type]);
    request.body = std::move(message.body());
    request.host = std::string(message[http::field::host]);
    request.connection = connection_;
    if (serverEnd_.address().is_v4() && clientEnd_.address().is_v4()) {
      request.account = [server = serverEnd_, client = clientEnd_] {
        return PeerAccount::of(server.address().to_v4().to_uint(), server.port(), client.address().to_v4().to_uint(),
                               client.port());
      };
    }
    request.secure = table_->secure;
    request.version = message.version();
    request.head = std::string(message.method_string()) + " " + std::string(message.target()) + " HTTP/" +
                   std::to_string(message.version() / 10) + "." + std::to_string(message.version() % 10) + "\r\n";
    for (const auto& field : message)
      request.head += std::string(field.name_string()) + ": " + std::string(field.value()) + "\r\n";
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
    if (answer.abort) {
      closeSocket();
      return;
    }
    if (answer.source || headRequest_)
      return writeStreamed(std::move(answer));
    response_.emplace();
    response_->version(version_);
    response_->result(answer.status);
    response_->set(http::field::server, kServerName);
    response_->set(http::field::content_type, answer.contentType);
    for (const auto& [name, value] : answer.headers)
      response_->set(name, value);
    response_->body() = std::move(answer.body);
    response_->keep_alive(keepAlive_ && !answer.close);
    response_->prepare_payload();
    stream_->lowest().expires_after(limits_.ioTimeout);
    http::async_write(*stream_, *response_,
                      [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                        self->onWritten(error);
                      });
  }

  void onWritten(beast::error_code error)
  {
    const bool keepAlive = response_->keep_alive();
    response_.reset();
    afterAnswer(error, keepAlive);
  }

  void afterAnswer(beast::error_code error, bool keepAlive)
  {
    if (error)
      return;
    if (keepAlive)
      readRequest();
    else if (lingerAfterAnswer_)
      linger();
    else
      finish();
  }

  // The answer went before the request was read whole, and the client may
  // still be sending: a close with its bytes unread would reset the
  // connection, and the client would lose the answer. So the sending side
  // ends first, what still comes is read and dropped (up to kLingerBytes,
  // within the request deadline), and then the socket closes. A lingering
  // connection is the first to make room at the connection cap.
  void linger()
  {
    auto& lowest = stream_->lowest();
    beast::error_code ignored;
    lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
    waitingSince_ = Clock::time_point::min();
    lowest.expires_after(limits_.requestTimeout);
    piece_.resize(kLingerPiece);
    dropArriving(0);
  }

  void dropArriving(std::size_t dropped)
  {
    stream_->lowest().async_read_some(
      asio::buffer(piece_), [self = this->shared_from_this(), dropped](beast::error_code error, std::size_t got) {
        if (error || dropped + got > kLingerBytes)
          return self->closeSocket();
        self->dropArriving(dropped + got);
      });
  }

  // The header first, then the body piece by piece as the source gives it
  // (none for HEAD), so that no answer is ever held whole.
  void writeStreamed(HttpResponse answer)
  {
    source_ = std::move(answer.source);
    remaining_ = source_ ? source_->size() : answer.body.size();
    streamed_.emplace();
    streamed_->version(version_);
    streamed_->result(answer.status);
    streamed_->set(http::field::server, kServerName);
    streamed_->set(http::field::content_type, answer.contentType);
    for (const auto& [name, value] : answer.headers)
      streamed_->set(name, value);
    streamed_->content_length(remaining_);
    streamed_->keep_alive(keepAlive_ && !answer.close);
    if (headRequest_)
      remaining_ = 0;
    serializer_.emplace(*streamed_);
    stream_->lowest().expires_after(limits_.ioTimeout);
    http::async_write_header(*stream_, *serializer_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
      self->pump(error);
    });
  }

  void pump(beast::error_code error)
  {
    if (error || remaining_ == 0) {
      const bool keepAlive = streamed_->keep_alive();
      serializer_.reset();
      streamed_.reset();
      source_.reset();
      return afterAnswer(error, keepAlive);
    }
    const std::uint64_t rate = source_->bytesPerSecond();
    std::size_t piece = kStreamPiece;
    if (rate)
      piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(rate * kPaceStep.count() / 1000, 1, kStreamPiece));
    piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, remaining_));
    piece_.resize(piece);
    const std::size_t got = source_->read(piece_.data(), piece);
    if (got == 0)
      return closeSocket();
    piece_.resize(got);
    remaining_ -= got;
    stream_->lowest().expires_after(limits_.ioTimeout);
    asio::async_write(*stream_, asio::buffer(piece_), [self = this->shared_from_this(), rate](beast::error_code error, std::size_t written) {
      if (error || !rate || self->remaining_ == 0)
        return self->pump(error);
      if (!self->paceTimer_)
        self->paceTimer_.emplace(self->stream_->lowest().get_executor());
      self->paceTimer_->expires_after(std::chrono::milliseconds(written * 1000 / rate));
      self->paceTimer_->async_wait([self](beast::error_code waitError) { self->pump(waitError); });
    });
  }

  // Ends the connection in order: TLS close-notify, or the sending side of
  // the TCP connection; the socket closes when the session goes.
  void finish()
  {
    stream_->lowest().expires_after(limits_.ioTimeout);
    stream_->endSending([self = this->shared_from_this()](beast::error_code) {});
  }

  std::unique_ptr<HttpConnectionStream> stream_;
  const HttpRouter& router_;
  const HttpLimits& limits_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  std::optional<http::response<http::empty_body>> streamed_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  std::shared_ptr<BodySource> source_;
  std::uint64_t remaining_ = 0;
  std::string piece_;
  std::optional<asio::steady_timer> paceTimer_;
  bool headRequest_ = false;
  bool lingerAfterAnswer_ = false;  // the answer ends a request not read whole
  tcp::endpoint serverEnd_;
  tcp::endpoint clientEnd_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  unsigned requestId_ = 0;
  unsigned answeredId_ = 0;
};
}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(asio::io_context& io, const HttpRouter& router, const HttpLimits& limits, asio::ssl::context* tls)
    : acceptor(io), retryTimer(io), table(std::make_shared<ConnectionTable>(router, limits)), tls(tls)
  {
    table->secure = tls != nullptr;
  }

  // At the cap, the connection that has waited longest for its request
  // goes; false when every connection is busy being served.
  bool makeRoom()
  {
    if (table->open.size() < table->limits.maxConnections)
      return true;
    SessionBase* oldest = nullptr;
    for (SessionBase* session : table->open) {
      const auto since = session->waitingSince();
      if (since && (!oldest || *since < *oldest->waitingSince()))
        oldest = session;
    }
    if (!oldest)
      return false;
    oldest->cut();
    return true;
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
      if (!self->makeRoom()) {
        socket.close(ignored);
        self->accept();
        return;
      }
      socket.set_option(tcp::no_delay(true), ignored);
      auto stream = self->tls ? HttpConnectionStream::tls(std::move(socket), *self->tls)
                              : HttpConnectionStream::plain(std::move(socket));
      std::make_shared<Session>(std::move(stream), self->table)->start();
      self->accept();
    });
  }

  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;
  std::shared_ptr<ConnectionTable> table;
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

std::uint16_t HttpServer::listen(std::uint16_t port, const std::string& address)
{
  const tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
  if (endpoint.address() != asio::ip::address_v4::loopback())
    impl_->table->address = address;
  const std::uint16_t bound = openListening(impl_->acceptor, endpoint);
  impl_->table->ports.insert(bound);
  impl_->accept();
  return bound;
}

void HttpServer::answerAsPort(std::uint16_t port)
{
  impl_->table->ports.insert(port);
}

void HttpServer::answerToName(std::string name)
{
  impl_->table->names.push_back(std::move(name));
}

void HttpServer::close()
{
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retryTimer.cancel();
}

}  // namespace nsvc
