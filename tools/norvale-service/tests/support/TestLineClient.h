#pragma once
// A blocking TCP client of the tests for line-based and raw byte protocols
// on 127.0.0.1 (the rpc, control and SOCKS5 listeners). Every wait is
// bounded, so a silent server fails the test instead of hanging it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace nsvc::test {

class TestLineClient {
public:
  // Connects at once; connected() tells whether it worked.
  explicit TestLineClient(std::uint16_t port);
  ~TestLineClient();
  TestLineClient(const TestLineClient&) = delete;
  TestLineClient& operator=(const TestLineClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Writes all of `bytes`; false when the connection is gone.
  bool send(const std::string& bytes);
  // The next line, without its "\n"; empty when none comes within `timeout`
  // or the connection ends first.
  std::optional<std::string> line(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Exactly `size` bytes; empty when they do not come in time.
  std::optional<std::string> bytes(std::size_t size, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Everything until the server ends the connection (bounded by `timeout`).
  std::string rest(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Whether the server ends the connection within `timeout`, with no
  // further bytes before the end.
  bool closedWithin(std::chrono::milliseconds timeout);
  // Whether nothing at all arrives within `quiet`.
  bool silentFor(std::chrono::milliseconds quiet);
  // Sends a line and returns the answer line ("" when none).
  std::string ask(const std::string& text);
  void close();

private:
  // Reads what comes within `timeout` into buffer_; false on the end.
  bool fill(std::chrono::milliseconds timeout);

  int fd_ = -1;
  bool ended_ = false;
  std::string buffer_;
};

}  // namespace nsvc::test
