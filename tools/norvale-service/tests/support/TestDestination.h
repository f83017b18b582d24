#pragma once
// A destination server for tunnel tests on 127.0.0.1 (a port chosen at run
// time): every accepted connection runs a behaviour on a thread of its own,
// which records what arrived in a transcript. Reads give up after a few
// seconds, and the destructor ends every connection, so tests end by
// themselves.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nsvc::test {

// What one destination connection received, and how its stream ended.
class Transcript {
public:
  void append(const char* data, std::size_t size);
  void end(bool cleanEof);

  // Waits until the connection has ended (or the time is up).
  bool waitEnded(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until `size` bytes have arrived (or the time is up).
  bool waitReceived(std::size_t size, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::string received();
  bool ended();
  bool cleanEof();  // the peer ended its stream in order (FIN, not reset or time-out)

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool ended_ = false;
  bool cleanEof_ = false;
};

class TestDestination {
public:
  using Behaviour = std::function<void(int fd, Transcript&)>;

  // Echoes every byte until the peer's end of stream, then ends its own.
  static void echo(int fd, Transcript& transcript);
  // Sends `greeting`, ends its sending side, then records until the peer's end.
  static Behaviour greetAndHalfClose(std::string greeting);
  // Sends `size` bytes of a known pattern (see patternBytes), ends its
  // sending side, then records until the peer's end.
  static Behaviour sendPattern(std::size_t size);
  static std::string patternBytes(std::size_t size);
  // Records until the peer's end of stream, then still sends twice, a
  // moment apart; the end counts as clean only when the peer took both
  // (it did not reset the connection).
  static void farewell(int fd, Transcript& transcript);
  // Reads nothing and waits for the end of the test.
  static void silent(int fd, Transcript& transcript);

  // A `receiveBuffer` above 0 shrinks the connections' receive buffers, so
  // that a destination that does not read stops its peer's writes early.
  explicit TestDestination(Behaviour behaviour, int receiveBuffer = 0);
  ~TestDestination();
  TestDestination(const TestDestination&) = delete;
  TestDestination& operator=(const TestDestination&) = delete;

  std::uint16_t port() const { return port_; }
  // The transcript of the index-th accepted connection (0 first); waits for
  // it to be accepted. Returns null when it is not within the time.
  Transcript* connection(std::size_t index, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::size_t connectionCount();

private:
  void acceptLoop();

  Behaviour behaviour_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable accepted_;
  std::deque<Transcript> transcripts_;
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

// A loopback port on which nothing listens and that nothing else can take:
// kept bound, never listening, until the process ends.
std::uint16_t unusedPort();

}  // namespace nsvc::test
