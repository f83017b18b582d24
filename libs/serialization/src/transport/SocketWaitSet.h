#pragma once
// sl::SocketHandleSet and sl::SocketTimeValue: the arguments of
// sl::SocketInterface::select. A handle set holds any descriptor number
// (also from 1024 on, which an fd_set cannot hold); after a wait it holds
// only the handles that are ready. A plain value; no locking.
#include <set>

namespace sl {

class SocketHandleSet {
public:
  // Negative handles are ignored.
  void set(int handle)
  {
    if (handle >= 0) mHandles.insert(handle);
  }
  void clr(int handle) { mHandles.erase(handle); }
  bool isSet(int handle) const { return mHandles.count(handle) != 0; }
  int numSet() const { return static_cast<int>(mHandles.size()); }
  void reset() { mHandles.clear(); }
  const std::set<int>& handles() const { return mHandles; }

private:
  std::set<int> mHandles;
};

// A time-out of seconds and microseconds.
struct SocketTimeValue {
  long mSeconds = 0;
  long mMicroseconds = 0;
};

}  // namespace sl
