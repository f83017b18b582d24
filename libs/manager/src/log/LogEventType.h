#pragma once
// hx::LogEventType: the log event, a signal of (level, text) that the log
// container's thread emits for every line it writes while the hooks
// destination is on (FullLog::GetLogEvent). Receivers connect with the
// signal's own operations and name the thread they want to be called on:
// a receiver of another thread gets a queued call with copies of level and
// text, in line order; one that names no thread is called on the
// container's thread, where whatever it logs is dropped.
#include "delegate/Signal.h"

#include <string>

namespace hx {

class LogEventType : public delegate::signal2<int, const std::string&> {};

}  // namespace hx
