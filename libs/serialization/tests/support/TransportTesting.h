#pragma once
// Helpers of the transport tests: a thread with a queue that ends with the
// test, calls run and awaited on a thread, a raw loopback peer socket, and a
// top layer that records what reaches it.
#include "delegate/FunctorBox.h"
#include "mem/MemoryAtomList.h"
#include "threading/ThreadObj.h"
#include "transport/TransportLayer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace sl::testing {

// Every wait of the tests ends within this limit when the code is right.
constexpr std::chrono::milliseconds cLimit{5000};

// Waits until `done` holds, polling; false at the limit.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = cLimit);

// A registered thread object with the default body, ended with the test.
class QueueThread {
public:
  explicit QueueThread(const std::string& name = "test worker");
  ~QueueThread();
  hx::threading::ThreadObj& thread() { return mThread; }
  // Runs `fn` there and waits for it; false when it did not run in time.
  bool run(const std::function<void()>& fn);

private:
  hx::threading::ThreadObj mThread;
};

// Posts `fn` to `thread` and waits for it; false when it did not run in time.
bool runOn(hx::threading::ThreadObj& thread, const std::function<void()>& fn);

// A blocking IPv4 socket on 127.0.0.1 (a listening or a connected one).
class RawSocket {
public:
  RawSocket() = default;
  explicit RawSocket(int fd) : mFd(fd) {}
  RawSocket(RawSocket&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
  RawSocket& operator=(RawSocket&& other) noexcept;
  ~RawSocket();

  // Listening on 127.0.0.1 at `port` (0: any); invalid when busy.
  static RawSocket listenOn(unsigned short port = 0);
  static RawSocket connectTo(unsigned short port);
  bool valid() const { return mFd >= 0; }
  unsigned short port() const;
  // The next connection, within the limit (invalid otherwise).
  RawSocket acceptOne();
  // True when a connection waits to be accepted, looking without waiting.
  bool hasPendingConnection() const;
  // Receive buffer size; set before data flows.
  void setReceiveBuffer(int bytes);
  void writeAll(const std::string& bytes);
  // Up to `n` bytes as they arrive, waiting up to the limit; "" at end of
  // stream or time-out.
  std::string readSome(std::size_t n);
  // Exactly n bytes unless the stream ends or the limit passes first.
  std::string readExactly(std::size_t n);
  // True when the peer closed (end of stream) within the limit.
  bool waitForEnd();
  // True when the stream ends within the limit, by the peer's close or by a
  // reset (a peer that closes with bytes of ours unread resets); what comes
  // before the end is dropped.
  bool drainToEnd();
  void close();

private:
  int mFd = -1;
};

// A top layer that keeps every byte it is told about and every close.
class RecordingTop : public sl::TransportLayer {
public:
  // With `consume` false, onReadable leaves the bytes in the layer beneath.
  explicit RecordingTop(bool consume = true) : mConsume(consume) {}
  void onReadable() override;
  void onClose(hx::ErrorID reason) override;

  std::string received() const;
  std::vector<hx::ErrorID> closes() const;
  int readableCalls() const { return mReadable.load(); }

private:
  const bool mConsume;
  mutable std::mutex mLock;
  std::string mReceived;
  std::vector<hx::ErrorID> mCloses;
  std::atomic<int> mReadable{0};
};

}  // namespace sl::testing
