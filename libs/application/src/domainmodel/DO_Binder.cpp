#include "domainmodel/DO_Binder.h"

#include "delegate/ABind.h"
#include "log/FullLog.h"

namespace application::dm {
namespace {

// Where the error lines of repository requests come from, for those who
// search the logs for them.
const char* const kLogSource = "libs/application/src/domainmodel/DO_Binder";
constexpr int kLogLine = 221;

using LogSignal = hx::delegate::signal<void(hx::ErrorID, std::string, DO_Binder::ErrorCallback)>;

DO_Binder::ErrorCallback bindLogger(void (*logger)(hx::ErrorID, std::string, DO_Binder::ErrorCallback),
                                    const std::string& text, const DO_Binder::ErrorCallback& callback)
{
  return hx::delegate::ABind2<LogSignal, std::string, DO_Binder::ErrorCallback>(hx::delegate::bind(logger), text,
                                                                                 callback);
}

}  // namespace

DO_Binder::~DO_Binder() = default;

std::string DO_Binder::formatOutput(const Identity& identity, const std::string& method)
{
  return "Zugriff auf Object '" + identity + "' mit der Methode '" + method + "' im Repository schlug fehl: ";
}

DO_Binder::ErrorCallback DO_Binder::bindLogError(const Identity& identity, const std::string& method,
                                                 const ErrorCallback& callback)
{
  return bindLogger(&DO_Binder::logError, formatOutput(identity, method), callback);
}

void DO_Binder::logError(hx::ErrorID error, std::string text, ErrorCallback callback)
{
  if (hx::FullLog::isLevelEnabled(hx::LogError)) hx::FullLog(hx::LogError, kLogSource, kLogLine).stream() << text << error;
  if (!callback.empty()) callback(error);
}

DO_Binder::ErrorCallback DO_Binder::bindLogWarning(const Identity& identity, const std::string& method,
                                                   const ErrorCallback& callback)
{
  return bindLogger(&DO_Binder::logWarning, formatOutput(identity, method), callback);
}

void DO_Binder::logWarning(hx::ErrorID error, std::string, ErrorCallback callback)
{
  if (!callback.empty()) callback(error);
}

}  // namespace application::dm
