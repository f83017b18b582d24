#pragma once
// hx::LogEventType: the log event, a list of receivers of (level, text) that
// the log container's thread calls for every emitted line (the hooks
// destination). Each receiver is bound to a thread with a work queue (by
// default the one that connects it) or to none: a receiver bound to another
// thread than the emitting one gets a queued call with copies of level and
// text, in line order, and misses lines once that thread has ended; a
// receiver bound to none, or to the emitting thread, is called at once.
//
// Connect and disconnect from any thread; a receiver disconnected before its
// queued call runs is not called, but disconnecting does not wait for a call
// that runs at that moment on another thread. The receiver list has its own
// lock, which is not held while receivers run, so a receiver may connect or
// disconnect.
#include "delegate/SmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hx {

namespace threading {
class ThreadInfo;
}

class LogEventType {
public:
  using Receiver = std::function<void(int level, const std::string& text)>;
  // 0 is never a connection.
  using ConnectionId = std::uint64_t;

  LogEventType();
  ~LogEventType();
  LogEventType(const LogEventType&) = delete;
  LogEventType& operator=(const LogEventType&) = delete;

  // Binds the receiver to the calling thread's work queue (a thread without
  // one: called on the emitting thread). An empty receiver is refused with 0.
  ConnectionId connect(Receiver receiver);
  // Binds it to `thread`, a thread with a work queue (empty: called on the
  // emitting thread).
  ConnectionId connect(Receiver receiver, const SmartPtr<threading::ThreadInfo>& thread);
  // False when there is no such connection (any more).
  bool disconnect(ConnectionId id);
  void disconnect_all();
  std::size_t GetNumberSlots() const;

  // Calls or queues every receiver connected now.
  void emit(int level, const std::string& text) const;

private:
  struct Slot;
  mutable std::mutex mLock;
  std::vector<std::shared_ptr<Slot>> mSlots;
  ConnectionId mNextId = 1;
};

}  // namespace hx
