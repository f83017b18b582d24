#pragma once
// The HTTP(S) tunnel gateway: serves "/connect.cgi", "/transfer.cgi" and
// "/close.cgi" (POST, "Content-Type: application/octet-stream"; bodies in
// TunnelProtocol.h).
//
// connect   opens a TCP connection to a loopback destination and answers
//           200 "OK <handle>", or 200 "FAILED <reason>" when the destination
//           is refused or cannot be reached, or "FAILED busy" when the
//           gateway, or the client that asks (the account of this machine
//           its connections belong to, over all of them), holds as many
//           tunnels as TunnelLimits allows.
// transfer  writes its data to the destination, then answers 200 with what
//           the destination sent meanwhile (at most TunnelLimits::
//           maxAnswerBytes, possibly nothing). Once the destination has ended
//           its stream and everything it sent has been answered, the next
//           transfer (its data still written) is answered 500 "close" and
//           ends the tunnel.
// close     ends the destination's stream, drops the tunnel and answers 200.
//
// Errors: 400 malformed body, 404 unknown handle, 405 not POST, 409 a
// transfer while the previous one of the tunnel is still writing, 415 wrong
// content type, 502 the destination did not take the data (the tunnel ends).
//
// Runs on the network thread of its io_context; construct it and register
// its routes before that thread runs, call shutdown on it.
#include <memory>

namespace boost::asio {
class io_context;
}

namespace nsvc {

class DestinationMap;
class HttpRouter;
struct TunnelLimits;

class TunnelGateway {
public:
  // `limits` must outlive the io_context's run.
  TunnelGateway(boost::asio::io_context& io, const TunnelLimits& limits);
  ~TunnelGateway();
  TunnelGateway(const TunnelGateway&) = delete;
  TunnelGateway& operator=(const TunnelGateway&) = delete;

  // Registers the three paths.
  void addRoutes(HttpRouter& router);

  // Connects the destinations of `map` (may be null: none) to their
  // targets; `map` must outlive the io_context's run. Before the run.
  void setDestinationMap(const DestinationMap* map);

  // Closes every tunnel at once and refuses new ones.
  void shutdown();

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nsvc
