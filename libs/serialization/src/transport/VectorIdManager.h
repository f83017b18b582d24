#pragma once
// sl::VectorIdManager: hands out small, dense integer ids and takes them
// back. Fresh ids come in ascending order, in blocks of 50 after the
// initial ones; an id given back is handed out again once its reuse delay
// has passed, the oldest first and before any fresh id, so that bit arrays
// indexed by these ids stay short.
//
// Any thread; every operation holds the manager's lock. An id released
// twice is not detected (each owner releases its id once).
//
// sl::gConnectorIdManager gives the channel ids of every channel
// multiplexer of the process: 10 initial ids, 2000 ms reuse delay.
#include "threading/Lockable.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace sl {

class VectorIdManager : public hx::threading::Lockable {
public:
  // Fresh ids 0 to count - 1; a released id waits `reuseDelayMs`.
  VectorIdManager(int count, unsigned int reuseDelayMs);

  int AllocateId();
  // The id may be handed out again from now + the reuse delay on.
  void ReleaseId(int id);

private:
  int mNextId;
  unsigned int mReuseDelay;
  // A stack: the smallest fresh id on top (at the back).
  std::vector<int> mFreeIds;
  // (time in ms from which the id may return, id), oldest first.
  std::deque<std::pair<std::uint64_t, int>> mReleasedIds;
};

extern VectorIdManager gConnectorIdManager;

}  // namespace sl
