#include "TestDestination.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace nsvc::test {

namespace {
constexpr int kPollMs = 50;
constexpr int kReadTimeoutSeconds = 5;

bool sendAll(int fd, const char* data, std::size_t size)
{
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Records what arrives until the peer's end of stream, echoing it when
// asked to (and then ending its own stream too).
void receive(int fd, Transcript& transcript, bool echoBack)
{
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      if (echoBack)
        ::shutdown(fd, SHUT_WR);
      transcript.end(got == 0);
      return;
    }
    transcript.append(buffer, static_cast<std::size_t>(got));
    if (echoBack && !sendAll(fd, buffer, static_cast<std::size_t>(got))) {
      transcript.end(false);
      return;
    }
  }
}

sockaddr_in loopback(std::uint16_t port)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::uint16_t boundPort(int fd)
{
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("getsockname failed");
  return ntohs(address.sin_port);
}
}  // namespace

void Transcript::append(const char* data, std::size_t size)
{
  std::lock_guard lock(mutex_);
  received_.append(data, size);
  changed_.notify_all();
}

void Transcript::end(bool cleanEof)
{
  std::lock_guard lock(mutex_);
  ended_ = true;
  cleanEof_ = cleanEof;
  changed_.notify_all();
}

bool Transcript::waitEnded(std::chrono::milliseconds timeout)
{
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return ended_; });
}

bool Transcript::waitReceived(std::size_t size, std::chrono::milliseconds timeout)
{
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= size || ended_; }) &&
         received_.size() >= size;
}

std::string Transcript::received()
{
  std::lock_guard lock(mutex_);
  return received_;
}

bool Transcript::ended()
{
  std::lock_guard lock(mutex_);
  return ended_;
}

bool Transcript::cleanEof()
{
  std::lock_guard lock(mutex_);
  return cleanEof_;
}

void TestDestination::echo(int fd, Transcript& transcript)
{
  receive(fd, transcript, true);
}

TestDestination::Behaviour TestDestination::greetAndHalfClose(std::string greeting)
{
  return [greeting = std::move(greeting)](int fd, Transcript& transcript) {
    sendAll(fd, greeting.data(), greeting.size());
    ::shutdown(fd, SHUT_WR);
    receive(fd, transcript, false);
  };
}

std::string TestDestination::patternBytes(std::size_t size)
{
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

TestDestination::Behaviour TestDestination::sendPattern(std::size_t size)
{
  return greetAndHalfClose(patternBytes(size));
}

void TestDestination::farewell(int fd, Transcript& transcript)
{
  Transcript received;
  receive(fd, received, false);
  transcript.append(received.received().data(), received.received().size());
  const bool first = sendAll(fd, "bye", 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a reset to come back
  const bool second = sendAll(fd, "bye", 3);
  ::shutdown(fd, SHUT_WR);
  transcript.end(received.cleanEof() && first && second);
}

void TestDestination::silent(int, Transcript& transcript)
{
  transcript.waitEnded(std::chrono::seconds(30));
}

TestDestination::TestDestination(Behaviour behaviour, int receiveBuffer) : behaviour_(std::move(behaviour))
{
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0)
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const sockaddr_in address = loopback(0);
  // Tests open a few dozen connections at once while this thread may be
  // slow to accept (sanitizers, load); a connection beyond a full queue
  // loses its handshake and waits for the retransmission, seconds later.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, SOMAXCONN) != 0)
    throw std::runtime_error("the test destination cannot listen");
  port_ = boundPort(listenFd_);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestDestination::~TestDestination()
{
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const int fd : fds_)
      ::shutdown(fd, SHUT_RDWR);  // wakes the behaviours' reads
  }
  for (auto& transcript : transcripts_)
    transcript.end(false);  // wakes the silent ones
  acceptThread_.join();
  for (auto& thread : threads_)
    thread.join();
  for (const int fd : fds_)
    ::close(fd);
  ::close(listenFd_);
}

void TestDestination::acceptLoop()
{
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_)
        return;
    }
    pollfd waiting{listenFd_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0)
      continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    const timeval readTimeout{kReadTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &readTimeout, sizeof readTimeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &readTimeout, sizeof readTimeout);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    Transcript& transcript = transcripts_.emplace_back();
    fds_.push_back(fd);
    threads_.emplace_back([this, fd, &transcript] { behaviour_(fd, transcript); });
    accepted_.notify_all();
  }
}

Transcript* TestDestination::connection(std::size_t index, std::chrono::milliseconds timeout)
{
  std::unique_lock lock(mutex_);
  if (!accepted_.wait_for(lock, timeout, [&] { return transcripts_.size() > index; }))
    return nullptr;
  return &transcripts_[index];
}

std::size_t TestDestination::connectionCount()
{
  std::lock_guard lock(mutex_);
  return transcripts_.size();
}

std::uint16_t unusedPort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot find an unused port");
  // The socket stays bound, never listening, for the rest of the process:
  // a connection to it is refused, and no test running beside this one can
  // take the port meanwhile (a port released at once was seen bound and
  // answering by the time a refusal was awaited).
  return boundPort(fd);
}

}  // namespace nsvc::test
