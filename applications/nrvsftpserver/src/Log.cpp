#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace nsftp {
namespace {
bool gToStandardError = false;
constexpr const char* kName = "nrvsftpserver";
}  // namespace

void Log::toStandardError(bool yes)
{
  gToStandardError = yes;
  if (!yes) openlog(kName, LOG_PID, LOG_AUTH);
}

void Log::write(const char* format, ...)
{
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (gToStandardError) {
    // One write per line, so that lines of several connections never mix.
    char line[1100];
    const int n = std::snprintf(line, sizeof line, "%s[%d]: %s\n", kName, static_cast<int>(getpid()), text);
    if (n > 0) (void)!::write(STDERR_FILENO, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
  } else {
    syslog(LOG_INFO, "%s", text);
  }
}

}  // namespace nsftp
