#pragma once
// The levels of log lines and the destinations of the log.
//
// A line is emitted when its level is less than or equal to the configured
// level; the usual settings are LogError (the default) and LogVerbose
// (everything). The destinations form the bit mask of the "enableLog" option.

namespace hx {

enum LOGGING_LEVEL : int {
  LogException = 0,
  LogError = 1,
  LogWarning = 2,
  LogProfile = 4,
  LogInfo = 8,
  // Written without any label or line head.
  LogPlain = 16,
  LogVerbose = 32,
};

enum ToDevice : int {
  // Kept and reported; this platform has no debugger output channel.
  LogToDebugger = 1,
  // Queued lines are appended to the log file by the container's thread.
  LogToFile = 2,
  // Every line goes to standard output at once.
  LogToConsole = 4,
  // Queued and then discarded: nothing reads a memory log here.
  LogToZipMemory = 8,
  // Queued lines are handed to the log event's receivers.
  LogToHooks = 16,
};

}  // namespace hx
