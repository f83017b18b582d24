#pragma once
// hx::LeaveSessionEvent: the announcement that the user's log-on session
// ends, a signal without arguments. Receivers are functions, each with the
// thread it wants to be called on: an emission on that thread, or for a
// receiver that named no framework thread, calls it at once; an emission on
// another thread queues the call to the receiver's thread (dropped when that
// thread is gone or takes no work).
//
// Receivers are called in connection order. Connecting, disconnecting and
// emitting are safe from any thread; receivers run without the lock, so they
// may connect, disconnect or emit again. A receiver disconnected meanwhile
// is not called any more, neither by a running emission nor by a queued call.
#include "delegate/SmartPtr.h"

#include <boost/function.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace hx {

namespace threading {
class ThreadInfo;
}

class LeaveSessionEvent {
public:
  using Handle = unsigned;

  LeaveSessionEvent();
  ~LeaveSessionEvent();
  LeaveSessionEvent(const LeaveSessionEvent&) = delete;
  LeaveSessionEvent& operator=(const LeaveSessionEvent&) = delete;

  // Adds a receiver; an empty `fn` is refused with the handle 0.
  Handle connect(const boost::function<void()>& fn, const SmartPtr<threading::ThreadInfo>& thread = {});
  // Removes that receiver; 0 and unknown handles change nothing.
  void disconnect(Handle handle);
  void disconnect_all();
  std::size_t GetNumberConnectedSlots() const;

  void operator()() const;

private:
  struct Receiver {
    Handle handle;
    boost::function<void()> fn;
    SmartPtr<threading::ThreadInfo> thread;
    std::shared_ptr<std::atomic<bool>> alive;
  };

  mutable std::mutex mLock;
  std::vector<Receiver> mReceivers;
  Handle mNextHandle = 1;
};

}  // namespace hx
