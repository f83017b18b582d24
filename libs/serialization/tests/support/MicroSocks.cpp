#include "support/MicroSocks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace sl::testing {

namespace {

// A port free now: bound and released again (microsocks cannot announce
// one it picked itself).
std::uint16_t freePort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool accepts(std::uint16_t port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

MicroSocks::MicroSocks(const std::string& user, const std::string& password)
{
  for (int attempt = 0; attempt < 5 && !mReady; ++attempt) {
    mPort = freePort();
    std::vector<std::string> words = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(mPort)};
    if (!user.empty()) words.insert(words.end(), {"-u", user, "-P", password});
    mProcess = std::make_unique<nsvc::test::ChildProcess>(words, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (accepts(mPort)) {
        mReady = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

MicroSocks::~MicroSocks() = default;

}  // namespace sl::testing
