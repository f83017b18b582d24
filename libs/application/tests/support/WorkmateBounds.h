#pragma once
// The workmates' log-on bounds of the archiving pass as one table, shared
// by the pass's cases over the stand-in store and over the local service:
// when a closed case may leave the company's list.
#include <cstdint>
#include <optional>

namespace application::testing {

struct WorkmateBound {
  const char* what;
  std::optional<std::int64_t> logonAfterChange;  // the workmate's log-on, ms after the last change
  std::int64_t nowAfterLogon;                    // the server time, ms after that log-on (or the change)
  bool removed;
};

inline constexpr std::int64_t cHourMs = 3600000;
inline const WorkmateBound cWorkmateBounds[] = {
    {"the latest log-on exactly 600000 ms before now", cHourMs, 600000, true},
    {"the latest log-on 599999 ms before now", cHourMs, 599999, false},
    {"the earliest log-on exactly one hour after the change", cHourMs, 700000, true},
    {"the earliest log-on one millisecond less", cHourMs - 1, 700000, false},
    {"a workmate logged on 5 minutes ago", 2 * cHourMs, 300000, false},
    {"no workmate online", std::nullopt, 1000, true},
};

}  // namespace application::testing
