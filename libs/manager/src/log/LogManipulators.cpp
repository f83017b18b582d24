#include "log/LogManipulators.h"

#include "log/FullLog.h"
#include "log/LogContainer.h"
#include "threading/ProcessList.h"
#include "time/Clock.h"
#include "time/DateTime.h"
#include "unix/BasicService.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace hx {

std::ostream& tab(std::ostream& os)
{
  const float depth = FullLog::getTab();
  for (int j = 0; static_cast<float>(j) < depth; ++j) os << "    ";
  return os;
}

std::string addPrefix(const std::string& text, const std::string& prefix)
{
  if (text.empty()) return text;
  auto isBreak = [](char c) { return c == '\n' || c == '\a'; };
  std::string out = prefix;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (isBreak(text[i]) && i + 1 < text.size() && !isBreak(text[i + 1])) out += prefix;
  }
  return out;
}

std::string addCurrentTabs(const std::string& text)
{
  std::ostringstream indentation;
  tab(indentation);
  return addPrefix(text, indentation.str());
}

std::ostream& lastError(std::ostream& os)
{
  const int error = errno;
  os << '\n' << std::flush;
  FullLog::incTab(1);
  tab(os) << "os error: " << error << ", no description available.";
  FullLog::incTab(-1);
  return os;
}

std::ostream& lastSockError(std::ostream& os) { return lastError(os); }

std::ostream& numberProzessors(std::ostream& os)
{
  return os << "existing processors: " << sysconf(_SC_NPROCESSORS_CONF)
            << ", active processors: " << sysconf(_SC_NPROCESSORS_ONLN);
}

std::ostream& currentProcesses(std::ostream& os)
{
  threading::ProcessList processes;
  threading::GetProcessList(processes, -1);
  for (const auto& process : processes) tab(os) << process << '\n';
  return os;
}

std::ostream& currentHardware(std::ostream& os) { return os; }

std::ostream& currentModules(std::ostream& os)
{
  return tab(os) << "currentModules(...) for this platform not yet implemented.." << '\n';
}

std::ostream& sessionStartTime(std::ostream& os)
{
  // Made once, by whichever thread comes first; the others wait for it.
  static const std::string text = [] {
    const std::time_t start = time::getProcessStartTime();
    std::tm local{};
    char buffer[80] = {};
    if (localtime_r(&start, &local) != nullptr) std::strftime(buffer, sizeof buffer, "%c", &local);
    return std::string(buffer);
  }();
  return os << text;
}

std::ostream& moduleVersion(std::ostream& os)
{
  std::string name;
  int a = 0, b = 0, c = 0, d = 0;
  basic_service::LoadVersionInformation(name, a, b, c, d);
  return os << a << '.' << b << '.' << c << '.' << d << " (" << name << ")";
}

std::ostream& summarizeLogging(std::ostream& os)
{
  if (!FullLog::isInitialized()) return os << "FullLog object is not initialzed!" << '\n';
  const std::string rule(58, '=');
  const auto now = static_cast<std::int32_t>(time::DateTime::Current().seconds());
  const auto start = static_cast<std::int32_t>(pLogStartTime.load());
  os << '\n';
  os << rule << '\n' << std::flush;
  os << "  log duration: " << static_cast<std::int64_t>(now) - start << " seconds" << '\n' << std::flush;
  os << "  exceptions  : " << LogContainer::counter(LogException) << '\n' << std::flush;
  os << "  errors      : " << LogContainer::counter(LogError) << '\n' << std::flush;
  os << "  warnings    : " << LogContainer::counter(LogWarning) << '\n' << std::flush;
  os << "  profiles    : " << LogContainer::counter(LogProfile) << '\n' << std::flush;
  os << "  infos       : " << LogContainer::counter(LogInfo) << '\n' << std::flush;
  os << rule << '\n' << std::flush;
  return os << '\n';
}

}  // namespace hx
