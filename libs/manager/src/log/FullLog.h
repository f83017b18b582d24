#pragma once
// hx::FullLog: one log line of a level, collected with stream operators and
// handed to the process-wide log (hx::LogContainer) when the object ends.
//
// Write lines through HX_LOG(level) << ...; the statement writes the line
// head and a line feed, and costs one relaxed atomic load when the level is
// filtered out (nothing is constructed then). A line reads
//   <label>:<count>: <source>(<line>): P-T: $<pid hex>-$0x<thread id> : <text>
// where label and count are left out while logging is not initialised; a
// LogPlain line is the text alone. See LogContainer for what happens next.
//
// Any thread may write lines. A line that ends while the same thread is
// already handing over a line (a log hook that logs, the container's own
// thread) is dropped. Handing a line over leaves errno as it was when the
// line was constructed.
#include "log/LogLevels.h"
#include "threading/Lockable.h"

#include <atomic>
#include <cstddef>
#include <ctime>
#include <iosfwd>
#include <map>
#include <ostream>
#include <string>

namespace hx {

class LogContainer;
class LogEventType;
class commandLineInterface;

// When logging started (init); -1 before.
extern std::atomic<std::time_t> pLogStartTime;

namespace log_detail {
// Lines of a level above this are not even constructed by HX_LOG. It is the
// highest level any receiver of lines takes (the container, the test sink,
// or everything while a lazy start is pending); below every level when none.
extern std::atomic<int> gGateLevel;
}  // namespace log_detail

class FullLog {
public:
  // A line of `level`; writes the properties and the label when logging is
  // initialised and the level is not LogPlain.
  explicit FullLog(int level);
  // The same, followed by the statement head of `file` and `line` (not for
  // LogPlain); the line feed is written when the object ends.
  FullLog(int level, const char* file, int line);
  FullLog(const FullLog&) = delete;
  FullLog& operator=(const FullLog&) = delete;
  virtual ~FullLog();

  std::ostream& stream();
  // Writes "<file>(<line>): P-T: $<pid hex>-$0x<thread id hex> : ", the
  // file without leading "./" and "../".
  std::ostream& head(const char* file, int line);
  // Formats a line of its own with printf rules, without label or counting
  // and without a line feed; the object's own text is handed over later as a
  // separate line.
  FullLog& operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Hands the text collected so far to the log and empties the text.
  void flush();

  int level() const { return mLevel; }

  // True when a line of this level would reach any receiver of lines.
  static bool isLevelEnabled(int level)
  {
    return level <= log_detail::gGateLevel.load(std::memory_order_relaxed);
  }

  // Starts logging: a container with the destinations (ToDevice bits), the
  // level and, when the file destination is on and `logFile` is not empty,
  // that file (opened as LogContainer::SetFile does). False when logging
  // already runs (call LogExit first).
  static bool init(int devices, int level, const std::string& logFile, const std::string& user = {},
                   const std::string& domain = {}, const std::string& password = {});
  // Ends logging: the container's thread writes what is queued, then the
  // container goes. Nothing when logging does not run. Not from a log hook
  // that runs on the container's thread.
  static void LogExit();

  // Logging set up from a command line: the options "suppressAssert",
  // "enableLog" (destinations, level, log file, user, domain, password) and
  // "sessionLogPath". Registering twice is harmless.
  static void setupCommandLine(commandLineInterface& cl);
  // Starts logging from a parsed command line: destinations 1 and level 1
  // unless "enableLog" says otherwise; with the file destination, the log
  // folder is prepared, the file opened and the session's start line
  // written. The two texts are not used. False when logging already runs.
  static bool init(commandLineInterface& cl, char* unused1, const char* unused2);
  // The log folder: the folder of the log file "enableLog" names (file
  // destination only), else "sessionLogPath", else the default folder.
  static std::string getLogDirectory(commandLineInterface& cl);
  // The log file name (without folder); empty when "enableLog" is absent.
  static std::string getLogFile(commandLineInterface& cl);
  // The file-name part of `path`, or the default name; "/", "\\" and ":"
  // become "_".
  static std::string getLogFile(const std::string& path);
  // `folder`, or the default log folder when it is empty.
  static std::string mergeDefaultDirectory(const std::string& folder);
  // Creates the folder when missing and opens it to every user (sticky).
  static void prepareLogDirectory(const std::string& folder);
  // The logging options of `cl` for a child's command line (without file
  // name, user, domain and password).
  static std::string getStartArgument(commandLineInterface& cl);
  // Installs the set-up into the log: the lazy start from the process-wide
  // command line (and the stored "enableLog" setting), the scrubbed command
  // line as first line of each log file, and the session's stop line. Call
  // once the foundation runs.
  static void installSetup();
  // `text` scrubbed as log lines are, with the password of "enableLog"
  // replaced as well.
  static std::string scrubCommandLine(const std::string& text);
  static bool isInitialized() { return gInitialized.load(std::memory_order_acquire); }
  // The running container, or null; valid until LogExit.
  static LogContainer* container();

  // The counters of levels 0, 1, 2 and 4, and of 8 and 32 together; 0 while
  // logging is not initialised.
  static int NumberExceptions();
  static int NumberErrors();
  static int NumberWarnings();
  static int NumberProfiles();
  static int NumberInfos();
  // The container's destination flags; false while logging is not initialised.
  static bool IsToDebug();
  static bool IsToFile();
  static bool IsToConsole();
  static bool IsToZipMemory();
  // The log file's name; empty while logging is not initialised.
  static std::string getLogFileName();

  // The process-wide log event, created on the first call.
  static LogEventType& GetLogEvent();
  // Keeps nothing: false.
  static bool WriteMemoryLog(const std::string& text);

  // The calling thread's indentation (hx::tab writes it).
  static float getTab();
  // Adds `step` to the top value; on an empty stack pushes it.
  static void incTab(float step);
  static void pushTab(float value);
  // Removes the top value; nothing on an empty stack.
  static void popTab();

  static std::atomic<bool> gInitialized;
  static std::atomic<bool> gSuppressAssert;
  // The level of assertion messages.
  static std::atomic<int> gAssertLogType;
  // The destinations "enableLog" gave; 0 without it.
  static std::atomic<int> gDevices;
  // Set by init; read them only after logging started (init writes them
  // before it marks logging initialised).
  static std::string gLogDirectory;
  static std::string gLogFile;
  // Depth of line constructions inside the lazy start.
  static std::atomic<int> g_nested;
  // Guards g_properties, the indentation and the creation of the log event.
  static threading::Lockable g_lock;
  // When not empty, every labelled line begins with "name"="value",...:
  static std::map<std::string, std::string> g_properties;

private:
  int mLevel;
  int mSavedErrno;
  bool mStatement = false;
  // A string stream of the calling thread's pool (its construction would
  // cost more than the rest of a line); given back when the line ends.
  std::stringstream& mText;
  std::size_t mLongestText = 0;
};

// Writes the log properties as the start of a labelled line does.
std::ostream& properties(std::ostream& os);

namespace log_detail {

// What the logging set-up (options, log folder, session log) hangs into the
// log; every member may be null.
struct SetupHooks {
  // Tried at the construction of every line while logging is not
  // initialised (by one thread at a time, not while a try is running); it
  // is expected to call FullLog::init. Install it once the foundation runs.
  bool (*lazyStart)() = nullptr;
  // The first line of every log file opened (without line feed).
  std::string (*firstFileLine)() = nullptr;
  // Called on the container's thread when it ends with the file destination on.
  void (*fileLogEnded)() = nullptr;
};
void setSetupHooks(const SetupHooks& hooks);
// True while a lazy start is installed.
bool hasLazyStart();

// A receiver of every emitted line up to its own level, called at once on
// the writing thread whether or not logging is initialised (tests read lines
// this way). Null removes it.
using LineSink = void (*)(int level, const std::string& text);
void setLineSink(LineSink sink);
// The line sink's level (LogError at start).
void setLevel(int level);
int level();

}  // namespace log_detail

}  // namespace hx

#define HX_LOG(lvl) \
  if (!::hx::FullLog::isLevelEnabled(lvl)) { \
  } else \
    ::hx::FullLog((lvl), __FILE__, __LINE__).stream()
