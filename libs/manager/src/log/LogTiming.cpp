#include "log/LogTiming.h"

#include "log/LogManipulators.h"
#include "threading/CreateLockableType.h"
#include "threading/Thread.h"
#include "time/Clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>

namespace hx {

const char* const START_UP = "START_UP";
const char* const START_UP_FLASH = "START_UP_FLASH";
const char* const FINISH_START_UP_FLASH = "FINISH_START_UP_FLASH";
const char* const SHUT_DOWN = "SHUT_DOWN";
const char* const UPDATE_COMPONENTS = "UPDATE_COMPONENTS";
const char* const START_UP_REPORT = "START_UP_REPORT";

namespace {

using TimingKey = std::pair<std::string, std::string>;
using TimingPoints = std::list<std::pair<std::uint64_t, std::string>>;
using TimingStore = threading::CreateLockableType<std::map<TimingKey, TimingPoints>>;

const std::string gSpaceFiller(49, ' ');
// A point's text with indentation and thread part: at most this many characters.
constexpr std::size_t cTimingTextLimit = 254;

// Never destroyed: points may be recorded while the program ends.
TimingStore& store()
{
  static auto* timing = new TimingStore;
  return *timing;
}

}  // namespace

void addLogTiming(const char* category, const char* subKey, int indentation, const char* text)
{
  const auto blanks = static_cast<std::size_t>(std::clamp(indentation, 0, static_cast<int>(gSpaceFiller.size())));
  char buffer[cTimingTextLimit + 1];
  std::snprintf(buffer, sizeof buffer, "%s%s (tid: $%x)", gSpaceFiller.substr(0, blanks).c_str(), text ? text : "",
                static_cast<std::uint32_t>(threading::GetCurrentThreadId()));
  const std::uint64_t now = time::time_qs();
  TimingStore& timing = store();
  std::lock_guard<threading::Lockable> guard(timing);
  timing[{category ? category : "", subKey ? subKey : ""}].emplace_back(now, buffer);
}

void addLogTiming(const char* category, const char* subKey, int indentation, const std::string& text)
{
  addLogTiming(category, subKey, indentation, text.c_str());
}

std::ostream& DumpTiming(std::ostream& os, const std::string& category, const std::string& subKey)
{
  TimingStore& timing = store();
  std::lock_guard<threading::Lockable> guard(timing);
  const TimingPoints& points = timing[{category, subKey}];
  if (points.empty()) return os << "no timing dump for \"" << category << "\" available yet!" << std::endl;
  const std::uint64_t base = points.front().first;
  os << '\n';
  os << "dump delta timing for \"" << category << "\", (offset: " << base << "qs, delta + absolute values:" << '\n';
  os << "dump delta timing for \"" << category << "\", delta + absolute values (base time: " << base << "qs):"
     << '\n';
  std::uint64_t previous = base;
  for (const auto& [when, text] : points) {
    tab(os);
    dumpFormatedInt(os, static_cast<std::uint32_t>(when - previous)) << " qs, ";
    dumpFormatedInt(os, static_cast<std::uint32_t>(when - base)) << "qs at \"" << text << '"' << std::endl;
    previous = when;
  }
  return os;
}

std::list<std::pair<std::string, unsigned long>> DumpTimingAsKeyValue(const std::string& category,
                                                                      const std::string& subKey)
{
  TimingStore& timing = store();
  std::lock_guard<threading::Lockable> guard(timing);
  const TimingPoints& points = timing[{category, subKey}];
  std::list<std::pair<std::string, unsigned long>> out;
  for (const auto& [when, text] : points)
    out.emplace_back(text, static_cast<std::uint32_t>(when - points.front().first));
  return out;
}

void ResetTiming(const std::string& category, const std::string& subKey)
{
  TimingStore& timing = store();
  std::lock_guard<threading::Lockable> guard(timing);
  timing.erase({category, subKey});
}

std::ostream& dumpFormatedInt(std::ostream& os, unsigned int n)
{
  int width = 8;
  if (n >= 1000000) {
    os.width(4);
    os << n / 1000000 << '.';
    os.fill('0');
    width = 3;
  }
  if (n % 1000000 < 1000) {
    width += 4;
  } else {
    os.width(width);
    os << (n % 1000000) / 1000 << '.';
    os.fill('0');
    width = 3;
  }
  os.width(width);
  os << n % 1000;
  os.fill(' ');
  return os;
}

}  // namespace hx
