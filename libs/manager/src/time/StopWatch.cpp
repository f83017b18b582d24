#include "time/StopWatch.h"

#include "time/Clock.h"

#include <algorithm>

namespace hx::time {

StopWatch::StopWatch(StopWatchCounter& counter, bool startNow)
  : mStart(startNow ? time_qs() : 0), mCounter(&counter)
{
}

StopWatch::StopWatch(StopWatchCounter& counter, const StopWatch& other) : mStart(other.mStart), mCounter(&counter) {}

StopWatch::~StopWatch() { Stop(); }

std::uint64_t StopWatch::Start()
{
  mStart = time_qs();
  return mStart;
}

void StopWatch::Stop()
{
  if (mStart == 0) return;
  const std::uint64_t span = time_qs() - mStart;
  StopWatchCounter& c = *mCounter;
  c.shortest = c.shortest == 0 ? span : std::min(c.shortest, span);
  c.longest = std::max(c.longest, span);
  c.total += span;
  ++c.count;
  mStart = 0;
}

std::uint32_t StopWatch::intermediateQs() const { return static_cast<std::uint32_t>(time_qs() - mStart); }

std::uint32_t StopWatch::intermediateMs() const { return intermediateQs() / 1000; }

}  // namespace hx::time
