#include "TransportTesting.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sl::testing {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

QueueThread::QueueThread(const std::string& name) : mThread(name, false, true) { mThread.Start(); }

QueueThread::~QueueThread() { mThread.FinishThread(); }

bool QueueThread::run(const std::function<void()>& fn) { return runOn(mThread, fn); }

bool runOn(hx::threading::ThreadObj& thread, const std::function<void()>& fn)
{
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  SmartPtr<hx::delegate::Foo_w_ArgsBase> call(hx::delegate::wrap([fn, done] {
    fn();
    done->set_value();
  }));
  if (!thread.post(call).second) return false;
  call.reset();
  return ran.wait_for(cLimit) == std::future_status::ready;
}

namespace {

sockaddr_in loopback(unsigned short port)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool readable(int fd, std::chrono::milliseconds limit)
{
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(limit.count())) == 1;
}

}  // namespace

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept
{
  if (this != &other) {
    close();
    mFd = other.mFd;
    other.mFd = -1;
  }
  return *this;
}

RawSocket::~RawSocket() { close(); }

RawSocket RawSocket::listenOn(unsigned short port)
{
  RawSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
  const sockaddr_in address = loopback(port);
  if (::bind(socket.mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.mFd, 8) != 0)
    return RawSocket();
  return socket;
}

RawSocket RawSocket::connectTo(unsigned short port)
{
  RawSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
  const sockaddr_in address = loopback(port);
  if (::connect(socket.mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return RawSocket();
  return socket;
}

unsigned short RawSocket::port() const
{
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

RawSocket RawSocket::acceptOne()
{
  if (!readable(mFd, cLimit)) return RawSocket();
  return RawSocket(::accept(mFd, nullptr, nullptr));
}

bool RawSocket::hasPendingConnection() const { return readable(mFd, std::chrono::milliseconds(0)); }

void RawSocket::setReceiveBuffer(int bytes) { ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

void RawSocket::writeAll(const std::string& bytes)
{
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(mFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string RawSocket::readSome(std::size_t n)
{
  if (!readable(mFd, cLimit)) return {};
  std::string bytes(n, '\0');
  const ssize_t got = ::recv(mFd, bytes.data(), n, 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

std::string RawSocket::readExactly(std::size_t n)
{
  std::string bytes;
  while (bytes.size() < n) {
    const std::string more = readSome(n - bytes.size());
    if (more.empty()) break;
    bytes += more;
  }
  return bytes;
}

bool RawSocket::waitForEnd()
{
  char byte;
  return readable(mFd, cLimit) && ::recv(mFd, &byte, 1, 0) == 0;
}

bool RawSocket::drainToEnd()
{
  const auto until = std::chrono::steady_clock::now() + cLimit;
  char bytes[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readable(mFd, left)) return false;
    const ssize_t got = ::recv(mFd, bytes, sizeof bytes, 0);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == ECONNRESET;
  }
}

void RawSocket::close()
{
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
}

void RecordingTop::onReadable()
{
  ++mReadable;
  if (!mConsume) return;
  hx::mem::MemoryAtomList bytes;
  readAll(&bytes);
  std::string text;
  bytes.read(text, bytes.size());
  std::lock_guard<std::mutex> lock(mLock);
  mReceived += text;
}

void RecordingTop::onClose(hx::ErrorID reason)
{
  std::lock_guard<std::mutex> lock(mLock);
  mCloses.push_back(reason);
}

std::string RecordingTop::received() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mReceived;
}

std::vector<hx::ErrorID> RecordingTop::closes() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mCloses;
}

}  // namespace sl::testing
