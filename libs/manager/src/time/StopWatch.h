#pragma once
// hx::time::StopWatch: measures one span at a time on time_qs() and adds it
// to a StopWatchCounter when stopped or destroyed. A start of 0 means "not
// running", so a watch started at the clock's very first reading (which is
// 0) counts as not running. No lock: watch and counter belong to one thread
// at a time. The counter must outlive the watch.
#include "time/StopWatchCounter.h"

#include <cstdint>

namespace hx::time {

class StopWatch {
public:
  // Starts at once when startNow is true.
  StopWatch(StopWatchCounter& counter, bool startNow);
  // Continues the other watch's running measurement into this counter; the
  // other watch is left as it is.
  StopWatch(StopWatchCounter& counter, const StopWatch& other);
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;
  ~StopWatch();

  // Starts (again) now and returns the start.
  std::uint64_t Start();
  // Adds the span since the start to the counter and stops; nothing when not running.
  void Stop();
  // Microseconds since the start, cut to 32 bits.
  std::uint32_t intermediateQs() const;
  std::uint32_t intermediateMs() const;

private:
  std::uint64_t mStart = 0;
  StopWatchCounter* mCounter;
};

}  // namespace hx::time
