#pragma once
// hx::EmptyLog: the log of code that logs nowhere. Its event has the log
// event's type but is never emitted, so receivers may connect to it freely.

namespace hx {

class LogEventType;

class EmptyLog {
public:
  EmptyLog() = delete;
  // Created on the first call; separate from FullLog::GetLogEvent().
  static LogEventType& GetLogEvent();
};

}  // namespace hx
