#pragma once
// service::bmp_processing::PhaseTimer: the stopwatches of the tile
// classifier's phases, cheap enough to read several times per 16×16 tile.
//
// A tile's phases take a few hundred nanoseconds each, and two readings of
// the microsecond clock (hx::time::time_qs, which takes a lock) per phase
// cost about as much as some phases themselves. Within a window (one
// AnalyzeRects call, one Classify) the timer reads the processor's cycle
// counter instead, once per phase boundary, and keeps per phase the sum,
// the longest and the shortest span and their count in cycles. When the
// outermost window closes, the spans are converted to microseconds of
// time_qs at the rate the window itself measured (time_qs and the cycle
// counter read at its opening and closing) and added to the counters as a
// hx::time::StopWatch would add them: count, total, longest and shortest in
// microseconds. Without a cycle counter the readings are time_qs itself.
//
// The counters are up to date whenever no window is open. Thread rule: the
// owner's thread only, as the classifier it belongs to; no locks.
#include "time/StopWatchCounter.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace service::bmp_processing {

class PhaseTimer {
public:
  static constexpr int kMaxPhases = 8;

  // Spans go to counters[0 … phases − 1], which must outlive the timer
  // (phases above kMaxPhases are cut to it).
  PhaseTimer(hx::time::StopWatchCounter* counters, int phases);
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

  // Opens a window; windows nest, and only the outermost one converts.
  void open();
  // Closes the window opened last; closing the outermost one adds its spans
  // to the counters. A close without an open does nothing.
  void close();

  // A reading of the timer's clock (cycles, or µs without a cycle counter).
  static std::uint64_t now()
  {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return readQs();
#endif
  }

  // One span of the phase, from one reading to a later one; a phase outside
  // the counters is ignored.
  void add(int phase, std::uint64_t from, std::uint64_t to)
  {
    if (phase < 0 || phase >= mPhases) return;
    Spans& s = mSpans[phase];
    const std::uint64_t span = to > from ? to - from : 0;
    s.sum += span;
    if (span > s.longest) s.longest = span;
    if (s.count == 0 || span < s.shortest) s.shortest = span;
    ++s.count;
  }

  // Open windows (0 when the counters are up to date).
  int depth() const { return mDepth; }

private:
  struct Spans {
    std::uint64_t sum = 0;
    std::uint64_t longest = 0;
    std::uint64_t shortest = 0;
    std::uint32_t count = 0;
  };
  static std::uint64_t readQs();
  void flush();

  hx::time::StopWatchCounter* mCounters;
  int mPhases;
  int mDepth = 0;
  std::uint64_t mOpenedQs = 0;
  std::uint64_t mOpenedTicks = 0;
  Spans mSpans[kMaxPhases];
};

}  // namespace service::bmp_processing
