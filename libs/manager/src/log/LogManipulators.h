#pragma once
// Stream manipulators for log lines and the per-thread indentation of log
// text. Each manipulator takes and returns the stream; use them as
// HX_LOG(LogInfo) << hx::numberProzessors. Any thread; the indentation is
// the calling thread's own (FullLog::incTab, pushTab, popTab).
#include <iosfwd>
#include <string>

namespace hx {

// "    " once for every whole number from 0 upward below the calling
// thread's indentation: 1 gives four blanks, 1.5 and 2 eight, 0 nothing.
std::ostream& tab(std::ostream& os);
// `text` with the calling thread's indentation before every line.
std::string addCurrentTabs(const std::string& text);
// `text` with `prefix` at its start and after every run of line feeds and
// BEL characters that is followed by another character; "" stays "".
std::string addPrefix(const std::string& text, const std::string& prefix);

// A line feed, then one step deeper "os error: <errno>, no description
// available." (no line end).
std::ostream& lastError(std::ostream& os);
// The same for socket errors (also errno here).
std::ostream& lastSockError(std::ostream& os);
// "existing processors: <n>, active processors: <n>".
std::ostream& numberProzessors(std::ostream& os);
// One indented line per running process.
std::ostream& currentProcesses(std::ostream& os);
// Nothing.
std::ostream& currentHardware(std::ostream& os);
// An indented line saying module lists are not available here.
std::ostream& currentModules(std::ostream& os);
// The process start time as strftime's "%c" writes it in local time; the
// text is made once and stays the same for the life of the process.
std::ostream& sessionStartTime(std::ostream& os);
// "<a>.<b>.<c>.<d> (<version name>)".
std::ostream& moduleVersion(std::ostream& os);
// The log summary: duration of logging and lines per level, between lines
// of "="; a one-line notice while logging is not initialised.
std::ostream& summarizeLogging(std::ostream& os);

}  // namespace hx
