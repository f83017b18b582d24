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

// Connects to 127.0.0.1:`port` and reads the 12 bytes of the greeting,
// waiting at most `limitMs` in all; what arrived.
std::string greeting(int port, int limitMs)
{
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::string got;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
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

TEST(Greeting, TwentyViewersInARowAreGreetedWithinASecond)
{
  ASSERT_TRUE(Xvfb::get().ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));
  // A wait of 100 ms per viewer would make this 2 s at least.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(greeting(helper.port(), 1000), "RFB 003.008\n") << i;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(spent, 1000);
  // Each single greeting also comes well within the old wait.
  int quick = 0;
  for (int i = 0; i < 10; ++i) quick += greeting(helper.port(), 50) == "RFB 003.008\n" ? 1 : 0;
  EXPECT_GE(quick, 9);
  helper.write("stop\n");
  EXPECT_EQ(helper.wait(), 0) << helper.errorOutput();
}

}  // namespace
}  // namespace nvnc::test
