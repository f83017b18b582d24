#pragma once
// Helpers of the tunnel tests: capturing the tunnel log in a file of the
// test's own folder, blocking loopback sockets with time-outs, a small TCP
// server run by a thread, a thread that runs a tx::Context, and texts of
// sockets and byte arrays.
#include "ByteArray.h"
#include "Context.h"
#include "Log.h"
#include "Socket.h"

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tunneltest {

// Sends the tunnel log to a file of the running test while it lives.
class LogCapture {
public:
  explicit LogCapture(int minLevel = 0);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // Lines that contain `part`.
  std::vector<std::string> matching(const std::string& part) const;
  bool contains(const std::string& part) const { return !matching(part).empty(); }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// A blocking socket descriptor, closed when it goes; reads and writes time
// out after a few seconds so that a broken test ends by itself.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept
  {
    reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  int release()
  {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

private:
  int fd_ = -1;
};

// A listening socket on 127.0.0.1 with a port chosen by the system.
Fd listenLoopback(int* port, int backlog = 8);
// A socket connected to 127.0.0.1:port (time-outs set); invalid on failure.
Fd connectLoopback(int port);
// Accepts one connection within the time-out; invalid on time-out.
Fd acceptWithin(int listenFd, int timeoutMs);
// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
int closedLoopbackPort();

bool sendAll(int fd, const std::string& bytes);
// Reads exactly n bytes (less when the peer ends or the time-out hits).
std::string recvExactly(int fd, std::size_t n);
// Reads until end of stream or time-out.
std::string recvUntilEof(int fd);
void shutdownWrite(int fd);

// Accepts connections on 127.0.0.1 in a thread of its own and hands each to
// `session` in turn, until stopped or destroyed.
class ThreadedServer {
public:
  using Session = std::function<void(int fd)>;
  explicit ThreadedServer(Session session);
  ~ThreadedServer();
  int port() const { return port_; }

private:
  Fd listen_;
  int port_ = 0;
  Session session_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Echoes everything until the client ends its sending side, then `trailer`,
// then closes.
ThreadedServer::Session echoSession(std::string trailer = std::string());

// Runs a Context on a thread of its own; stop() (or the destructor) ends the
// run and joins. Objects given to the loop must be made before start().
class LoopThread {
public:
  explicit LoopThread(tx::Context& context) : context_(context) {}
  ~LoopThread() { stop(); }
  void start();
  void stop();

private:
  tx::Context& context_;
  tx::TimerPtr keepAlive_;
  std::thread thread_;
};

// Runs the context in slices until `done` holds or about five seconds passed.
bool runUntil(tx::Context& context, const std::function<bool()>& done);

// What the socket writes about itself for debugging.
inline std::string dump(const tx::Socket& socket)
{
  std::ostringstream os;
  socket.dumpDebug(os);
  return os.str();
}

// The bytes as a string; "<null>" for no array.
inline std::string text(const tx::ByteArrayPtr& bytes)
{
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<null>");
}

}  // namespace tunneltest
