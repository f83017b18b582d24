#include "socks5/Socks5Front.h"
#include "ListeningSocket.h"

#include "socks5/Socks5Protocol.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace nsvc {

namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using socks5::Reply;
using socks5::State;

constexpr std::uint16_t kWellKnownWeb = 8080;
constexpr std::uint16_t kWellKnownRpc = 8123;
constexpr std::size_t kMaxHandshakeBytes = 1024;  // longer than any greeting, login or request
}  // namespace

struct Socks5Front::Impl : std::enable_shared_from_this<Socks5Front::Impl> {
  explicit Impl(asio::io_context& io) : io(io), acceptor(io) {}

  struct Session;
  void accept();
  template <class F>
  void update(std::uint64_t number, F&& change)
  {
    std::lock_guard lock(mutex);
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (it->number == number)
        return change(*it);
  }

  asio::io_context& io;
  tcp::acceptor acceptor;
  std::uint16_t webPort = 0, rpcPort = 0, controlPort = 0;
  // Names (and the names below them) that lead to a listener of ours: the
  // port for 443, the port for anything else.
  struct NamedListener {
    std::string name;
    std::uint16_t tlsPort = 0;
    std::uint16_t port = 0;
  };
  std::vector<NamedListener> named;

  // The listener port a mapped name leads to; 0 when the name is none of them.
  std::uint16_t namedPort(const std::string& host, std::uint16_t asked) const
  {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& entry : named) {
      const bool below = lower.size() > entry.name.size() + 1 &&
                         lower.compare(lower.size() - entry.name.size(), entry.name.size(), entry.name) == 0 &&
                         lower[lower.size() - entry.name.size() - 1] == '.';
      if (lower == entry.name || below)
        return asked == 443 && entry.tlsPort ? entry.tlsPort : entry.port;
    }
    return 0;
  }
  std::size_t sessions = 0;
  std::uint64_t lastNumber = 0;

  mutable std::mutex mutex;  // guards what follows
  std::string user, password;
  bool sshMode = false;
  std::map<std::string, std::uint8_t> refusals;
  std::deque<Socks5Record> records;
};

// One client: the handshake, then the relay in both directions.
struct Socks5Front::Impl::Session : std::enable_shared_from_this<Session> {
  Session(std::shared_ptr<Impl> front, tcp::socket socket)
    : front(std::move(front)), client(std::move(socket)), destination(client.get_executor()),
      timer(client.get_executor())
  {
  }
  ~Session() { --front->sessions; }

  void start()
  {
    number = ++front->lastNumber;
    {
      std::lock_guard lock(front->mutex);
      front->records.push_back({});
      front->records.back().number = number;
      while (front->records.size() > kMaxRecords)
        front->records.pop_front();
    }
    timer.expires_after(kHandshakeTimeout);
    timer.async_wait([weak = weak_from_this()](error_code error) {
      if (const auto self = weak.lock(); self && !error && !self->relaying)
        self->end();
    });
    readMore([self = shared_from_this()] { self->onGreeting(); });
  }

  // Reads more handshake bytes, then calls `next` to look at them.
  template <class F>
  void readMore(F next)
  {
    if (input.size() >= kMaxHandshakeBytes)
      return end();
    client.async_read_some(asio::buffer(chunk.data(), std::min(chunk.size(), kMaxHandshakeBytes - input.size())),
                           [self = shared_from_this(), next](error_code error, std::size_t size) {
                             if (error)
                               return self->end();
                             self->input.append(self->chunk.data(), size);
                             next();
                           });
  }

  void send(std::string bytes, bool thenClose, std::function<void()> next = {})
  {
    auto buffer = std::make_shared<std::string>(std::move(bytes));
    asio::async_write(client, asio::buffer(*buffer),
                      [self = shared_from_this(), buffer, thenClose, next](error_code error, std::size_t) {
                        if (error || thenClose)
                          return self->end();
                        if (next)
                          next();
                      });
  }

  void onGreeting()
  {
    const auto greeting = socks5::readGreeting(input);
    if (greeting.state == State::Incomplete)
      return readMore([self = shared_from_this()] { self->onGreeting(); });
    if (greeting.state == State::Malformed)
      return end();
    input.erase(0, greeting.size);
    front->update(number, [&](Socks5Record& record) { record.methodsOffered = greeting.methods; });
    bool loginSet = false, sshMode = false;
    {
      std::lock_guard lock(front->mutex);
      loginSet = !front->user.empty() || !front->password.empty();
      sshMode = front->sshMode;
    }
    const auto offered = [&](std::uint8_t method) {
      return std::find(greeting.methods.begin(), greeting.methods.end(), method) != greeting.methods.end();
    };
    std::uint8_t chosen = socks5::kNoAcceptableMethod;
    if (sshMode) {
      if (!offered(socks5::kNoAuthentication))
        return end();
      chosen = socks5::kNoAuthentication;
    } else if (loginSet) {
      if (offered(socks5::kUserPassword))
        chosen = socks5::kUserPassword;
    } else if (offered(socks5::kNoAuthentication)) {
      chosen = socks5::kNoAuthentication;
    } else if (offered(socks5::kUserPassword)) {
      chosen = socks5::kUserPassword;
    }
    front->update(number, [&](Socks5Record& record) { record.methodChosen = chosen; });
    const std::string answer{0x05, static_cast<char>(chosen)};
    if (chosen == socks5::kNoAcceptableMethod)
      return send(answer, true);
    send(answer, false, [self = shared_from_this(), chosen] {
      if (chosen == socks5::kUserPassword)
        self->onLogin();
      else
        self->onRequest();
    });
  }

  void onLogin()
  {
    const auto login = socks5::readLogin(input);
    if (login.state == State::Incomplete)
      return readMore([self = shared_from_this()] { self->onLogin(); });
    if (login.state == State::Malformed)
      return end();
    input.erase(0, login.size);
    front->update(number, [&](Socks5Record& record) {
      record.user = login.user;
      record.passwordGiven = !login.password.empty();
    });
    bool good = true;
    {
      std::lock_guard lock(front->mutex);
      if (!front->user.empty() || !front->password.empty())
        good = login.user == front->user && login.password == front->password;
    }
    if (!good)
      return send({0x01, 0x01}, true);
    send({0x01, 0x00}, false, [self = shared_from_this()] { self->onRequest(); });
  }

  void refuse(Reply code)
  {
    front->update(number, [&](Socks5Record& record) { record.reply = code; });
    send(socks5::formatReply(code), true);
  }

  void onRequest()
  {
    const auto request = socks5::readRequest(input);
    if (request.state == State::Incomplete)
      return readMore([self = shared_from_this()] { self->onRequest(); });
    if (request.state == State::Malformed)
      return refuse(Reply::GeneralFailure);
    input.erase(0, request.size);
    const std::string asked = (request.addressType == socks5::kIpv6 ? "[" + request.host + "]" : request.host) + ":" +
                              std::to_string(request.port);
    front->update(number, [&](Socks5Record& record) { record.destinationAsked = asked; });
    if (request.command != socks5::kConnect)
      return refuse(Reply::CommandNotSupported);
    if (request.addressType == socks5::kIpv6)
      return refuse(Reply::AddressTypeNotSupported);

    const std::uint16_t namedPort = request.addressType == socks5::kDomain ? front->namedPort(request.host, request.port) : 0;
    const std::string host = request.host == "localhost" || namedPort ? "127.0.0.1" : request.host;
    error_code error;
    const auto address = asio::ip::make_address_v4(host, error);
    // Only loopback, and only numbers or the names mapped: a name is never
    // looked up.
    if (error || (address.to_uint() >> 24) != 127 || request.port == 0)
      return refuse(Reply::NotAllowed);
    std::optional<Reply> scripted;
    {
      std::lock_guard lock(front->mutex);
      const auto refusal = front->refusals.find(host + ":" + std::to_string(request.port));
      if (refusal != front->refusals.end())
        scripted = static_cast<Reply>(refusal->second);
    }
    if (scripted)
      return refuse(*scripted);
    std::uint16_t port = namedPort ? namedPort : request.port;
    if (!namedPort && address == asio::ip::address_v4::loopback()) {
      if (port == kWellKnownWeb && front->webPort)
        port = front->webPort;
      else if (port == kWellKnownRpc && front->rpcPort)
        port = front->rpcPort;
    }
    if (front->controlPort && port == front->controlPort)
      return refuse(Reply::NotAllowed);

    const tcp::endpoint target(address, port);
    destination.async_connect(target, [self = shared_from_this(), target](error_code error) {
      if (error)
        return self->refuse(error == asio::error::connection_refused ? Reply::ConnectionRefused
                                                                      : Reply::HostUnreachable);
      self->front->update(self->number, [&](Socks5Record& record) {
        record.destinationUsed = target.address().to_string() + ":" + std::to_string(target.port());
        record.reply = Reply::Succeeded;
      });
      self->relaying = true;
      self->timer.cancel();
      // The relay passes on what it read at once; with Nagle a short tail
      // behind a full buffer would wait for the peer's acknowledgement.
      error_code ignored;
      self->client.set_option(tcp::no_delay(true), ignored);
      self->destination.set_option(tcp::no_delay(true), ignored);
      self->send(socks5::formatReply(Reply::Succeeded), false, [self] {
        // What came after the request already belongs to the destination.
        if (!self->input.empty()) {
          auto early = std::make_shared<std::string>(std::move(self->input));
          self->front->update(self->number, [&](Socks5Record& record) { record.bytesUp += early->size(); });
          asio::async_write(self->destination, asio::buffer(*early), [self, early](error_code error, std::size_t) {
            if (error)
              return self->end();
            self->pump(true);
          });
        } else {
          self->pump(true);
        }
        self->pump(false);
      });
    });
  }

  // Copies one direction until its end, then passes the end on.
  void pump(bool up)
  {
    tcp::socket& from = up ? client : destination;
    tcp::socket& to = up ? destination : client;
    auto& buffer = up ? upBuffer : downBuffer;
    from.async_read_some(asio::buffer(buffer), [self = shared_from_this(), up, &from, &to, &buffer](error_code error,
                                                                                                  std::size_t size) {
      if (size > 0) {
        self->front->update(self->number, [&](Socks5Record& record) { (up ? record.bytesUp : record.bytesDown) += size; });
        asio::async_write(to, asio::buffer(buffer.data(), size), [self, up, error](error_code writeError, std::size_t) {
          if (writeError)
            return self->end();
          if (error)
            return self->finish(up);
          self->pump(up);
        });
        return;
      }
      if (error)
        self->finish(up);
      else
        self->pump(up);
    });
  }

  void finish(bool up)
  {
    error_code ignored;
    (up ? destination : client).shutdown(tcp::socket::shutdown_send, ignored);
    if (++ended == 2)
      end();
  }

  void end()
  {
    error_code ignored;
    timer.cancel();
    client.close(ignored);
    destination.close(ignored);
  }

  std::shared_ptr<Impl> front;
  tcp::socket client;
  tcp::socket destination;
  asio::steady_timer timer;
  std::uint64_t number = 0;
  std::string input;
  std::array<char, 512> chunk{};
  std::array<char, 16 * 1024> upBuffer{}, downBuffer{};
  bool relaying = false;
  int ended = 0;
};

void Socks5Front::Impl::accept()
{
  acceptor.async_accept([self = shared_from_this()](error_code error, tcp::socket socket) {
    if (!self->acceptor.is_open())
      return;
    if (!error) {
      if (self->sessions >= kMaxSessions) {
        socket.close(error);
      } else {
        ++self->sessions;
        std::make_shared<Session>(self, std::move(socket))->start();
      }
    }
    self->accept();
  });
}

Socks5Front::Socks5Front(asio::io_context& io) : impl_(std::make_shared<Impl>(io)) {}

Socks5Front::~Socks5Front()
{
  close();
}

void Socks5Front::setPorts(std::uint16_t webPort, std::uint16_t rpcPort, std::uint16_t controlPort)
{
  impl_->webPort = webPort;
  impl_->rpcPort = rpcPort;
  impl_->controlPort = controlPort;
}

void Socks5Front::mapName(std::string name, std::uint16_t port, std::uint16_t tlsPort)
{
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  impl_->named.push_back({std::move(name), tlsPort, port});
}

std::uint16_t Socks5Front::listen(std::uint16_t port)
{
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  const std::uint16_t bound = openListening(impl_->acceptor, endpoint);
  impl_->accept();
  return bound;
}

void Socks5Front::close()
{
  error_code ignored;
  impl_->acceptor.close(ignored);
}

void Socks5Front::setLogin(std::string user, std::string password)
{
  std::lock_guard lock(impl_->mutex);
  impl_->user = std::move(user);
  impl_->password = std::move(password);
}

void Socks5Front::setSshMode(bool on)
{
  std::lock_guard lock(impl_->mutex);
  impl_->sshMode = on;
}

void Socks5Front::refuse(const std::string& destination, std::uint8_t code)
{
  std::string key = destination;
  if (key.rfind("localhost:", 0) == 0)
    key = "127.0.0.1:" + key.substr(10);
  std::lock_guard lock(impl_->mutex);
  if (code == 0)
    impl_->refusals.erase(key);
  else
    impl_->refusals[key] = code;
}

std::vector<Socks5Record> Socks5Front::records() const
{
  std::lock_guard lock(impl_->mutex);
  return {impl_->records.begin(), impl_->records.end()};
}

}  // namespace nsvc
