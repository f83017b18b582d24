#include "relay/Relay.h"
#include "ListeningSocket.h"

#include "rpc/CallLog.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <set>

namespace nsvc {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
constexpr std::string_view kLogName = "relay";
// What the stream mode writes each round: no "OK" can form across rounds.
constexpr std::string_view kStreamChunk = "................................................................";

struct Connection : std::enable_shared_from_this<Connection> {
  Connection(tcp::socket socket, std::uint64_t number) : socket(std::move(socket)), bound(this->socket.get_executor()),
    pause(this->socket.get_executor()), number(number) {}

  tcp::socket socket;
  asio::steady_timer bound;  // the connection's whole life
  asio::steady_timer pause;  // the split answer's delay, the stream's rhythm
  std::uint64_t number;
  std::array<char, 256> chunk{};
  std::size_t matched = 0;  // bytes of the request received so far
  bool answered = false;
  bool ended = false;
  std::string pending;  // the write under way
};
using ConnectionPtr = std::shared_ptr<Connection>;
}  // namespace

struct Relay::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, std::string token, std::chrono::milliseconds bound, rpc::CallLog& log)
    : io(io), acceptor(io), token(std::move(token)), bound(bound), log(log) {}

  void accept();
  void start(const ConnectionPtr& connection);
  void read(const ConnectionPtr& connection);
  void onRequest(const ConnectionPtr& connection);
  void send(const ConnectionPtr& connection, std::string text, std::function<void()> then);
  void stream(const ConnectionPtr& connection);
  void end(const ConnectionPtr& connection, const std::string& why);

  asio::io_context& io;
  tcp::acceptor acceptor;
  const std::string token;
  const std::chrono::milliseconds bound;
  rpc::CallLog& log;
  std::atomic<Mode> mode{Mode::Answer};
  std::set<ConnectionPtr> open;
  std::uint64_t lastNumber = 0;
};

void Relay::Impl::accept()
{
  acceptor.async_accept([self = shared_from_this()](error_code error, tcp::socket socket) {
    if (!self->acceptor.is_open())
      return;
    if (!error) {
      if (self->open.size() >= kMaxConnections) {
        self->log.add(0, std::string(kLogName), "note", "refused: too many connections");
        socket.close(error);
      } else {
        self->start(std::make_shared<Connection>(std::move(socket), ++self->lastNumber));
      }
    }
    self->accept();
  });
}

void Relay::Impl::start(const ConnectionPtr& connection)
{
  open.insert(connection);
  const Mode now = mode.load();
  if (now == Mode::Close)
    return end(connection, "closed on accept");
  connection->bound.expires_after(bound);
  connection->bound.async_wait([self = shared_from_this(), connection](error_code error) {
    if (!error)
      self->end(connection, "bound reached");
  });
  read(connection);
}

// Reads the request and, after it, watches for the client's end; bytes
// after the request are logged and otherwise ignored.
void Relay::Impl::read(const ConnectionPtr& connection)
{
  connection->socket.async_read_some(
    asio::buffer(connection->chunk), [self = shared_from_this(), connection](error_code error, std::size_t size) {
      if (connection->ended)
        return;
      if (error)
        return self->end(connection, error == asio::error::eof ? "client closed" : "client failed: " + error.message());
      const std::string_view data(connection->chunk.data(), size);
      self->log.add(connection->number, std::string(kLogName), "in", std::string(data));
      if (!connection->answered) {
        const std::string_view expected = kRequest.substr(connection->matched);
        if (data.size() > expected.size() || expected.substr(0, data.size()) != data)
          return self->end(connection, "wrong request");
        connection->matched += data.size();
        if (connection->matched == kRequest.size()) {
          connection->answered = true;
          self->onRequest(connection);
        }
      }
      self->read(connection);
    });
}

void Relay::Impl::onRequest(const ConnectionPtr& connection)
{
  switch (mode.load()) {
  case Mode::Answer:
    return send(connection, "OK " + token + "\r\n", {});
  case Mode::NoToken:
    return send(connection, "OK\r\n", {});
  case Mode::Split:
    return send(connection, "OK ", [self = shared_from_this(), connection] {
      connection->pause.expires_after(kSplitDelay);
      connection->pause.async_wait([self, connection](error_code error) {
        if (!error && !connection->ended)
          self->send(connection, self->token + "\r\n", {});
      });
    });
  case Mode::Stream:
    return stream(connection);
  case Mode::Silent:
  case Mode::Close:  // the mode changed after the accept: say nothing
    return;
  }
}

void Relay::Impl::send(const ConnectionPtr& connection, std::string text, std::function<void()> then)
{
  connection->pending = std::move(text);
  asio::async_write(connection->socket, asio::buffer(connection->pending),
                    [self = shared_from_this(), connection, then = std::move(then)](error_code error, std::size_t) {
                      if (connection->ended)
                        return;
                      if (error)
                        return self->end(connection, "write failed: " + error.message());
                      self->log.add(connection->number, std::string(kLogName), "out", connection->pending);
                      if (then)
                        then();
                    });
}

void Relay::Impl::stream(const ConnectionPtr& connection)
{
  send(connection, std::string(kStreamChunk), [self = shared_from_this(), connection] {
    connection->pause.expires_after(kStreamInterval);
    connection->pause.async_wait([self, connection](error_code error) {
      if (!error && !connection->ended)
        self->stream(connection);
    });
  });
}

void Relay::Impl::end(const ConnectionPtr& connection, const std::string& why)
{
  if (connection->ended)
    return;
  connection->ended = true;
  error_code ignored;
  connection->socket.close(ignored);
  connection->bound.cancel();
  connection->pause.cancel();
  log.add(connection->number, std::string(kLogName), "note", why);
  open.erase(connection);
}

std::optional<Relay::Mode> Relay::modeOf(std::string_view name)
{
  static constexpr std::pair<std::string_view, Mode> kModes[] = {
    {"answer", Mode::Answer}, {"split", Mode::Split},   {"noToken", Mode::NoToken},
    {"close", Mode::Close},   {"silent", Mode::Silent}, {"stream", Mode::Stream},
  };
  for (const auto& [text, mode] : kModes)
    if (text == name)
      return mode;
  return std::nullopt;
}

Relay::Relay(asio::io_context& io, std::string token, std::chrono::milliseconds bound, rpc::CallLog& log)
  : impl_(std::make_shared<Impl>(io, std::move(token), bound, log))
{
}

Relay::~Relay()
{
  close();
}

std::uint16_t Relay::listen(const std::string& address, std::uint16_t port)
{
  const tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
  const std::uint16_t bound = openListening(impl_->acceptor, endpoint);
  impl_->accept();
  return bound;
}

void Relay::setMode(Mode mode)
{
  impl_->mode = mode;
}

void Relay::close()
{
  error_code ignored;
  impl_->acceptor.close(ignored);
  for (const auto& connection : std::set<ConnectionPtr>(impl_->open))
    impl_->end(connection, "relay closed");
}

}  // namespace nsvc
