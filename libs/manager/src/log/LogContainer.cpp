#include "log/LogContainer.h"

#include "io/Console.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogEventType.h"
#include "time/Clock.h"
#include "time/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace hx {

namespace log_detail {
std::atomic<int> gWasInLogContainerThread{0};
}

std::atomic<std::uint32_t> LogContainer::countLogEvents[LogContainer::cCounterSlots] = {};

namespace {

// Formatting of one line: the format text is shortened to its two ends, the
// result cut to cMaxLogLineLength characters.
constexpr std::size_t cLongFormat = 65536;
constexpr std::size_t cFormatHead = 32768;
constexpr std::size_t cFormatTail = 32766;
constexpr int cAttempts = 100;

int counterSlot(int level) { return level < 0 ? -1 : std::min(level, LogContainer::cCounterSlots - 1); }

}  // namespace

LogContainer::LogContainer(int devices, int level, const char* fileName)
    : ThreadObj("LogContainer", false, true), mLevel(level)
{
  keepFileName(fileName ? fileName : "");
  SetMode(devices);
  Start();
}

LogContainer::~LogContainer()
{
  {
    std::lock_guard<std::mutex> guard(mWakeLock);
    mStopping = true;
  }
  mWake.notify_all();
  FinishThread();
  std::lock_guard<const threading::Lockable> guard(*this);
  std::lock_guard<std::mutex> file(mFileLock);
  mFile.close();
}

void LogContainer::SetMode(int mode)
{
  std::lock_guard<const threading::Lockable> guard(*this);
  const bool hadConsole = mToConsole.load();
  mMode = static_cast<unsigned>(mode);
  mToDebugger = (mode & LogToDebugger) != 0;
  mToFile = (mode & LogToFile) != 0;
  mToConsole = (mode & LogToConsole) != 0;
  mToZipMemory = (mode & LogToZipMemory) != 0;
  mToHooks = (mode & LogToHooks) != 0;
  if (!mToFile) {
    std::lock_guard<std::mutex> file(mFileLock);
    mFile.close();
  }
  if (mToConsole && !hadConsole) io::Console::alloc();
}

void LogContainer::SetLevel(int level)
{
  mLevel.store(level);
  log_detail::containerLevelChanged(this, level);
}

void LogContainer::count(int level)
{
  const int slot = counterSlot(level);
  if (slot >= 0) countLogEvents[slot].fetch_add(1, std::memory_order_relaxed);
}

void LogContainer::Print(int level, const char* format, ...)
{
  if (GetLevel() < level || format == nullptr) return;
  std::lock_guard<const threading::Lockable> guard(*this);
  count(level);
  va_list args;
  va_start(args, format);
  ReallyPrint(level, format, args);
  va_end(args);
}

void LogContainer::PrintText(int level, std::string text)
{
  if (GetLevel() < level) return;
  if (text.size() > cMaxLogLineLength) text.resize(cMaxLogLineLength);
  std::lock_guard<const threading::Lockable> guard(*this);
  count(level);
  printTimeStampIfNewSecond(level);
  routeLine(level, std::move(text));
}

void LogContainer::PrintUncounted(int level, const char* format, std::va_list args)
{
  if (GetLevel() < level || format == nullptr) return;
  std::lock_guard<const threading::Lockable> guard(*this);
  ReallyPrint(level, format, args);
}

void LogContainer::ReallyPrint(int level, const char* format, std::va_list args)
{
  printTimeStampIfNewSecond(level);
  std::string shortened;
  const std::size_t formatLength = std::strlen(format);
  if (formatLength >= cLongFormat) {
    shortened.assign(format, cFormatHead);
    shortened.append(format + formatLength - cFormatTail, cFormatTail);
    format = shortened.c_str();
  }
  char buffer[cMaxLogLineLength + 1];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return;
  ReallyPrintLine(level, buffer, std::min(static_cast<std::size_t>(n), cMaxLogLineLength));
}

void LogContainer::printTimeStampIfNewSecond(int level)
{
  const time::DateTime now = time::DateTime::Current();
  if (now.seconds() == mLastSecond) return;
  mLastSecond = now.seconds();
  const std::time_t seconds = static_cast<std::time_t>(now.seconds());
  char calendar[64] = {};
  if (ctime_r(&seconds, calendar) == nullptr) calendar[0] = '\0';
  std::string line(calendar, strnlen(calendar, 24));
  line += ", ";
  line += now.ToISO8601_w_MS(true);
  line += " , ";
  line += std::to_string(time::time_ms());
  line += " \r\n";
  ReallyPrintLine(level, line.data(), line.size());
}

void LogContainer::ReallyPrintLine(int level, const char* text, std::size_t length)
{
  routeLine(level, std::string(text, length));
}

void LogContainer::routeLine(int level, std::string&& text)
{
  if (mToConsole) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  if ((mToFile && mFile.isOpen()) || mToZipMemory || mToHooks) mQueue.emplace_back(level, std::move(text));
}

std::string LogContainer::alternativeName(const std::string& path, int n)
{
  if (n == 0) return path;
  std::string suffix(1, '~');
  suffix += std::to_string(n);
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

bool LogContainer::SetFile(const std::string& path, const std::string& user, const std::string& domain,
                           const std::string& password)
{
  std::lock_guard<const threading::Lockable> guard(*this);
  {
    std::lock_guard<std::mutex> file(mFileLock);
    mFile.close();
  }
  keepFileName(path);
  if (path.empty()) return false;
  mUserToken = user.empty() ? UserToken::CurrentUser()
                            : UserToken::CredentialUser(user.c_str(), domain.c_str(), password.c_str());
  if (!mToFile) return false;
  return OpenLogFile(path, mUserToken);
}

bool LogContainer::OpenLogFile(const std::string& path, const UserTokenPtr&)
{
  std::lock_guard<const threading::Lockable> guard(*this);
  std::string firstLine;
  if (log_detail::firstFileLine(firstLine)) firstLine += '\n';
  for (int attempt = 0; attempt < cAttempts; ++attempt) {
    const std::string name = alternativeName(path, attempt);
    std::lock_guard<std::mutex> file(mFileLock);
    if (!mFile.create(name)) continue;
    keepFileName(name);
    if (!firstLine.empty()) {
      mFile.write(firstLine);
      mFile.flush();
    }
    return true;
  }
  return false;
}

void LogContainer::keepFileName(const std::string& name)
{
  std::lock_guard<const threading::Lockable> guard(*this);
  mFileName = name.empty() ? std::string() : io::Path(name, true).GetCanonicalPath();
  io::Path::setLogFileName(name);
}

std::string LogContainer::getFileName() const
{
  std::lock_guard<const threading::Lockable> guard(*this);
  return mFileName;
}

bool LogContainer::hasScheduledLogEntries() const
{
  std::lock_guard<const threading::Lockable> guard(*this);
  return !mQueue.empty();
}

bool LogContainer::WriteMemoryLog(const std::string&) { return false; }

const char* LogContainer::label(int level)
{
  switch (level) {
  case LogException: return "LogException";
  case LogError: return "LogError";
  case LogWarning: return "LogWarning";
  case LogProfile: return "LogProfile";
  case LogInfo: return "LogInfo";
  case LogPlain: return "";
  case LogVerbose: return "LogVerbose";
  default: return "??";
  }
}

int LogContainer::counter(int level)
{
  if (level == LogInfo || level == LogVerbose)
    return static_cast<int>(countLogEvents[LogInfo].load() + countLogEvents[LogVerbose].load());
  const int slot = counterSlot(level);
  return slot < 0 ? 0 : static_cast<int>(countLogEvents[slot].load());
}

int LogContainer::labelCounter(int level)
{
  switch (level) {
  case LogException:
  case LogError:
  case LogWarning:
  case LogProfile:
  case LogInfo:
  case LogVerbose: return counter(level);
  default: return -1;
  }
}

ErrorID LogContainer::OnBeginThread()
{
  // Whatever this thread logs (the file layer, hooks called here) would come
  // back into the queue it is draining.
  ++log_detail::gInsideLog;
  ++log_detail::gWasInLogContainerThread;
  for (;;) {
    {
      std::unique_lock<std::mutex> wake(mWakeLock);
      if (mStopping) break;
    }
    if (hasScheduledLogEntries()) {
      flushLogQueueToFileAndHooks();
      continue;
    }
    {
      std::unique_lock<std::mutex> wake(mWakeLock);
      mWake.wait_for(wake, std::chrono::milliseconds(cLogFlushPeriodMs), [this] { return mStopping; });
    }
    // Calls posted to this thread run between two rounds.
    threading::SleepEx(0);
  }
  flushLogQueueToFileAndHooks();
  if (mToFile) log_detail::notifyFileLogEnded();
  return NoError;
}

void LogContainer::flushLogQueueToFileAndHooks()
{
  std::deque<std::pair<int, std::string>> lines;
  {
    std::lock_guard<const threading::Lockable> guard(*this);
    lines.swap(mQueue);
  }
  if (lines.empty()) return;
  if (mToFile) {
    std::lock_guard<std::mutex> file(mFileLock);
    if (mFile.isOpen()) {
      for (const auto& line : lines) mFile.write(line.second);
      mFile.flush();
    }
  }
  if (mToHooks) {
    LogEventType& event = FullLog::GetLogEvent();
    if (event.GetNumberSlots() > 0)
      for (const auto& line : lines) event(line.first, line.second);
  }
}

}  // namespace hx
