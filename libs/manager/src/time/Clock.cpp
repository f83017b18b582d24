#include "time/Clock.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <ostream>

namespace hx::time {
namespace {

std::int64_t systemWallClockQs()
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::atomic<WallClock> gWallClock{&systemWallClockQs};

constexpr std::uint64_t kLargestStepQs = 1'000'000;

struct ClockState {
  std::mutex lock;
  bool started = false;
  std::int64_t first = 0;        // wall-clock reading that maps to 0, moved by every correction
  std::uint64_t mLastTimeQs = 0;    // the value returned last
  std::uint64_t mFixedQsTimer = 0;  // corrections made
  std::uint64_t mCallsToTimeQs = 0;
};

ClockState& clockState()
{
  // Never destroyed: threads may still read the clock while the process ends.
  static ClockState* state = new ClockState;
  return *state;
}

constexpr long kOffsetNotComputed = LONG_MIN;
std::atomic<long> gTimeZoneOffset{kOffsetNotComputed};
std::mutex gTimeZoneOffsetLock;

long computeTimeZoneOffset()
{
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  if (!gmtime_r(&now, &fields)) return 0;
  fields.tm_isdst = -1;  // let the system decide whether daylight saving applies
  const std::time_t asLocal = std::mktime(&fields);
  if (asLocal == static_cast<std::time_t>(-1)) return 0;
  return static_cast<long>(now - asLocal);
}

// Taken when the program's statics are initialised.
[[maybe_unused]] const std::time_t& gProcessStartTime = getProcessStartTime();

}  // namespace

WallClock setWallClock(WallClock clock)
{
  return gWallClock.exchange(clock ? clock : &systemWallClockQs);
}

std::int64_t wallClockQs() { return gWallClock.load()(); }

std::uint64_t time_qs()
{
  ClockState& s = clockState();
  std::lock_guard<std::mutex> guard(s.lock);
  // Read under the lock, so that readings of racing threads arrive in order
  // and are not mistaken for a clock set back.
  const std::int64_t reading = wallClockQs();
  if (!s.started) {
    s.started = true;
    s.first = reading;
  }
  std::uint64_t t = static_cast<std::uint64_t>(reading) - static_cast<std::uint64_t>(s.first);
  if (t < s.mLastTimeQs || t - s.mLastTimeQs > kLargestStepQs) {
    s.first = static_cast<std::int64_t>(static_cast<std::uint64_t>(reading) - s.mLastTimeQs);
    ++s.mFixedQsTimer;
    t = s.mLastTimeQs;
  }
  ++s.mCallsToTimeQs;
  s.mLastTimeQs = t;
  return t;
}

std::uint64_t time_ms() { return time_qs() / 1000; }

long gettimezoneoffset()
{
  long offset = gTimeZoneOffset.load(std::memory_order_acquire);
  if (offset != kOffsetNotComputed) return offset;
  std::lock_guard<std::mutex> guard(gTimeZoneOffsetLock);
  offset = gTimeZoneOffset.load(std::memory_order_relaxed);
  if (offset == kOffsetNotComputed) {
    offset = computeTimeZoneOffset();
    gTimeZoneOffset.store(offset, std::memory_order_release);
  }
  return offset;
}

void resetTimeZoneOffset()
{
  std::lock_guard<std::mutex> guard(gTimeZoneOffsetLock);
  gTimeZoneOffset.store(kOffsetNotComputed, std::memory_order_release);
}

bool IsValidTimeValue(const std::tm& v)
{
  auto u = [](int field) { return static_cast<unsigned>(field); };
  return u(v.tm_sec) <= 59 && u(v.tm_min) <= 59 && u(v.tm_hour) <= 23 && u(v.tm_mday) >= 1 &&
         u(v.tm_mday) <= 31 && u(v.tm_mon) <= 11 && u(v.tm_wday) <= 6 && u(v.tm_yday) <= 365;
}

const std::time_t& getProcessStartTime()
{
  static const std::time_t start = std::time(nullptr);
  return start;
}

std::ostream& operator<<(std::ostream& os, const std::tm& v)
{
  os << static_cast<long long>(v.tm_year) + 1900 << "-" << static_cast<long long>(v.tm_mon) + 1 << "-"
     << v.tm_mday << "T" << v.tm_hour << ":" << v.tm_min << ":" << v.tm_sec;
  if (v.tm_isdst > 0)
    os << "(Daylight)";
  else if (v.tm_isdst == 0)
    os << "(No Daylight)";
  else
    os << "(Dayligt n.A.)";
  return os;
}

}  // namespace hx::time
