// The greeting: the helper sends its ProtocolVersion as soon as a viewer
// connects, without first waiting for a WebSocket handshake that a VNC
// viewer never sends.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nvnc::test {
namespace {

// Connects to 127.0.0.1:`port`, sends `first` (if any) and reads the 12
// bytes of the greeting, waiting at most `limitMs` in all; what arrived.
std::string greeting(int port, int limitMs, const std::string& first = {})
{
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::string got;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      (first.empty() || write(s, first.data(), first.size()) == static_cast<ssize_t>(first.size()))) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (got.size() < 12) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p = {s, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[12];
      const ssize_t n = read(s, buffer, 12 - got.size());
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(s);
  return got;
}

TEST(Greeting, EveryViewerIsGreetedAsPlainRfbWithoutAWebSocketLook)
{
  ASSERT_TRUE(Xvfb::get().ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(greeting(helper.port(), 10000), "RFB 003.008\n") << i;
  // The library's own check would first wait for a WebSocket handshake, and
  // answer one with its HTTP upgrade; the helper takes every connection as
  // plain RFB, so even a viewer that opens with such a request hears the
  // RFB greeting first, and no viewer waits for the look.
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  EXPECT_EQ(greeting(helper.port(), 10000, upgrade), "RFB 003.008\n");
  helper.write("stop\n");
  EXPECT_EQ(helper.wait(), 0) << helper.errorOutput();
}

}  // namespace
}  // namespace nvnc::test
