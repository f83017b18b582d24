#pragma once
// tx::NrvTunnelPostBackend: reaches the destination through the service's
// HTTP(S) tunnel gateway. Each connect POSTs a connect request; the gateway
// opens the destination and answers with a tunnel handle, which a new
// tx::NrvTunnelPostSocket then polls with transfer requests.
//
// The gateway's requests, all POSTs to the base URL with a path appended:
//   "/connect.cgi"   0x01, "<host>:<port>" (ASCII), 0x00
//   "/transfer.cgi"  0x01, handle (4 bytes, least significant first), 0x00,
//                    the data (possibly none)
//   "/close.cgi"     0x01, handle (4 bytes, least significant first), 0x00
//
// The sockets it makes read its settings at the time of use, so the backend
// must outlive them. Destroyed with connects under way, it drops their
// answers and never calls their callbacks. Loop thread only.
#include "ConnectionBackend.h"
#include "Context.h"
#include "HttpContext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tx {

class NrvTunnelPostBackend : public ConnectionBackend {
public:
  // What a socket may buffer received and unread before it stops taking
  // more, and what all sockets of the backend together may hold received
  // and not yet passed on. A socket with an empty buffer may always take one
  // piece of an answer, so that tunnels whose readers stall cannot starve
  // the others; so each bound may be passed by a piece of libcurl's per
  // socket, never more.
  static constexpr std::size_t cDefaultMaxBufferedBytes = 1024 * 1024;
  static constexpr std::size_t cDefaultMaxTotalBufferedBytes = 16 * 1024 * 1024;
  // After the local end of stream, how long the destination must have sent
  // nothing before a socket closes its tunnel (which drops what the gateway
  // still holds). It does not shrink with the poll interval: a loaded
  // machine stalls a loopback stream for longer than a few short polls (a
  // retransmission after a drop, a destination not scheduled). The default
  // is what the linger of empty polls lasts at the default maximal poll
  // interval (4 polls of 500 ms).
  static constexpr int cDefaultHalfCloseQuietMs = 2000;

  NrvTunnelPostBackend(Context& context, HttpContext& httpContext);
  ~NrvTunnelPostBackend() override;

  // Base URL "http[s]://host[:port]"; the paths are appended as they are.
  void setTunnelServer(const std::string& url);
  void setDestination(const std::string& host, int port);
  void setMinimalPollInterval(int ms);
  void setMaximalPollInterval(int ms);
  void setFastSendInterval(int ms);
  void setMaxBufferedBytes(std::size_t bytes);
  void setMaxTotalBufferedBytes(std::size_t bytes);
  void setHalfCloseQuietTime(int ms);

  // Opens one tunnel: NoError and a new socket, or GatewayRequestFailed,
  // ProxyAuthRequired, DestinationRefused or BadTunnelResponse and a null
  // socket. Several connects may run at once.
  void connect(const ConnectCallback& callback) override;

  // The request builders; they set url, method, headers and body (and for a
  // connect freshConnect and a small answer bound) of a new request.
  static void formatConnectRequest(HttpContext::Request* request, const std::string& gateway,
                                   const std::string& host, int port);
  static void formatTransferRequest(HttpContext::Request* request, const std::string& gateway, std::uint32_t nrvid);
  static void formatCloseRequest(HttpContext::Request* request, const std::string& gateway, std::uint32_t nrvid);

  void onConnect(const HttpContext::Response& response, const ConnectCallback& callback);

  Context& context() const { return context_; }
  HttpContext& httpContext() const { return httpContext_; }
  const std::string& tunnelServer() const { return tunnelServer_; }
  int minimalPollInterval() const { return minimalPollInterval_; }
  int maximalPollInterval() const { return maximalPollInterval_; }
  int fastSendInterval() const { return fastSendInterval_; }
  std::size_t maxBufferedBytes() const { return maxBufferedBytes_; }
  std::size_t maxTotalBufferedBytes() const { return maxTotalBufferedBytes_; }
  int halfCloseQuietTime() const { return halfCloseQuietTime_; }

  // The received bytes its sockets hold; each socket adds what it buffers
  // and subtracts it when its reader has passed it on (asks for more) or
  // when it drops it.
  std::size_t bufferedBytes() const { return bufferedBytes_; }
  void addBuffered(std::size_t bytes) { bufferedBytes_ += bytes; }
  void removeBuffered(std::size_t bytes) { bufferedBytes_ -= std::min(bytes, bufferedBytes_); }

private:
  CallableBase callable_;
  Context& context_;
  HttpContext& httpContext_;
  std::string tunnelServer_;
  std::string destinationHost_;
  int destinationPort_ = 0;
  int minimalPollInterval_ = 10;
  int maximalPollInterval_ = 500;
  int fastSendInterval_ = 50;
  std::size_t maxBufferedBytes_ = cDefaultMaxBufferedBytes;
  std::size_t maxTotalBufferedBytes_ = cDefaultMaxTotalBufferedBytes;
  std::size_t bufferedBytes_ = 0;
  int halfCloseQuietTime_ = cDefaultHalfCloseQuietMs;
};

}  // namespace tx
