#pragma once
// A small blocking HTTP/1.1 client for the tests, over plain TCP or TLS.
// Keeps its connection between requests while the server keeps it alive and
// reconnects otherwise. Every operation gives up after a few seconds, so a
// test never hangs on a silent server.
#include <cstdint>
#include <memory>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nsvc::test {

struct ClientResponse {
  unsigned status = 0;  // 0: no answer (see TestHttpClient::lastError)
  std::string body;
  bool keepAlive = false;
  std::vector<std::pair<std::string, std::string>> headers{};  // as they came

  // The value of the first field named `name` (any case); empty when none.
  std::string header(std::string_view name) const;
};

class TestHttpClient {
public:
  // TLS when `caFile` is given: the server's certificate must chain to it
  // and name 127.0.0.1.
  explicit TestHttpClient(std::uint16_t port, std::string caFile = {});
  ~TestHttpClient();
  TestHttpClient(const TestHttpClient&) = delete;
  TestHttpClient& operator=(const TestHttpClient&) = delete;

  // How long each operation may take from now on (a few seconds unless set).
  void setTimeout(std::chrono::seconds timeout);

  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Sends one request and reads its answer. The content type is left out
  // when empty.
  ClientResponse request(std::string_view method, std::string_view target, std::string body,
                         std::string_view contentType = "application/octet-stream", const Headers& headers = {});
  ClientResponse post(std::string_view target, std::string body)
  {
    return request("POST", target, std::move(body));
  }

  // The Host value the client sends: "127.0.0.1:<port>".
  std::string host() const;

  // Writes `bytes` as they are and reads one answer.
  ClientResponse raw(std::string bytes);

  // Whether the server has ended the connection (a read finds its end).
  bool serverClosed();

  // The last failure of connect, handshake, write or read ("" after success).
  const std::string& lastError() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nsvc::test
