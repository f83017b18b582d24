#include "time/MonitorCallDuration.h"

#include "log/FullLog.h"
#include "time/Clock.h"

#include <cstdio>
#include <utility>

namespace hx::time {

MonitorCallDuration::MonitorCallDuration(const char* name, std::uint32_t limitQs)
  : MonitorCallDuration(std::string(name ? name : ""), limitQs)
{
}

MonitorCallDuration::MonitorCallDuration(std::string name, std::uint32_t limitQs)
  : mName(std::move(name)), mLimitQs(limitQs), mStart(time_qs())
{
}

MonitorCallDuration::~MonitorCallDuration()
{
  const std::uint32_t elapsed = elapsedQs();
  if (elapsed <= mLimitQs) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "call too '%s' lasts for more than %ums, (cpu usage %u%%, (kernel: %u%%, user: %u%%))",
                mName.c_str(), elapsed / 1000, 0u, 0u, 0u);
  HX_LOG(LogProfile) << text;
}

std::uint32_t MonitorCallDuration::elapsedQs() const { return static_cast<std::uint32_t>(time_qs() - mStart); }

std::uint32_t MonitorCallDuration::isOverdueQs() const
{
  const std::uint32_t elapsed = elapsedQs();
  return elapsed > mLimitQs ? elapsed - mLimitQs : 0;
}

}  // namespace hx::time
