#pragma once
// hx::threading::ProcessInfo: one entry of a process list. A process list is
// a std::set of entries ordered by process id, so each id occurs once and the
// list is sorted ascending. Plain values; one thread at a time.
#include <iosfwd>
#include <set>
#include <string>

namespace hx::threading {

struct ProcessInfo {
  static constexpr std::size_t kNameSize = 260;

  ProcessInfo() = default;
  ProcessInfo(long processId, long parentId, const std::string& fileName, const std::string& appName);
  ProcessInfo(const ProcessInfo&) = default;
  ProcessInfo& operator=(const ProcessInfo&) = default;
  virtual ~ProcessInfo() = default;

  bool operator<(const ProcessInfo& other) const { return mProcessId < other.mProcessId; }

  long mProcessId = -1;
  // -1 when not known.
  long mParentId = -1;
  // The short command name; zero-terminated, longer names are cut.
  char mFileName[kNameSize] = {};
  // The name the window system knows the application by; empty when not known.
  char mAppName[kNameSize] = {};
  // Empty on this platform.
  std::string mTitle;
  int mTopLevelWindows = 1;
};

using ProcessList = std::set<ProcessInfo>;

// "process: <id>, appName: <app>, title: \"<title>\", file name: \"<file>\",
// has <n> top level windows." without a line end.
std::ostream& operator<<(std::ostream& os, const ProcessInfo& info);
// Each entry on a line of its own, after two blanks.
std::ostream& operator<<(std::ostream& os, const ProcessList& list);

}  // namespace hx::threading
