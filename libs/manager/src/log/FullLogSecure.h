#pragma once
// hx::FullLogSecure: a log line that may carry secrets (a remote call, a
// configuration, a command line). Its whole text, head included, passes the
// log scrubbers (LogCleaner::cleanLogLine) before the line is handed over.
//
// Write it through HX_LOG_SECURE(level) << ...; as HX_LOG. Safe from any
// thread.
#include "log/FullLog.h"

#include <string>

namespace hx {

class FullLogSecure : public FullLog {
public:
  explicit FullLogSecure(int level);
  // A statement's line, as FullLog(level, file, line).
  FullLogSecure(int level, const char* file, int line);
  ~FullLogSecure() override;

  // The text as it goes to the log.
  static std::string postProcessLog(std::string text);
};

}  // namespace hx

#define HX_LOG_SECURE(lvl) \
  if (!::hx::FullLog::isLevelEnabled(lvl)) { \
  } else \
    ::hx::FullLogSecure((lvl), __FILE__, __LINE__).stream()
