// Finding the account of a client's connection in the system's socket list.
#include "PeerAccount.h"
#include "support/RawClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>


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

// The local service looks the account up on its network thread, where every
// other request waits meanwhile: the list of every socket of the machine
// (thousands on a loaded one) made each tunnel connect wait a quarter of a
// second. The kernel answers for the one socket, so the lookup holds with
// that list at hand and without it.
TEST(PeerAccount, ALiveConnectionIsFoundUnderTheAccountThatMadeItsSocket)
{
  std::uint16_t port = 0;
  const int listener = listenLoopback(&port);
  ASSERT_GE(listener, 0);
  for (const char* listing : {"/proc/net/tcp", "/nonexistent/net/tcp"}) {
    SCOPED_TRACE(listing);
    for (const std::uint32_t account : {47011u, 0u}) {
      const int client = nsvc::test::connectRaw(port, account);
      ASSERT_GE(client, 0);
      EXPECT_EQ(PeerAccount::of(kLoopback, port, kLoopback, localPort(client), listing), account);
      ::close(client);
    }
  }
  // No socket has this pair of ends: the kernel says so, and no listing is
  // needed to tell.
  const int other = nsvc::test::connectRaw(port);
  ASSERT_GE(other, 0);
  EXPECT_EQ(PeerAccount::of(kLoopback, static_cast<std::uint16_t>(port ^ 1u), kLoopback, localPort(other),
                            "/nonexistent/net/tcp"),
            std::nullopt);
  ::close(other);
  ::close(listener);
}

}  // namespace
