#pragma once
// The "web" listener's documents: what the client's handshake and web
// access fetch from the server's web service (127.0.0.1:8080 behind the
// tunnel).
//
//   /alive/check.json  ["ok",[]]
//   /services.json     ["jumpLinkBaseUrl", "...", "s3BucketUrl", "...",
//                       "s3BucketName", "...", "portalBaseUrl", "..."]:
//                      loopback addresses of ours, the bucket's host name
//   any other path     404
//
// Any path can be scripted (set): status, header fields, a body up to
// kMaxBody bytes, a delay up to kMaxDelay, or a close without an answer;
// redirects are a 3xx status with a "Location" field. An "Age" field is
// never sent: the client reads a raw "Age" as a time to live of its own.
// Requests are counted per path (the target without its query), so that a
// test can tell an answer from the client's cache.
//
// set, clear and fetches may be called from any thread; the handler runs on
// the network thread of the io_context given.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace nsvc {

class HttpRouter;

struct WebAnswer {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};
  bool closeWithoutAnswer = false;
};

class WebDocuments {
public:
  static constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
  static constexpr std::chrono::milliseconds kMaxDelay{30'000};

  // "services.json" names `bucket` and its host `bucketHost` (a name that
  // only the SOCKS5 front resolves).
  WebDocuments(boost::asio::io_context& io, std::string bucket, std::string bucketHost);
  ~WebDocuments();
  WebDocuments(const WebDocuments&) = delete;
  WebDocuments& operator=(const WebDocuments&) = delete;

  // Serves every path of `router` (as its fallback).
  void addRoutes(HttpRouter& router);

  // Scripts `path` (beginning with "/"). Returns the reason when the answer
  // is refused (a body over kMaxBody, a status outside 100 to 599, a path
  // without "/"), else empty. An "Age" field is dropped.
  std::string set(const std::string& path, WebAnswer answer);
  // Back to the default documents; the counts stay.
  void clear();
  // Requests for `path` so far.
  std::size_t fetches(const std::string& path) const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nsvc
