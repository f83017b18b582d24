#pragma once
// hx::time::MonitorCallDuration: watches one call in a scope; when the scope
// lasted longer than the limit, its end writes one LogProfile line
//   call too '<name>' lasts for more than <ms>ms, (cpu usage 0%, (kernel: 0%, user: 0%))
// (CPU usage is not measured). The name is copied, so a temporary text may be
// passed. No lock: one thread at a time.
#include <cstdint>
#include <string>

namespace hx::time {

class MonitorCallDuration {
public:
  // A null name counts as empty.
  MonitorCallDuration(const char* name, std::uint32_t limitQs);
  MonitorCallDuration(std::string name, std::uint32_t limitQs);
  MonitorCallDuration(const MonitorCallDuration&) = delete;
  MonitorCallDuration& operator=(const MonitorCallDuration&) = delete;
  ~MonitorCallDuration();

  // How far the elapsed time (cut to 32 bits) exceeds the limit, else 0.
  std::uint32_t isOverdueQs() const;

private:
  std::uint32_t elapsedQs() const;

  std::string mName;
  std::uint32_t mLimitQs;
  std::uint64_t mStart;
};

}  // namespace hx::time
