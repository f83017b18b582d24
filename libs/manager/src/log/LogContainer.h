#pragma once
// hx::LogContainer: the process's one log. It filters every line by the
// configured level, counts it, writes it to standard output at once (console
// destination) and queues it for its own thread "LogContainer", which
// appends the queued lines to the log file and hands them to the log event
// (FullLog::GetLogEvent). The first line of each new second of the wall
// clock is preceded by a time-stamp line of the same level.
//
// Locking: printing, the destinations and the file name are guarded by the
// container's own re-entrant lock, so console output and queue order follow
// the order in which lines pass the filter. The file has a lock of its own,
// taken after the container's lock (never the reverse); only the
// container's thread writes lines to it, without the container's lock.
// Nothing that runs on the container's thread is logged.
#include "log/LogFile.h"
#include "log/LogLevels.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"
#include "threading/UserToken.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace hx {

// How long the container's thread sleeps when it finds no lines queued.
constexpr unsigned cLogFlushPeriodMs = 250;
// A line is cut to this many characters.
constexpr std::size_t cMaxLogLineLength = 65533;

namespace log_detail {
// Lines being handed over by the calling thread; a line that ends while it
// is above 0 is dropped. The container's thread keeps it raised for ever.
extern thread_local int gInsideLog;
// Number of container threads that have begun.
extern std::atomic<int> gWasInLogContainerThread;
}  // namespace log_detail

class LogContainer;

namespace log_detail {
// The set-up's hooks (FullLog.h), each a no-op when not installed; false
// when there is no first line.
bool firstFileLine(std::string& line);
void notifyFileLogEnded();
// Keeps HX_LOG's filter in step with the running container's level.
void containerLevelChanged(const LogContainer* container, int level);
}  // namespace log_detail

class LogContainer : public threading::Lockable, public threading::ThreadObj {
public:
  // Counters of lines that passed the filter, by level; a level above 32
  // counts in the last slot, a negative level is not counted.
  static constexpr int cCounterSlots = 33;
  static std::atomic<std::uint32_t> countLogEvents[cCounterSlots];

  // Destinations (ToDevice bits), level and file name (kept, not opened:
  // SetFile opens); starts the thread.
  LogContainer(int devices, int level, const char* fileName);
  // Lets the thread write what is queued, ends it, closes the file.
  ~LogContainer() override;

  // Sets the destinations from the bits; clearing the file bit closes the
  // file, setting the console bit asks for a console (io::Console::alloc).
  void SetMode(int mode);
  int GetMode() const { return mMode.load(); }
  void SetLevel(int level);
  int GetLevel() const { return mLevel.load(std::memory_order_relaxed); }

  // A counted line of `level` formatted with printf rules; nothing when the
  // level is above the configured one. Longer lines are cut.
  void Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Print(level, "%s", text) without the formatting pass.
  void PrintText(int level, std::string text);
  // An uncounted line as Print formats it, for FullLog's printf shortcut.
  void PrintUncounted(int level, const char* format, std::va_list args);

  // Closes the current file and keeps `path` as the file name (also in
  // io::Path::setLogFileName); with the
  // file destination on, opens it (OpenLogFile). User, domain and password
  // make the user token; they change nothing on this platform. True when a
  // file is open afterwards.
  bool SetFile(const std::string& path, const std::string& user, const std::string& domain,
               const std::string& password);
  // Creates a new log file at `path`, or, when that name is taken or cannot
  // be created, at "<name>~1.<ext>" up to "~99"; writes the set-up's first
  // line into it. An existing file is never opened, followed or truncated.
  // True when one was created (its name becomes the file name).
  bool OpenLogFile(const std::string& path, const UserTokenPtr& token);
  std::string getFileName() const;
  // True while lines wait for the thread.
  bool hasScheduledLogEntries() const;
  // Keeps nothing: false.
  bool WriteMemoryLog(const std::string& text);

  bool IsToDebug() const { return mToDebugger.load(); }
  bool IsToFile() const { return mToFile.load(); }
  bool IsToConsole() const { return mToConsole.load(); }
  bool IsToZipMemory() const { return mToZipMemory.load(); }
  bool IsToHooks() const { return mToHooks.load(); }

  // The label a line of `level` begins with ("??" for a level without one,
  // empty for LogPlain) and the counter it shows (before the line counts).
  static const char* label(int level);
  static int labelCounter(int level);
  // The counter of one level (LogInfo: levels 8 and 32 together).
  static int counter(int level);

  // The name OpenLogFile tries at attempt `n` (0: `path` itself).
  static std::string alternativeName(const std::string& path, int n);

protected:
  ErrorID OnBeginThread() override;

private:
  void count(int level);
  // Time-stamp line, cutting, routing; the caller holds the lock.
  void ReallyPrint(int level, const char* format, std::va_list args);
  void printTimeStampIfNewSecond(int level);
  void ReallyPrintLine(int level, const char* text, std::size_t length);
  void routeLine(int level, std::string&& text);
  void flushLogQueueToFileAndHooks();
  // The canonical name, here and in io::Path's record of the log file.
  void keepFileName(const std::string& name);

  std::atomic<bool> mToDebugger{false};
  std::atomic<bool> mToFile{false};
  std::atomic<bool> mToConsole{false};
  std::atomic<bool> mToZipMemory{false};
  std::atomic<bool> mToHooks{false};
  std::atomic<int> mLevel;
  std::atomic<unsigned> mMode{0};

  // Guards mFile; taken after the container's lock.
  std::mutex mFileLock;
  LogFile mFile;
  std::string mFileName;
  UserTokenPtr mUserToken;
  std::int64_t mLastSecond = 0;
  std::deque<std::pair<int, std::string>> mQueue;

  std::mutex mWakeLock;
  std::condition_variable mWake;
  bool mStopping = false;
};

}  // namespace hx
