#pragma once
// The request and answer that the HTTP(S) front end hands to the services
// behind it, free of the HTTP library's types. A handler receives a request
// whose header and body the front end has read completely within its bounds,
// and answers it exactly once through the reply function, at once or later
// from the service's network thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nsvc {

struct HttpRequest {
  std::string method;       // as sent, e.g. "POST"
  std::string target;       // path and query as sent, e.g. "/connect.cgi"
  std::string contentType;  // value of "Content-Type", empty when absent
  std::string body;         // raw bytes
  // Number of the client connection it came on (from 1, never reused
  // during a run), so that a service can bound what one client holds.
  std::uint64_t connection = 0;
  // The account of this machine whose client sent it (PeerAccount), asked
  // of the system when called; empty when it cannot be told. Unset in
  // requests that came another way.
  std::function<std::optional<std::uint32_t>()> account{};
  bool secure = false;   // it came over HTTPS
  unsigned version = 11; // 10 for HTTP/1.0, 11 for HTTP/1.1
  // The request line and header lines as received, each ending in CR LF.
  std::string head;
  std::string host;  // value of "Host"
};

// A body that the front end writes piece by piece as it is asked for, in
// place of HttpResponse::body: a file larger than one should hold, a
// generated stream, a paced trickle. Asked on the network thread only.
class BodySource {
public:
  virtual ~BodySource() = default;
  // The Content-Length announced.
  virtual std::uint64_t size() const = 0;
  // Up to `max` next bytes into `out`. 0 before size() bytes came ends the
  // connection without the rest, so that the client sees a broken answer.
  virtual std::size_t read(char* out, std::size_t max) = 0;
  // Bytes per second to keep to; 0: as fast as the client takes them.
  virtual std::uint64_t bytesPerSecond() const { return 0; }
};

struct HttpResponse {
  unsigned status = 200;
  std::string contentType = "text/plain";
  std::string body;
  bool close = false;  // end the connection after this answer
  std::vector<std::pair<std::string, std::string>> headers{};  // further header fields
  bool abort = false;  // close the connection without any answer
  std::shared_ptr<BodySource> source{};  // when set, the body instead of `body`
};

using HttpReply = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(HttpRequest, HttpReply)>;

}  // namespace nsvc
