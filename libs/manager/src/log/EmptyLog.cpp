#include "log/EmptyLog.h"

#include "log/LogEventType.h"

namespace hx {

LogEventType& EmptyLog::GetLogEvent()
{
  static auto* event = new LogEventType;
  return *event;
}

}  // namespace hx
