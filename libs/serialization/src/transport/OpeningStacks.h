#pragma once
// sl::OpeningStacks: the accepted stacks of a listening endpoint factory
// that have not opened yet (a handshake such as the session-token check
// still under way), held within two bounds that a peer who never finishes
// its handshake cannot push: at most `limit` at once, a new one closing the
// oldest first, and none longer than `timeOutMs` after it was accepted. A
// stack leaves when it opens or fails (remove) or when it is closed here
// (with sl_ToManyConcurrentConnections or sl_TimeOut). What it closes
// frees its descriptor, so the factory's listener sheds the oldest through
// closeOldest when it runs out of descriptors.
//
// Thread rule: the factory's network thread (the stacks' worker) for
// everything but construction and destruction, which happen while nothing
// runs there (before the first accept, after the thread has ended). Made
// by std::make_shared: its timer holds a weak reference.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "transport/AsioForward.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>

namespace sl {

class TransportLayer;

class OpeningStacks : public std::enable_shared_from_this<OpeningStacks> {
public:
  OpeningStacks(boost::asio::io_context& ioService, std::size_t limit, unsigned timeOutMs);
  ~OpeningStacks();

  // Holds the stack's top until it leaves; closes the oldest first when
  // `limit` are held already.
  void add(const SmartPtr<TransportLayer>& top);
  // A time-out of 0 means none.
  // Lets go of the stack without closing it; nothing when not held.
  void remove(const TransportLayer* top);
  // Closes the oldest held stack; false when none is held.
  bool closeOldest();
  // Lets go of every stack, closing none.
  void clear();
  std::size_t size() const { return mEntries.size(); }

private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    SmartPtr<TransportLayer> top;
    Clock::time_point deadline;
  };
  struct Timer;

  // Closes the front entry with `reason`.
  void closeFront(hx::ErrorID reason);
  // Closes what is overdue and waits for the next deadline.
  void onTimer();
  void arm();

  std::size_t mLimit;
  std::chrono::milliseconds mTimeOut;
  // Oldest first; with one time-out for all, also earliest deadline first.
  std::deque<Entry> mEntries;
  std::unique_ptr<Timer> mTimer;
  bool mArmed = false;
};

}  // namespace sl
