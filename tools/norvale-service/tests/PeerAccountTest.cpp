// Finding the account of a client's connection in the system's socket list.
#include "PeerAccount.h"
#include "support/RawClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using nsvc::PeerAccount;

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1
constexpr std::uint32_t kOther = 0x7F000102;     // 127.0.1.2

// A listing as the system prints it: the listener, the server's end and the
// client's end of 127.0.1.2:48954 -> 127.0.0.1:38375, the client's end of
// another connection.
const char* const kListing =
  "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
  "   0: 0100007F:95E7 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0\n"
  "   1: 0100007F:95E7 0201007F:BF3A 01 00000000:00000000 00:00000000 00000000     0        0 2 1 0 20 4 30 10 -1\n"
  "   2: 0201007F:BF3A 0100007F:95E7 01 00000000:00000000 00:00000000 00000000 47011        0 3 2 0 20 4 30 10 -1\n"
  "   3: 0100007F:BF3B 0100007F:95E7 01 00000000:00000000 00:00000000 00000000  1000        0 4 2 0 20 4 30 10 -1\n";

TEST(PeerAccount, TheClientsEndOfTheConnectionTellsItsAccount)
{
  const struct {
    std::uint32_t clientAddress;
    std::uint16_t clientPort;
    std::optional<std::uint32_t> account;
  } cases[] = {
    {kOther, 0xBF3A, 47011},
    {kLoopback, 0xBF3B, 1000},
    {kLoopback, 0xBF3A, std::nullopt},  // another address with that port
    {kOther, 0xBF3B, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PeerAccount::inListing(kListing, kLoopback, 0x95E7, c.clientAddress, c.clientPort), c.account)
      << std::hex << c.clientAddress << ":" << c.clientPort;
  EXPECT_EQ(PeerAccount::inListing(kListing, kLoopback, 0x95E8, kOther, 0xBF3A), std::nullopt) << "another server port";
  EXPECT_EQ(PeerAccount::inListing("   2: 0201007F:BF3A 0100007F:95E7 01 0:0 0:0 0 47x11 0 3\n", kLoopback, 0x95E7,
                                   kOther, 0xBF3A),
            std::nullopt)
    << "a uid that is no number";
  EXPECT_EQ(PeerAccount::inListing("", kLoopback, 0x95E7, kOther, 0xBF3A), std::nullopt);
}

// A loopback listener on a port of the system's choice; its port in *port.
int listenLoopback(std::uint16_t* port)
{
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  *port = ntohs(address.sin_port);
  return listener;
}

std::uint16_t localPort(int fd)
{
  sockaddr_in end{};
  socklen_t size = sizeof end;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&end), &size);
  return ntohs(end.sin_port);
}

TEST(PeerAccount, ALiveConnectionIsFoundUnderTheAccountThatMadeItsSocket)
{
  std::uint16_t port = 0;
  const int listener = listenLoopback(&port);
  ASSERT_GE(listener, 0);
  for (const std::uint32_t account : {47011u, 0u}) {
    const int client = nsvc::test::connectRaw(port, account);
    ASSERT_GE(client, 0);
    EXPECT_EQ(PeerAccount::of(kLoopback, port, kLoopback, localPort(client)), account);
    ::close(client);
  }
  ::close(listener);
}

// The local service looks the account up on its network thread, where every
// other request waits meanwhile: with thousands of sockets open on the
// machine (other programs, other tests), reading the list of all of them
// made each tunnel connect wait a quarter of a second under load.
TEST(PeerAccount, ALookupCostsTheSameHoweverManySocketsAreOpen)
{
  constexpr int kConnections = 2500;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 2 * kConnections + 100));
  ::setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_GE(files.rlim_cur, 2 * kConnections + 100u) << "too few descriptors allowed";
  std::uint16_t port = 0;
  const int listener = listenLoopback(&port);
  ASSERT_GE(listener, 0);
  const int client = nsvc::test::connectRaw(port);
  ASSERT_GE(client, 0);
  const std::uint16_t clientPort = localPort(client);
  const auto medianLookup = [&]() {
    std::vector<std::chrono::steady_clock::duration> times;
    for (int i = 0; i < 15; ++i) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(PeerAccount::of(kLoopback, port, kLoopback, clientPort), ::geteuid());
      times.push_back(std::chrono::steady_clock::now() - start);
    }
    std::nth_element(times.begin(), times.begin() + 7, times.end());
    return times[7];
  };
  const auto few = medianLookup();

  std::vector<int> open;
  for (int i = 0; i < kConnections; ++i) {
    const int other = nsvc::test::connectRaw(port);
    ASSERT_GE(other, 0);
    // Reset at the close, so that no end lingers in TIME_WAIT for other tests.
    const linger reset{1, 0};
    ::setsockopt(other, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    open.push_back(other);
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    open.push_back(accepted);
  }
  const auto many = medianLookup();
  for (const int fd : open)
    ::close(fd);
  ::close(client);
  ::close(listener);
  EXPECT_LT(many, 2 * few + std::chrono::milliseconds(2))
      << "median lookup " << std::chrono::duration<double, std::milli>(few).count() << " ms, with "
      << 2 * kConnections << " more sockets " << std::chrono::duration<double, std::milli>(many).count() << " ms";
}

}  // namespace
