#pragma once
// The HTTP/1.1 front end: accepts connections on 127.0.0.1, reads each
// request strictly within the HttpLimits and hands it to the router.
// Plain HTTP, or HTTPS when constructed with a TLS context. Requests on one
// connection are served one after another (keep-alive); a malformed request
// is answered 400 (413 for a body over the limit, 431 for a header over it;
// 400 too for more than one Host field) and ends its connection. A request
// whose Host is not 127.0.0.1, localhost or [::1] with one of the server's
// ports is answered 421 and ends its connection, so that a web page under a
// rebound name cannot reach us. Such an answer may go before the client has
// sent its whole request: the connection then ends its sending side and
// reads and drops what still comes (a bounded amount, within the request
// deadline) before it closes, so that no reset takes the answer from the
// client.
// A HEAD request gets the header of its answer only; an answer with a
// BodySource is written as the source gives it, at its pace.
// Every request must arrive whole within HttpLimits::requestTimeout; at
// most HttpLimits::maxConnections connections are open at once.
//
// Runs on the network thread of the io_context it is given: construct it,
// call listen and close there (or before that thread runs).
#include <cstdint>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
}  // namespace boost::asio

namespace nsvc {

class HttpRouter;
struct HttpLimits;

class HttpServer {
public:
  // `router`, `limits` and `tls` (may be null: plain HTTP) must outlive the
  // server and every connection it accepted, that is the io_context's run.
  HttpServer(boost::asio::io_context& io, const HttpRouter& router, const HttpLimits& limits,
             boost::asio::ssl::context* tls);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds address:port (0 picks a free port) and starts accepting; the
  // address is a dotted IPv4 loopback address, which Host may name too.
  // Returns the bound port; throws boost::system::system_error when the
  // port cannot be bound or the address is none. A Host without a port is
  // taken for port 80 (443 over HTTPS) and answered when that is ours.
  std::uint16_t listen(std::uint16_t port, const std::string& address = "127.0.0.1");

  // Also answers requests whose Host names `port`: the port under which a
  // front such as the SOCKS5 map makes the server known.
  void answerAsPort(std::uint16_t port);
  // Also answers requests whose Host is `name` or a name below it
  // ("b.name"), with one of the ports above or the scheme's own (80, 443),
  // or none: a name that a front such as the SOCKS5 map leads here.
  void answerToName(std::string name);

  // Stops accepting; connections already accepted run on until they end.
  void close();

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nsvc
