#pragma once
// hx::time::StopWatchCounter: what a StopWatch adds its spans to. All members
// zero means nothing was measured; owners reset a counter by zeroing it
// (counter = {}). No lock: it belongs to one thread at a time.
#include <cstdint>

namespace hx::time {

struct StopWatchCounter {
  std::uint32_t count = 0;     // measured spans
  std::uint64_t total = 0;     // their sum, µs
  std::uint64_t longest = 0;   // largest span, µs
  std::uint64_t shortest = 0;  // smallest span, µs; 0 while none is measured
};

}  // namespace hx::time
