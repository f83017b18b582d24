#include "TunnelGateway.h"

#include "HttpMessage.h"
#include "HttpRouter.h"
#include "ServiceConfig.h"
#include "TunnelProtocol.h"
#include "gateway/DestinationMap.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace nsvc {

namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// One tunnel: the connection to its destination and what waits to be polled.
struct Tunnel {
  explicit Tunnel(asio::io_context& io) : socket(io), lifeTimer(io), writeTimer(io) {}

  std::uint32_t handle = 0;
  std::uint64_t owner = 0;  // the client that opened it (clientOf)
  tcp::socket socket;
  // While open: closes the tunnel when no request comes for a while. After
  // the close: bounds the wait for the destination's end of stream.
  asio::steady_timer lifeTimer;
  unsigned lifeGeneration = 0;  // tells a stale expiry from the current one
  // Bounds the connect, then each write of request data.
  asio::steady_timer writeTimer;

  std::string downstream;  // received from the destination, not yet answered
  std::string upstream;    // data of the transfer being written
  std::array<char, 16 * 1024> readBuffer{};

  bool connecting = true;
  bool connectTimedOut = false;
  bool reading = false;
  bool writing = false;
  bool destinationEnded = false;  // its stream ended (or failed): nothing more will come
  bool closing = false;           // no longer in the table; waiting for the destination's end
};
using TunnelPtr = std::shared_ptr<Tunnel>;

HttpResponse answer(unsigned status, std::string body)
{
  return {status, std::string(tunnel::kContentType), std::move(body), false};
}

HttpResponse refusal(unsigned status, std::string text)
{
  return {status, "text/plain", std::move(text) + "\n", false};
}

bool sameMediaType(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The checks all three requests share: a POST with the octet-stream type.
std::optional<HttpResponse> checkRequest(const HttpRequest& request)
{
  if (request.method != "POST")
    return refusal(405, "only POST is served here");
  if (!sameMediaType(request.contentType, tunnel::kContentType))
    return refusal(415, "content type must be application/octet-stream");
  return std::nullopt;
}
}  // namespace

struct TunnelGateway::Impl : std::enable_shared_from_this<TunnelGateway::Impl> {
  Impl(asio::io_context& io, const TunnelLimits& limits) : io(io), limits(limits) {}

  void connect(const HttpRequest& request, const HttpReply& reply);
  void transfer(const HttpRequest& request, const HttpReply& reply);
  void close(const HttpRequest& request, const HttpReply& reply);

  void answerTransfer(const TunnelPtr& tunnel, const HttpReply& reply);
  void read(const TunnelPtr& tunnel);
  void keepAlive(const TunnelPtr& tunnel);
  void endTunnel(const TunnelPtr& tunnel);
  void dropTunnel(const TunnelPtr& tunnel);
  void forget(const TunnelPtr& tunnel);
  std::uint32_t newHandle() const;
  void release(std::uint64_t owner);
  static std::uint64_t clientOf(const HttpRequest& request);

  asio::io_context& io;
  const TunnelLimits& limits;
  std::unordered_map<std::uint32_t, TunnelPtr> tunnels;
  // Tunnels open or being opened, by the client that asked.
  std::unordered_map<std::uint64_t, std::size_t> perClient;
  std::size_t connecting = 0;
  bool stopped = false;
  const DestinationMap* destinations = nullptr;
};

void TunnelGateway::Impl::connect(const HttpRequest& request, const HttpReply& reply)
{
  const auto text = tunnel::parseConnectBody(request.body);
  if (!text)
    return reply(refusal(400, "malformed connect body"));
  const auto check = tunnel::checkDestination(*text);
  if (!check.destination)
    return reply(answer(200, tunnel::formatFailed(check.refusal)));
  const std::uint64_t client = clientOf(request);
  if (stopped || tunnels.size() + connecting >= limits.maxTunnels || perClient[client] >= limits.maxTunnelsPerClient)
    return reply(answer(200, tunnel::formatFailed(tunnel::kRefusedBusy)));

  const auto destination = destinations ? destinations->resolve(*check.destination) : *check.destination;
  const tcp::endpoint endpoint(asio::ip::make_address(destination.address), destination.port);
  auto tunnel = std::make_shared<Tunnel>(io);
  tunnel->owner = client;
  ++perClient[tunnel->owner];
  ++connecting;
  tunnel->writeTimer.expires_after(limits.connectTimeout);
  tunnel->writeTimer.async_wait([tunnel](error_code error) {
    if (error || !tunnel->connecting)
      return;
    tunnel->connectTimedOut = true;
    tunnel->socket.close(error);
  });
  tunnel->socket.async_connect(endpoint, [self = shared_from_this(), tunnel, reply](error_code error) {
    --self->connecting;
    tunnel->connecting = false;
    tunnel->writeTimer.cancel();
    if (!error && self->stopped)
      error = asio::error::operation_aborted;
    if (error) {
      tunnel->socket.close(error);
      self->release(tunnel->owner);
      reply(answer(200, tunnel::formatFailed(tunnel->connectTimedOut ? tunnel::kRefusedTimeout
                                                                     : tunnel::kRefusedConnect)));
      return;
    }
    tunnel->socket.set_option(tcp::no_delay(true), error);
    tunnel->handle = self->newHandle();
    self->tunnels.emplace(tunnel->handle, tunnel);
    self->keepAlive(tunnel);
    self->read(tunnel);
    reply(answer(200, tunnel::formatConnected(tunnel->handle)));
  });
}

void TunnelGateway::Impl::transfer(const HttpRequest& request, const HttpReply& reply)
{
  const auto body = tunnel::parseTransferBody(request.body);
  if (!body)
    return reply(refusal(400, "malformed transfer body"));
  const auto it = tunnels.find(body->handle);
  if (it == tunnels.end())
    return reply(refusal(404, "unknown tunnel"));
  const TunnelPtr tunnel = it->second;
  if (tunnel->writing)
    return reply(refusal(409, "the previous transfer of this tunnel is still running"));
  keepAlive(tunnel);
  if (body->data.empty())
    return answerTransfer(tunnel, reply);

  // The data is written before the answer, so an answer 200 means the
  // destination's connection has taken it all.
  tunnel->writing = true;
  tunnel->upstream.assign(body->data);
  tunnel->writeTimer.expires_after(limits.writeTimeout);
  tunnel->writeTimer.async_wait([tunnel](error_code error) {
    if (!error && tunnel->writing)
      tunnel->socket.close(error);  // fails the write below
  });
  asio::async_write(tunnel->socket, asio::buffer(tunnel->upstream),
                    [self = shared_from_this(), tunnel, reply](error_code error, std::size_t) {
                      tunnel->writing = false;
                      tunnel->writeTimer.cancel();
                      tunnel->upstream.clear();
                      if (error) {
                        self->dropTunnel(tunnel);
                        reply(refusal(502, "the destination did not take the data"));
                        return;
                      }
                      self->answerTransfer(tunnel, reply);
                    });
}

void TunnelGateway::Impl::answerTransfer(const TunnelPtr& tunnel, const HttpReply& reply)
{
  if (tunnel->closing)
    return reply(answer(500, std::string(tunnel::kCloseAnswer)));
  if (!tunnel->downstream.empty()) {
    const std::size_t size = std::min(tunnel->downstream.size(), limits.maxAnswerBytes);
    std::string data;
    if (size == tunnel->downstream.size()) {
      data.swap(tunnel->downstream);
    } else {
      data.assign(tunnel->downstream, 0, size);
      tunnel->downstream.erase(0, size);
    }
    read(tunnel);  // there is room again
    return reply(answer(200, std::move(data)));
  }
  if (tunnel->destinationEnded) {
    endTunnel(tunnel);
    return reply(answer(500, std::string(tunnel::kCloseAnswer)));
  }
  reply(answer(200, {}));
}

void TunnelGateway::Impl::close(const HttpRequest& request, const HttpReply& reply)
{
  const auto handle = tunnel::parseCloseBody(request.body);
  if (!handle)
    return reply(refusal(400, "malformed close body"));
  const auto it = tunnels.find(*handle);
  if (it == tunnels.end())
    return reply(refusal(404, "unknown tunnel"));
  const TunnelPtr tunnel = it->second;  // endTunnel drops the table's entry
  endTunnel(tunnel);
  reply(answer(200, "OK\r\n"));
}

// Keeps one read of the destination outstanding while there is room for its
// bytes; after the close, reads on only to see the destination's end.
void TunnelGateway::Impl::read(const TunnelPtr& tunnel)
{
  if (tunnel->reading || tunnel->destinationEnded)
    return;
  std::size_t room = tunnel->readBuffer.size();
  if (!tunnel->closing) {
    if (tunnel->downstream.size() >= limits.maxBufferedBytes)
      return;
    room = std::min(room, limits.maxBufferedBytes - tunnel->downstream.size());
  }
  tunnel->reading = true;
  tunnel->socket.async_read_some(
    asio::buffer(tunnel->readBuffer.data(), room),
    [self = shared_from_this(), tunnel](error_code error, std::size_t size) {
      tunnel->reading = false;
      if (!tunnel->closing)
        tunnel->downstream.append(tunnel->readBuffer.data(), size);
      if (error) {
        tunnel->destinationEnded = true;
        if (tunnel->closing)
          self->dropTunnel(tunnel);
        return;
      }
      self->read(tunnel);
    });
}

void TunnelGateway::Impl::keepAlive(const TunnelPtr& tunnel)
{
  const unsigned generation = ++tunnel->lifeGeneration;
  tunnel->lifeTimer.expires_after(limits.idleTimeout);
  tunnel->lifeTimer.async_wait([self = shared_from_this(), tunnel, generation](error_code error) {
    if (!error && generation == tunnel->lifeGeneration && !tunnel->closing)
      self->endTunnel(tunnel);
  });
}

// The orderly end: the destination sees the end of our stream, may still
// finish its own, and the connection closes when it has (or after the
// linger time).
void TunnelGateway::Impl::endTunnel(const TunnelPtr& tunnel)
{
  forget(tunnel);
  if (tunnel->closing)
    return;
  tunnel->closing = true;
  tunnel->downstream.clear();
  tunnel->downstream.shrink_to_fit();
  error_code ignored;
  tunnel->socket.shutdown(tcp::socket::shutdown_send, ignored);
  if (tunnel->destinationEnded)
    return dropTunnel(tunnel);

  const unsigned generation = ++tunnel->lifeGeneration;
  tunnel->lifeTimer.expires_after(limits.closeLinger);
  tunnel->lifeTimer.async_wait([self = shared_from_this(), tunnel, generation](error_code error) {
    if (!error && generation == tunnel->lifeGeneration)
      self->dropTunnel(tunnel);
  });
  read(tunnel);
}

// The abrupt end: closes the connection at once.
void TunnelGateway::Impl::dropTunnel(const TunnelPtr& tunnel)
{
  forget(tunnel);
  tunnel->closing = true;
  ++tunnel->lifeGeneration;
  tunnel->lifeTimer.cancel();
  tunnel->writeTimer.cancel();
  error_code ignored;
  tunnel->socket.close(ignored);
}

void TunnelGateway::Impl::forget(const TunnelPtr& tunnel)
{
  const auto it = tunnels.find(tunnel->handle);
  if (it != tunnels.end() && it->second == tunnel) {
    tunnels.erase(it);
    release(tunnel->owner);
  }
}

// A client is the account its connections belong to, since every client
// is local and one connection per connect is what the tunnel client makes;
// where the account cannot be told, the connection stands for its client.
// The two kinds of key never meet: connection numbers stay below 2^63.
std::uint64_t TunnelGateway::Impl::clientOf(const HttpRequest& request)
{
  constexpr std::uint64_t kAccountKey = std::uint64_t{1} << 63;
  if (request.account) {
    if (const std::optional<std::uint32_t> account = request.account())
      return kAccountKey | *account;
  }
  return request.connection;
}

void TunnelGateway::Impl::release(std::uint64_t owner)
{
  const auto it = perClient.find(owner);
  if (it != perClient.end() && --it->second == 0)
    perClient.erase(it);
}

// Handles are random so that another local client cannot guess a running
// tunnel's handle; 0 is never handed out.
std::uint32_t TunnelGateway::Impl::newHandle() const
{
  for (;;) {
    std::uint32_t handle = 0;
    if (getrandom(&handle, sizeof handle, 0) != static_cast<ssize_t>(sizeof handle))
      continue;
    if (handle != 0 && !tunnels.contains(handle))
      return handle;
  }
}

TunnelGateway::TunnelGateway(asio::io_context& io, const TunnelLimits& limits)
  : impl_(std::make_shared<Impl>(io, limits))
{
}

TunnelGateway::~TunnelGateway() = default;

void TunnelGateway::addRoutes(HttpRouter& router)
{
  const auto bind = [impl = impl_](void (Impl::*step)(const HttpRequest&, const HttpReply&)) {
    return [impl, step](HttpRequest request, HttpReply reply) {
      if (auto refused = checkRequest(request))
        return reply(std::move(*refused));
      ((*impl).*step)(request, reply);
    };
  };
  router.add(std::string(tunnel::kConnectPath), bind(&Impl::connect));
  router.add(std::string(tunnel::kTransferPath), bind(&Impl::transfer));
  router.add(std::string(tunnel::kClosePath), bind(&Impl::close));
}

void TunnelGateway::setDestinationMap(const DestinationMap* map)
{
  impl_->destinations = map;
}

void TunnelGateway::shutdown()
{
  impl_->stopped = true;
  auto tunnels = std::move(impl_->tunnels);
  impl_->tunnels.clear();
  for (auto& [handle, tunnel] : tunnels)
    impl_->dropTunnel(tunnel);
}

}  // namespace nsvc
