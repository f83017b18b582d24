#include "RawClient.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nsvc::test {

int connectRaw(std::uint16_t port, std::optional<uid_t> account, int sendBuffer)
{
  if (account)
    ::setfsuid(*account);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (account)
    ::setfsuid(::geteuid());
  if (fd >= 0 && sendBuffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

namespace {

// Whether `answer` holds one whole answer: a head and as many body bytes as
// its Content-Length says (none without one).
bool isWhole(const std::string& answer)
{
  const std::size_t headEnd = answer.find("\r\n\r\n");
  if (headEnd == std::string::npos)
    return false;
  std::size_t length = 0;
  std::string head = answer.substr(0, headEnd);
  for (char& c : head)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t field = head.find("\r\ncontent-length:");
  if (field != std::string::npos)
    length = std::strtoul(head.c_str() + field + 17, nullptr, 10);
  return answer.size() >= headEnd + 4 + length;
}

RawExchange exchange(int fd, const std::string& bytes, std::chrono::milliseconds timeout, bool oneAnswer)
{
  RawExchange result;
  const auto until = std::chrono::steady_clock::now() + timeout;
  bool sending = true;
  // As a client that sends its whole request before it turns to the answer,
  // it goes on sending after the server's end, until a reset stops it.
  while (fd >= 0 && std::chrono::steady_clock::now() < until) {
    sending = sending && result.sent < bytes.size();
    if (result.ended && !sending)
      break;
    const short events = static_cast<short>((result.ended ? 0 : POLLIN) | (sending ? POLLOUT : 0));
    pollfd entry{fd, events, 0};
    if (::poll(&entry, 1, 20) <= 0)
      continue;
    if (entry.revents & (POLLOUT | POLLERR)) {
      const ssize_t put = ::send(fd, bytes.data() + result.sent, bytes.size() - result.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) {
        result.sent += static_cast<std::size_t>(put);
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        result.reset = result.reset || errno == ECONNRESET || errno == EPIPE;
        sending = false;
      }
    }
    if (!result.ended && (entry.revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[64 * 1024];
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        result.answer.append(buffer, static_cast<std::size_t>(got));
        if (oneAnswer && isWhole(result.answer))
          return result;
      } else if (got == 0) {
        result.ended = true;
      } else if (errno != EAGAIN && errno != EINTR) {
        result.reset = true;
        break;
      }
    }
  }
  return result;
}

}  // namespace

RawExchange exchangeRaw(int fd, const std::string& bytes, std::chrono::milliseconds timeout)
{
  RawExchange result = exchange(fd, bytes, timeout, false);
  if (fd >= 0)
    ::close(fd);
  return result;
}

RawExchange askRaw(int fd, const std::string& bytes, std::chrono::milliseconds timeout)
{
  return exchange(fd, bytes, timeout, true);
}

}  // namespace nsvc::test
