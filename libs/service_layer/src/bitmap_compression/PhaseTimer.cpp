#include "bitmap_compression/PhaseTimer.h"

#include "time/Clock.h"

#include <algorithm>
#include <cmath>

namespace service::bmp_processing {

PhaseTimer::PhaseTimer(hx::time::StopWatchCounter* counters, int phases)
    : mCounters(counters), mPhases(std::clamp(phases, 0, kMaxPhases))
{
}

std::uint64_t PhaseTimer::readQs() { return hx::time::time_qs(); }

void PhaseTimer::open()
{
  if (mDepth++ != 0) return;
  mOpenedQs = readQs();
  mOpenedTicks = now();
}

void PhaseTimer::close()
{
  if (mDepth == 0 || --mDepth != 0) return;
  flush();
}

void PhaseTimer::flush()
{
  // The cycle counter's rate over this window, in µs of time_qs per cycle;
  // read in the same order as at the opening.
  const std::uint64_t qs = readQs();
  const std::uint64_t ticks = now();
#if defined(__x86_64__) || defined(__i386__)
  const std::uint64_t elapsedTicks = ticks > mOpenedTicks ? ticks - mOpenedTicks : 0;
  const double rate = elapsedTicks == 0 ? 0.0 : double(qs - mOpenedQs) / double(elapsedTicks);
#else
  // The readings are time_qs already.
  (void)ticks;
  constexpr double rate = 1.0;
#endif
  const auto toQs = [rate](std::uint64_t span) { return static_cast<std::uint64_t>(std::llround(double(span) * rate)); };
  for (int p = 0; p < mPhases; ++p) {
    Spans& s = mSpans[p];
    if (s.count == 0) continue;
    hx::time::StopWatchCounter& c = mCounters[p];
    const std::uint64_t shortest = toQs(s.shortest), longest = toQs(s.longest);
    c.count += s.count;
    c.total += toQs(s.sum);
    c.longest = std::max(c.longest, longest);
    c.shortest = c.shortest == 0 ? shortest : std::min(c.shortest, shortest);
    s = Spans{};
  }
}

}  // namespace service::bmp_processing
