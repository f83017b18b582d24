#include "rpc/RpcServer.h"
#include "ListeningSocket.h"

#include "ServiceConfig.h"
#include "rpc/CallLog.h"
#include "rpc/JsonSplitter.h"
#include "rpc/ResultCodes.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcScript.h"
#include "rpc/RpcServices.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <deque>
#include <map>
#include <utility>

namespace nsvc::rpc {

namespace {
namespace asio = boost::asio;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::string_view kServerName = "server";
constexpr std::uint64_t kMaxEchoCount = 10000;
// Pause before accepting again after the system refused an accept.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};
// Bytes of texts joined into one write (a single text may be longer).
constexpr std::size_t kMaxWriteBytes = 256 * 1024;

struct Connection {
  Connection(asio::io_context& io, std::uint64_t number, std::size_t maxText)
    : socket(io), number(number), splitter(maxText)
  {
  }

  tcp::socket socket;
  const std::uint64_t number;
  JsonSplitter splitter;
  std::string name;  // bound name, empty before a bind
  std::array<char, 64 * 1024> readBuffer{};
  std::deque<std::string> queue;  // texts waiting to be written, "\n" included
  std::string outgoing;           // the texts of the write under way, joined
  std::size_t queuedBytes = 0;
  bool reading = false;
  bool writing = false;
  bool stalled = false;
  bool closed = false;
};
using ConnectionPtr = std::shared_ptr<Connection>;

std::optional<std::uint64_t> unsignedOf(const json::value& value)
{
  if (value.is_uint64())
    return value.as_uint64();
  if (value.is_int64() && value.as_int64() >= 0)
    return static_cast<std::uint64_t>(value.as_int64());
  return std::nullopt;
}

std::string quoted(std::string_view text)
{
  return json::serialize(json::string_view(text.data(), text.size()));
}
}  // namespace

struct RpcServer::Impl : std::enable_shared_from_this<RpcServer::Impl> {
  Impl(asio::io_context& io, const RpcLimits& limits, RpcScript& script, ServerClock& clock, CallLog& log)
    : io(io), acceptor(io), retryTimer(io), tickTimer(io), limits(limits), script(script), clock(clock), log(log)
  {
  }

  void accept();
  void read(const ConnectionPtr& connection);
  void received(const ConnectionPtr& connection, const std::string& text);
  void request(const ConnectionPtr& connection, const Message& message, const std::string& text);
  void reply(const ConnectionPtr& connection, const Message& message, const std::string& text);
  std::vector<std::string> serve(const ConnectionPtr& connection, const std::string& member, const Message& message,
                                 const std::optional<Fault>& fault);
  void answer(const ConnectionPtr& connection, const Message& message, std::vector<std::string> texts,
              const Fault& fault);
  void send(const ConnectionPtr& connection, std::string text, const std::string* logAs = nullptr);
  void deliver(const std::vector<Outgoing>& texts);
  RpcServices* servicesOf(std::string_view member) const;
  std::string loggable(const Message& message, const std::string& text) const;
  void startTicks();
  void flush(const ConnectionPtr& connection);
  void end(const ConnectionPtr& connection, const std::string& why);
  void note(const ConnectionPtr& connection, std::string text);
  ConnectionPtr find(const ConnectionSelector& which) const;
  bool bind(const ConnectionPtr& connection, const std::string& name);

  asio::io_context& io;
  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;
  asio::steady_timer tickTimer;
  const RpcLimits& limits;
  RpcScript& script;
  ServerClock& clock;
  CallLog& log;
  std::map<std::uint64_t, ConnectionPtr> connections;
  std::map<std::string, std::uint64_t, std::less<>> names;
  // Routed calls still open: (callee, id text) -> caller.
  std::map<std::pair<std::uint64_t, std::string>, std::uint64_t> routes;
  std::uint64_t lastNumber = 0;
  std::uint32_t nextServerCall = 0;
  std::vector<RpcServices*> services;
  // Texts of the services for other calls than the one being answered; they
  // go out after its answer.
  std::vector<Outgoing> pushes;
  // Calls whose answer waits for its scripted delay: (connection, id) ->
  // texts of the services for that call, sent after the answer.
  std::map<std::pair<std::uint64_t, std::string>, std::vector<std::string>> held;
};

RpcServices* RpcServer::Impl::servicesOf(std::string_view member) const
{
  for (auto* candidate : services)
    if (candidate->serves(member))
      return candidate;
  return nullptr;
}

// The text as the call log may keep it: a service may blank the params of
// its members (passwords).
std::string RpcServer::Impl::loggable(const Message& message, const std::string& text) const
{
  if (message.kind != Message::Request)
    return text;
  const std::string member = splitAddress(message.method).member;
  for (auto* candidate : services) {
    const auto blanked = candidate->loggedParams(member, message.params);
    if (blanked)
      return formatRequest(message.method, *blanked, message.id);
  }
  return text;
}

void RpcServer::Impl::deliver(const std::vector<Outgoing>& texts)
{
  for (const auto& outgoing : texts) {
    const auto waiting = held.find({outgoing.connection, outgoing.id});
    if (waiting != held.end()) {
      waiting->second.push_back(outgoing.text);
      continue;
    }
    const auto connection = connections.find(outgoing.connection);
    if (connection != connections.end())
      send(connection->second, outgoing.text);
  }
}

void RpcServer::Impl::startTicks()
{
  tickTimer.expires_after(kServicesTick);
  tickTimer.async_wait([self = shared_from_this()](error_code error) {
    if (error || !self->acceptor.is_open())
      return;
    for (auto* candidate : self->services)
      self->deliver(candidate->tick());
    self->startTicks();
  });
}

void RpcServer::Impl::accept()
{
  acceptor.async_accept([self = shared_from_this()](error_code error, tcp::socket socket) {
    if (!self->acceptor.is_open())
      return;
    if (error) {
      self->retryTimer.expires_after(kAcceptRetryDelay);
      self->retryTimer.async_wait([self](error_code waitError) {
        if (!waitError && self->acceptor.is_open())
          self->accept();
      });
      return;
    }
    if (self->connections.size() >= self->limits.maxConnections) {
      self->log.add(0, "", "note", "connection refused: " + std::to_string(self->limits.maxConnections) +
                                     " connections are open");
      socket.close(error);
      self->accept();
      return;
    }
    auto connection = std::make_shared<Connection>(self->io, ++self->lastNumber, self->limits.maxMessageBytes);
    connection->socket = std::move(socket);
    connection->socket.set_option(tcp::no_delay(true), error);
    self->connections.emplace(connection->number, connection);
    self->note(connection, "connected");
    self->read(connection);
    self->accept();
  });
}

void RpcServer::Impl::read(const ConnectionPtr& connection)
{
  if (connection->reading || connection->stalled || connection->closed)
    return;
  connection->reading = true;
  connection->socket.async_read_some(
    asio::buffer(connection->readBuffer),
    [self = shared_from_this(), connection](error_code error, std::size_t size) {
      connection->reading = false;
      if (connection->closed)
        return;
      std::vector<std::string> texts;
      const bool fits = connection->splitter.feed({connection->readBuffer.data(), size}, texts);
      for (const auto& text : texts) {
        self->received(connection, text);
        if (connection->closed)
          return;
      }
      if (!fits)
        return self->end(connection, "a text over " + std::to_string(self->limits.maxMessageBytes) + " bytes");
      if (error)
        return self->end(connection, error == asio::error::eof ? "the client ended" : error.message());
      self->read(connection);
    });
}

void RpcServer::Impl::received(const ConnectionPtr& connection, const std::string& text)
{
  std::string why;
  const auto message = readMessage(text, &why);
  log.add(connection->number, connection->name, "in", message ? loggable(*message, text) : text);
  if (!message)
    return note(connection, "dropped (" + why + "): " + text);
  if (message->kind == Message::Request)
    request(connection, *message, text);
  else
    reply(connection, *message, text);
}

void RpcServer::Impl::request(const ConnectionPtr& connection, const Message& message, const std::string& text)
{
  const Address address = splitAddress(message.method);
  const bool toServer = address.endpoint == kServerName;
  if (connection->name.empty() ? !toServer : message.sender != connection->name) {
    note(connection, "refused: the id names the sender \"" + message.sender + "\"");
    return send(connection, formatError(message.id, WrongId));
  }
  const std::optional<Fault> fault = script.take(address.member);
  if (fault && fault->kind == Fault::Close)
    return end(connection, "closed on receipt of " + address.member + ", as scripted");

  if (toServer) {
    auto texts = serve(connection, address.member, message, fault);
    answer(connection, message, std::move(texts), fault.value_or(Fault{}));
    return deliver(std::exchange(pushes, {}));
  }
  if (fault && fault->kind != Fault::Answer && fault->kind != Fault::Twice && fault->kind != Fault::UnknownId) {
    std::vector<std::string> texts;
    if (fault->kind == Fault::Result)
      texts.push_back(formatResult(message.id, fault->result));
    else if (fault->kind == Fault::Error)
      texts.push_back(formatError(message.id, fault->code));
    return answer(connection, message, std::move(texts), *fault);
  }

  const auto holder = names.find(address.endpoint);
  if (holder == names.end())
    return send(connection, formatError(message.id, UnknownObject));
  const ConnectionPtr callee = connections.at(holder->second);
  routes[{callee->number, message.id}] = connection->number;
  const std::string logAs = loggable(message, text);
  send(callee, text, &logAs);
}

void RpcServer::Impl::reply(const ConnectionPtr& connection, const Message& message, const std::string& text)
{
  const auto route = routes.find({connection->number, message.id});
  if (route == routes.end()) {
    if (message.sender != kServerName)
      note(connection, "dropped: nobody waits for the reply " + message.id);
    return;
  }
  const auto caller = connections.find(route->second);
  if (message.kind == Message::Error)
    routes.erase(route);
  if (caller != connections.end())
    send(caller->second, text);
}

std::vector<std::string> RpcServer::Impl::serve(const ConnectionPtr& connection, const std::string& member,
                                                const Message& message, const std::optional<Fault>& fault)
{
  const json::value params = json::parse(message.params);
  const auto& list = params.as_array();
  const auto result = [&](std::string_view value) { return std::vector{formatResult(message.id, value)}; };
  const auto error = [&](std::uint32_t code) { return std::vector{formatError(message.id, code)}; };

  if (fault && fault->kind == Fault::Result) {
    // A scripted bind answer binds the name it gives, where it can.
    if (member == "auth::bindEndpoint") {
      json::error_code ignored;
      const json::value scripted = json::parse(fault->result, ignored);
      if (scripted.is_array() && !scripted.as_array().empty() && scripted.as_array()[0].is_string())
        bind(connection, std::string(scripted.as_array()[0].as_string()));
    }
    return result(fault->result);
  }
  if (fault && fault->kind == Fault::Error)
    return error(fault->code);
  if (fault && fault->kind != Fault::Answer && fault->kind != Fault::Twice && fault->kind != Fault::UnknownId)
    return {};

  if (member == "auth::bindEndpoint") {
    if (list.empty() || !list[0].is_string())
      return error(WrongParameter);
    const std::string name(list[0].as_string());
    if (!bind(connection, name))
      return error(WrongLockCode);
    return result("[" + quoted(name) + "]");
  }
  if (member == "utils::getServerTime") {
    const auto [text, ms] = formatServerTime(clock.now());
    return result("[\"" + text + "\"," + std::to_string(ms) + "]");
  }
  if (member == "utils::getServerAddress")
    return result("[\"127.0.0.1\"]");
  if (member == "loopback::echo")
    return result(message.params);
  if (member == "loopback::echo_wo_args")
    return result("[]");
  if (member == "loopback::echoMultiple") {
    if (list.size() < 2 || !list[0].is_string())
      return error(WrongParameter);
    const auto count = unsignedOf(list[1]);
    if (!count || *count > kMaxEchoCount)
      return error(WrongParameter);
    std::vector<std::string> texts;
    const std::string one = formatResult(message.id, "[" + quoted(list[0].as_string()) + "]");
    texts.assign(*count, one);
    texts.push_back(formatError(message.id, EndOfStream));
    return texts;
  }
  if (auto* owner = servicesOf(member)) {
    Served served = owner->serve(connection->number, member, message.params, message.id);
    pushes = std::move(served.pushes);
    return std::move(served.replies);
  }
  return error(UnknownMethod);
}

// Writes the answers as the fault shapes them, at once or after its delay.
void RpcServer::Impl::answer(const ConnectionPtr& connection, const Message& message, std::vector<std::string> texts,
                             const Fault& fault)
{
  switch (fault.kind) {
  case Fault::NoAnswer:
    note(connection, "no answer, as scripted");
    return;
  case Fault::NotJson:
    texts = {"{\"result\":[oops,\"id\":" + message.id + "}"};
    break;
  case Fault::WrongShape:
    texts = {"{\"result\":[],\"id\":" + quoted(message.sender) + "}"};
    break;
  case Fault::UnknownId: {
    const std::string stranger = "[" + quoted(message.sender) + "," + std::to_string(message.number ^ 0x80000000u) + "]";
    for (auto& text : texts) {
      const auto at = text.rfind(",\"id\":");
      text = text.substr(0, at) + ",\"id\":" + stranger + "}";
    }
    break;
  }
  case Fault::Twice: {
    std::vector<std::string> doubled;
    for (const auto& text : texts) {
      doubled.push_back(text);
      doubled.push_back(text);
    }
    texts = std::move(doubled);
    break;
  }
  default:
    break;
  }
  const auto delay = std::min(fault.delay, limits.maxDelay);
  if (delay.count() <= 0) {
    for (auto& text : texts)
      send(connection, std::move(text));
    return;
  }
  // Later texts of the same call (a subscription's next values) wait
  // behind its delayed first answer.
  const auto call = std::pair{connection->number, message.id};
  held.try_emplace(call);
  auto timer = std::make_shared<asio::steady_timer>(io, delay);
  timer->async_wait([self = shared_from_this(), weak = std::weak_ptr(connection), timer, call,
                     texts = std::move(texts)](error_code error) mutable {
    const auto waiting = self->held.find(call);
    std::vector<std::string> later;
    if (waiting != self->held.end()) {
      later = std::move(waiting->second);
      self->held.erase(waiting);
    }
    const auto connection = weak.lock();
    if (error || !connection)
      return;
    for (auto& text : texts)
      self->send(connection, std::move(text));
    for (auto& text : later)
      self->send(connection, std::move(text));
  });
}

bool RpcServer::Impl::bind(const ConnectionPtr& connection, const std::string& name)
{
  if (name == kServerName || name.empty())
    return false;
  const auto holder = names.find(name);
  if (holder != names.end())
    return holder->second == connection->number;
  if (!connection->name.empty())
    names.erase(connection->name);
  connection->name = name;
  names.emplace(name, connection->number);
  return true;
}

void RpcServer::Impl::send(const ConnectionPtr& connection, std::string text, const std::string* logAs)
{
  if (connection->closed)
    return;
  log.add(connection->number, connection->name, "out", logAs ? *logAs : text);
  text += '\n';
  connection->queuedBytes += text.size();
  connection->queue.push_back(std::move(text));
  if (connection->queuedBytes > limits.maxQueuedBytes)
    return end(connection, "more than " + std::to_string(limits.maxQueuedBytes) + " bytes wait to be written");
  flush(connection);
}

void RpcServer::Impl::flush(const ConnectionPtr& connection)
{
  if (connection->writing || connection->stalled || connection->closed || connection->queue.empty())
    return;
  connection->writing = true;
  // What is queued goes out in one write, copied into one buffer: a stream
  // of many results (echoMultiple) written one text per send would cost a
  // system call and a segment per text, and the kernel takes a piece of a
  // gathered write more slowly than a copy of its bytes. Texts queued
  // meanwhile wait for the next write.
  connection->outgoing.clear();
  std::size_t count = 0;
  for (const auto& text : connection->queue) {
    if (count != 0 && connection->outgoing.size() + text.size() > kMaxWriteBytes)
      break;
    connection->outgoing += text;
    ++count;
  }
  asio::async_write(connection->socket, asio::buffer(connection->outgoing),
                    [self = shared_from_this(), connection, count](error_code error, std::size_t) {
                      connection->writing = false;
                      if (connection->closed)
                        return;
                      for (std::size_t i = 0; i < count; ++i) {
                        connection->queuedBytes -= connection->queue.front().size();
                        connection->queue.pop_front();
                      }
                      if (error)
                        return self->end(connection, error.message());
                      self->flush(connection);
                    });
}

void RpcServer::Impl::end(const ConnectionPtr& connection, const std::string& why)
{
  if (connection->closed)
    return;
  note(connection, "closed: " + why);
  connection->closed = true;
  error_code ignored;
  connection->socket.close(ignored);
  connection->queue.clear();
  connections.erase(connection->number);
  if (!connection->name.empty())
    names.erase(connection->name);
  // Calls to it fail; replies to its own calls have nobody to go to. The
  // failures go out after the table is settled, as a send may end its
  // connection in turn.
  std::vector<std::pair<std::uint64_t, std::string>> failed;
  for (auto it = routes.begin(); it != routes.end();) {
    if (it->first.first == connection->number) {
      failed.emplace_back(it->second, it->first.second);
      it = routes.erase(it);
    } else if (it->second == connection->number) {
      it = routes.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [callerNumber, id] : failed) {
    const auto caller = connections.find(callerNumber);
    if (caller != connections.end())
      send(caller->second, formatError(id, ConnectionClosed));
  }
  for (auto* candidate : services)
    deliver(candidate->ended(connection->number));
}

void RpcServer::Impl::note(const ConnectionPtr& connection, std::string text)
{
  log.add(connection->number, connection->name, "note", std::move(text));
}

ConnectionPtr RpcServer::Impl::find(const ConnectionSelector& which) const
{
  std::uint64_t number = which.number;
  if (!which.name.empty()) {
    const auto holder = names.find(which.name);
    if (holder == names.end())
      return nullptr;
    number = holder->second;
  }
  const auto it = connections.find(number);
  return it == connections.end() ? nullptr : it->second;
}

RpcServer::RpcServer(asio::io_context& io, const RpcLimits& limits, RpcScript& script, ServerClock& clock,
                     CallLog& log)
  : impl_(std::make_shared<Impl>(io, limits, script, clock, log))
{
}

RpcServer::~RpcServer()
{
  close();
}

std::uint16_t RpcServer::listen(std::uint16_t port)
{
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  const std::uint16_t bound = openListening(impl_->acceptor, endpoint);
  impl_->accept();
  if (!impl_->services.empty())
    impl_->startTicks();
  return bound;
}

void RpcServer::close()
{
  error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retryTimer.cancel();
  impl_->tickTimer.cancel();
  auto connections = impl_->connections;
  for (auto& [number, connection] : connections)
    impl_->end(connection, "the service stops");
}

std::optional<std::uint32_t> RpcServer::call(const std::string& method, const std::string& params)
{
  json::error_code error;
  const json::value list = json::parse(params, error);
  if (error || !list.is_array())
    return std::nullopt;
  const auto connection = impl_->find({splitAddress(method).endpoint, 0});
  if (!connection)
    return std::nullopt;
  const std::uint32_t number = impl_->nextServerCall++;
  impl_->send(connection, formatRequest(method, json::serialize(list),
                                        "[\"server\"," + std::to_string(number) + "]"));
  return number;
}

void RpcServer::addServices(RpcServices& services)
{
  impl_->services.push_back(&services);
}

void RpcServer::tick()
{
  for (auto* candidate : impl_->services)
    impl_->deliver(candidate->tick());
}

void RpcServer::deliver(const std::vector<Outgoing>& texts)
{
  impl_->deliver(texts);
}

bool RpcServer::cut(const ConnectionSelector& which)
{
  const auto connection = impl_->find(which);
  if (!connection)
    return false;
  impl_->end(connection, "cut by the control");
  return true;
}

bool RpcServer::stall(const ConnectionSelector& which, bool stalled)
{
  const auto connection = impl_->find(which);
  if (!connection)
    return false;
  connection->stalled = stalled;
  impl_->note(connection, stalled ? "stalled by the control" : "resumed by the control");
  if (!stalled) {
    impl_->read(connection);
    impl_->flush(connection);
  }
  return true;
}

}  // namespace nsvc::rpc
