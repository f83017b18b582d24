#pragma once
// hx::FullLog: one log line of a level, collected with stream operators and
// handed to the process-wide log when the object ends.
//
// Write lines through HX_LOG(level) << ...; the macro writes the line head
// (source path, line, process and thread id) and skips all formatting when
// the level is filtered out. Safe from any thread.
#include <sstream>
#include <string>

namespace hx {

enum LOGGING_LEVEL : int {
  LogException = 0,
  LogError = 1,
  LogWarning = 2,
  LogProfile = 4,
  LogInfo = 8,
  LogPlain = 16,
  LogVerbose = 32,
};

class FullLog {
public:
  explicit FullLog(int level);
  FullLog(const FullLog&) = delete;
  FullLog& operator=(const FullLog&) = delete;
  virtual ~FullLog();

  std::ostream& stream() { return text_; }
  // Writes "<file>(<line>): P-T: $<pid hex>-$<thread id> : " and returns the stream.
  std::ostream& head(const char* file, int line);
  // printf-style shortcut.
  FullLog& operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Hands the text collected so far to the log and starts over.
  void flush();

  int level() const { return level_; }

  // True when a line of this level would be emitted at all.
  static bool isLevelEnabled(int level);

private:
  int level_;
  int savedErrno_;
  std::stringstream text_;
};

namespace log_detail {
// Where a finished line goes; the log container installs itself here.
using LineSink = void (*)(int level, const std::string& text);
void setLineSink(LineSink sink);
void setLevel(int level);
int level();
}  // namespace log_detail

}  // namespace hx

#define HX_LOG(lvl) \
  if (!::hx::FullLog::isLevelEnabled(lvl)) { \
  } else \
    ::hx::FullLog(lvl).head(__FILE__, __LINE__)
