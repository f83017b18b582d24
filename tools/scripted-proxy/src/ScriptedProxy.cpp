#include "ScriptedProxy.h"

#include "TunnelProtocol.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <strings.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace nsvc::proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kTunnelChunk = 16 * 1024;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Equal texts, compared in a time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b)
{
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return difference == 0;
}

std::int64_t steadyNow()
{
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

class Session;
}  // namespace

struct ScriptedProxy::Impl {
  explicit Impl(ProxyConfig config) : config(std::move(config)) {}

  void accept();
  void record(ProxyLogEntry entry)
  {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
    while (entries.size() > kMaxLogEntries)
      entries.pop_front();
  }
  void connectionChanged(int delta)
  {
    openConnections += delta;
    lastChange = steadyNow();
  }
  bool intercepting() const { return !config.interceptCertificateFile.empty(); }
  bool asksForLogin() const { return !config.user.empty() || !config.challenges.empty(); }

  // Declared before the io_context: the sessions it destroys last use them.
  const ProxyConfig config;
  mutable std::mutex mutex;
  std::deque<ProxyLogEntry> entries;
  std::atomic<int> openConnections{0};
  std::atomic<std::int64_t> lastChange{steadyNow()};
  std::optional<ssl::context> serverTls;  // the intercepting side
  std::optional<ssl::context> clientTls;  // towards the destination
  std::list<std::weak_ptr<Session>> sessions;  // network thread only
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread thread;
  bool started = false;
};

namespace {

// One byte stream of a tunnel, plain or TLS, behind one face.
struct Side {
  std::function<void(asio::mutable_buffer, std::function<void(error_code, std::size_t)>)> readSome;
  std::function<void(asio::const_buffer, std::function<void(error_code, std::size_t)>)> write;
};

class Session : public std::enable_shared_from_this<Session> {
public:
  Session(ScriptedProxy::Impl& proxy, tcp::socket socket)
    : proxy_(proxy), limits_(proxy.config.limits), client_(std::move(socket)), destination_(proxy.io),
      idle_(proxy.io)
  {
    proxy_.connectionChanged(+1);
  }
  ~Session() { proxy_.connectionChanged(-1); }

  void start() { readRequest(); }

  void closeAll()
  {
    closed_ = true;
    error_code ignored;
    client_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    client_.socket().close(ignored);
    destination_.socket().close(ignored);
    idle_.cancel();
  }

private:
  void readRequest()
  {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
    parser_->body_limit(limits_.maxBodyBytes);
    client_.expires_after(limits_.requestTimeout);
    http::async_read(client_, buffer_, *parser_, [self = shared_from_this()](error_code error, std::size_t) {
      self->onRequest(error);
    });
  }

  void onRequest(error_code error)
  {
    if (closed_)
      return;
    if (error == http::error::header_limit)
      return refuse(431, "request header too large");
    if (error == http::error::body_limit)
      return refuse(413, "request body too large");
    if (error)
      return closeAll();
    request_ = parser_->release();
    entry_.method = std::string(request_.method_string());
    entry_.target = std::string(request_.target());
    const Authorization authorization = readAuthorization(request_[http::field::proxy_authorization]);
    entry_.authScheme = authorization.scheme;
    entry_.user = authorization.user;
    if (proxy_.asksForLogin() && !loginAccepted(authorization))
      return refuse(407, "proxy authentication required");
    if (request_.method() == http::verb::connect)
      return openTunnel();
    if (request_.method() == http::verb::get || request_.method() == http::verb::post)
      return forward();
    refuse(405, "CONNECT, GET or POST");
  }

  bool loginAccepted(const Authorization& authorization) const
  {
    const auto& config = proxy_.config;
    return !config.user.empty() && authorization.wellFormed && startsWithNoCase(authorization.scheme, "Basic") &&
           authorization.scheme.size() == 5 && sameSecret(authorization.user, config.user) &&
           sameSecret(authorization.password, config.password);
  }

  // The fields every answer of the proxy carries.
  template <class Message>
  void addProxyFields(Message& message) const
  {
    if (!proxy_.config.via.empty())
      message.set(http::field::via, proxy_.config.via);
    if (!proxy_.config.proxyAgent.empty())
      message.set("Proxy-Agent", proxy_.config.proxyAgent);
  }

  void log(std::string outcome)
  {
    entry_.outcome = std::move(outcome);
    proxy_.record(entry_);
  }

  // Answers with an error status and ends the connection.
  void refuse(unsigned status, std::string_view why)
  {
    log(std::to_string(status));
    auto answer = std::make_shared<http::response<http::string_body>>(http::int_to_status(status),
                                                                      request_.version() ? request_.version() : 11);
    answer->set(http::field::content_type, "text/plain");
    if (status == 407)
      for (const Challenge challenge : proxy_.config.challenges.empty() ? std::vector<Challenge>{Challenge::Basic}
                                                                        : proxy_.config.challenges)
        if (challenge != Challenge::None)
          answer->insert(http::field::proxy_authenticate, challengeValue(challenge));
    addProxyFields(*answer);
    answer->keep_alive(false);
    answer->body() = std::string(why) + "\n";
    answer->prepare_payload();
    client_.expires_after(limits_.requestTimeout);
    http::async_write(client_, *answer, [self = shared_from_this(), answer](error_code, std::size_t) {
      self->closeAll();
    });
  }

  // The destination of a "host:port" text, or the status that refuses it.
  std::optional<tcp::endpoint> destinationOf(std::string_view text, unsigned& refusal) const
  {
    const auto check = nsvc::tunnel::checkDestination(text);
    if (!check.destination) {
      refusal = check.refusal == nsvc::tunnel::kRefusedInvalid ? 400 : 403;
      return std::nullopt;
    }
    return tcp::endpoint(asio::ip::make_address(check.destination->address), check.destination->port);
  }

  void connectDestination(const tcp::endpoint& endpoint, std::function<void()> then)
  {
    destination_.expires_after(limits_.connectTimeout);
    destination_.async_connect(endpoint, [self = shared_from_this(), then = std::move(then)](error_code error) {
      if (self->closed_)
        return;
      if (error)
        return self->refuse(502, "the destination cannot be reached");
      then();
    });
  }

  void openTunnel()
  {
    unsigned refusal = 0;
    const auto endpoint = destinationOf(request_.target(), refusal);
    if (!endpoint)
      return refuse(refusal, "this proxy reaches loopback destinations only");
    connectDestination(*endpoint, [this, self = shared_from_this()] {
      http::response<http::empty_body> head(http::status::ok, request_.version() ? request_.version() : 11);
      head.reason("Connection established");
      addProxyFields(head);
      std::string text = "HTTP/" + std::to_string(head.version() / 10) + "." + std::to_string(head.version() % 10) +
                         " 200 Connection established\r\n";
      for (const auto& field : head)
        text += std::string(field.name_string()) + ": " + std::string(field.value()) + "\r\n";
      auto answer = std::make_shared<std::string>(text + "\r\n");
      client_.expires_after(limits_.requestTimeout);
      asio::async_write(client_, asio::buffer(*answer), [self, answer](error_code error, std::size_t) {
        if (self->closed_ || error)
          return self->closeAll();
        self->log(self->proxy_.intercepting() ? "200 intercepted tunnel" : "200 tunnel");
        self->proxy_.intercepting() ? self->intercept() : self->splicePlain();
      });
    });
  }

  void splicePlain()
  {
    client_.expires_never();
    destination_.expires_never();
    // Bytes the client sent behind its request go first.
    auto early = std::make_shared<std::string>(beast::buffers_to_string(buffer_.data()));
    buffer_.consume(buffer_.size());
    clientSide_ = sideOf(client_);
    destinationSide_ = sideOf(destination_);
    if (early->empty())
      return splice();
    destinationSide_.write(asio::buffer(*early), [self = shared_from_this(), early](error_code error, std::size_t) {
      if (error)
        return self->closeAll();
      self->splice();
    });
  }

  void intercept()
  {
    clientTls_.emplace(client_, *proxy_.serverTls);
    destinationTls_.emplace(destination_, *proxy_.clientTls);
    client_.expires_after(limits_.connectTimeout);
    clientTls_->async_handshake(ssl::stream_base::server, [self = shared_from_this()](error_code error) {
      if (self->closed_ || error)
        return self->closeAll();
      self->destination_.expires_after(self->limits_.connectTimeout);
      self->destinationTls_->async_handshake(ssl::stream_base::client, [self](error_code failure) {
        if (self->closed_ || failure)
          return self->closeAll();
        self->client_.expires_never();
        self->destination_.expires_never();
        self->clientSide_ = sideOf(*self->clientTls_);
        self->destinationSide_ = sideOf(*self->destinationTls_);
        self->splice();
      });
    });
  }

  template <class Stream>
  static Side sideOf(Stream& stream)
  {
    return {[&stream](asio::mutable_buffer buffer, std::function<void(error_code, std::size_t)> done) {
              stream.async_read_some(buffer, std::move(done));
            },
            [&stream](asio::const_buffer buffer, std::function<void(error_code, std::size_t)> done) {
              asio::async_write(stream, buffer, std::move(done));
            }};
  }
  // Both directions at once; the first end of either ends the tunnel, and
  // so does a time without bytes either way.
  void splice()
  {
    touch();
    watchIdle();
    pump(clientSide_, destinationSide_, upBuffer_);
    pump(destinationSide_, clientSide_, downBuffer_);
  }

  void pump(Side& from, Side& to, std::array<char, kTunnelChunk>& buffer)
  {
    from.readSome(asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer](error_code error, std::size_t size) {
      if (self->closed_ || error)
        return self->closeAll();
      self->touch();
      to.write(asio::buffer(buffer.data(), size), [self, &from, &to, &buffer](error_code failure, std::size_t) {
        if (self->closed_ || failure)
          return self->closeAll();
        self->touch();
        self->pump(from, to, buffer);
      });
    });
  }

  void touch() { lastBytes_ = std::chrono::steady_clock::now(); }

  void watchIdle()
  {
    idle_.expires_at(lastBytes_ + limits_.tunnelIdle);
    idle_.async_wait([self = shared_from_this()](error_code error) {
      if (error || self->closed_)
        return;
      if (std::chrono::steady_clock::now() - self->lastBytes_ >= self->limits_.tunnelIdle)
        return self->closeAll();
      self->watchIdle();
    });
  }

  void forward()
  {
    const std::string_view target = request_.target();
    if (!startsWithNoCase(target, "http://"))
      return refuse(400, "an absolute http URI or CONNECT");
    const std::string_view rest = target.substr(7);
    const auto slash = rest.find('/');
    std::string authority(rest.substr(0, slash));
    path_ = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.empty() || authority.find('@') != std::string::npos)
      return refuse(400, "no host in the URI");
    const bool hasPort = authority.back() != ']' && authority.find(':') != std::string::npos;
    if (!hasPort)
      authority += ":80";
    unsigned refusal = 0;
    const auto endpoint = destinationOf(authority, refusal);
    if (!endpoint)
      return refuse(refusal, "this proxy reaches loopback destinations only");
    connectDestination(*endpoint, [this, self = shared_from_this()] { sendForward(); });
  }

  void sendForward()
  {
    auto outgoing = std::make_shared<http::request<http::string_body>>(request_.method(), path_, request_.version());
    for (const auto& field : request_) {
      const auto name = field.name();
      if (name == http::field::proxy_authorization || name == http::field::proxy_connection ||
          name == http::field::connection || name == http::field::keep_alive)
        continue;
      outgoing->insert(field.name_string(), field.value());
    }
    outgoing->body() = request_.body();
    outgoing->keep_alive(false);
    outgoing->prepare_payload();
    destination_.expires_after(limits_.requestTimeout);
    http::async_write(destination_, *outgoing, [self = shared_from_this(), outgoing](error_code error, std::size_t) {
      if (self->closed_)
        return;
      if (error)
        return self->refuse(502, "the destination did not take the request");
      self->answerParser_.emplace();
      self->answerParser_->header_limit(static_cast<std::uint32_t>(self->limits_.maxHeaderBytes));
      self->answerParser_->body_limit(self->limits_.maxBodyBytes);
      http::async_read(self->destination_, self->answerBuffer_, *self->answerParser_,
                       [self](error_code error, std::size_t) { self->onForwardAnswer(error); });
    });
  }

  void onForwardAnswer(error_code error)
  {
    if (closed_)
      return;
    if (error)
      return refuse(502, "the destination gave no answer");
    auto answer = std::make_shared<http::response<http::string_body>>(answerParser_->release());
    log(std::to_string(answer->result_int()) + " forwarded");
    addProxyFields(*answer);
    answer->keep_alive(false);
    answer->prepare_payload();
    client_.expires_after(limits_.requestTimeout);
    http::async_write(client_, *answer, [self = shared_from_this(), answer](error_code, std::size_t) {
      self->closeAll();
    });
  }

  ScriptedProxy::Impl& proxy_;
  const ProxyLimits& limits_;
  beast::tcp_stream client_;
  beast::tcp_stream destination_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
  ProxyLogEntry entry_;
  std::string path_;
  beast::flat_buffer answerBuffer_;
  std::optional<http::response_parser<http::string_body>> answerParser_;
  std::optional<ssl::stream<beast::tcp_stream&>> clientTls_;
  std::optional<ssl::stream<beast::tcp_stream&>> destinationTls_;
  Side clientSide_;
  Side destinationSide_;
  std::array<char, kTunnelChunk> upBuffer_{};
  std::array<char, kTunnelChunk> downBuffer_{};
  asio::steady_timer idle_;
  std::chrono::steady_clock::time_point lastBytes_;
  bool closed_ = false;
};

}  // namespace

void ScriptedProxy::Impl::accept()
{
  acceptor.async_accept([this](error_code error, tcp::socket socket) {
    if (!acceptor.is_open())
      return;
    if (!error) {
      sessions.remove_if([](const std::weak_ptr<Session>& session) { return session.expired(); });
      if (sessions.size() >= config.limits.maxConnections) {
        socket.close(error);
      } else {
        auto session = std::make_shared<Session>(*this, std::move(socket));
        sessions.push_back(session);
        session->start();
      }
    }
    accept();
  });
}

ScriptedProxy::ScriptedProxy(ProxyConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

ScriptedProxy::~ScriptedProxy()
{
  stop();
}

void ScriptedProxy::start()
{
  auto& impl = *impl_;
  if (impl.started)
    throw std::runtime_error("the proxy was started before");
  impl.started = true;
  if (impl.intercepting()) {
    impl.serverTls.emplace(ssl::context::tls_server);
    error_code error;
    impl.serverTls->use_certificate_chain_file(impl.config.interceptCertificateFile, error);
    if (!error)
      impl.serverTls->use_private_key_file(impl.config.interceptKeyFile, ssl::context::pem, error);
    if (error)
      throw std::runtime_error("cannot load the intercepting certificate: " + error.message());
    impl.clientTls.emplace(ssl::context::tls_client);
    impl.clientTls->set_verify_mode(ssl::verify_none);  // the destination is a loopback server of the test
  }
  try {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), impl.config.port);
    impl.acceptor.open(endpoint.protocol());
    impl.acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl.acceptor.bind(endpoint);
    impl.acceptor.listen(asio::socket_base::max_listen_connections);
    impl.port = impl.acceptor.local_endpoint().port();
  } catch (const boost::system::system_error& failure) {
    throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") + failure.what());
  }
  impl.accept();
  impl.thread = std::thread([&impl] { impl.io.run(); });
}

void ScriptedProxy::stop()
{
  auto& impl = *impl_;
  if (!impl.thread.joinable())
    return;
  asio::post(impl.io, [&impl] {
    error_code ignored;
    impl.acceptor.close(ignored);
    for (const auto& weak : impl.sessions)
      if (const auto session = weak.lock())
        session->closeAll();
    impl.io.stop();
  });
  impl.thread.join();
}

std::uint16_t ScriptedProxy::port() const
{
  return impl_->port;
}

std::vector<ProxyLogEntry> ScriptedProxy::log() const
{
  std::lock_guard lock(impl_->mutex);
  return {impl_->entries.begin(), impl_->entries.end()};
}

std::chrono::steady_clock::duration ScriptedProxy::idleTime() const
{
  if (impl_->openConnections > 0)
    return {};
  return std::chrono::steady_clock::duration(steadyNow() - impl_->lastChange);
}

}  // namespace nsvc::proxy
