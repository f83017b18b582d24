#pragma once
// hx::threading::unix_tools: the small tools of the supervised helpers:
// temporary files with given content, fresh file names, free loopback
// ports, tests for a listening port or a local socket file, and a poll of a
// condition on a given thread until it changes or a deadline passes.
//
// Files are created exclusively from the name pattern (an entry planted
// under the chosen name makes the creation fail instead of being used),
// readable and writable by their owner only, and are not inherited by child
// processes. Ports are looked for on 127.0.0.1 only; a port found free may be
// taken by someone else right after. Every function may be called from any
// thread.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <boost/function.hpp>

#include <string>

namespace hx::threading {

class ThreadInfo;

namespace unix_tools {

// How long waitUntilNotAsync waits between two probes.
inline constexpr int cProbeIntervalMs = 10;

// Creates a new file from `pattern`, a writable text ending in "XXXXXX"
// (the X characters are replaced in the caller's buffer), with mode 0600,
// and writes the `length` bytes of `data` to it. NoError once all bytes are
// written and the file is closed. When no file can be created:
// hx_CouldNotCreateFile, logged with "Could not generate file with pattern "
// and the pattern. When the bytes cannot all be written: the file is
// removed again, hx_CouldNotWriteFile, logged with "Could not write file "
// and the name.
ErrorID generateTemporaryWithGivenContent(char* pattern, const char* data, unsigned long length);

// Makes `pattern` (as above) a fresh, unused file name: creates the file,
// closes and deletes it. NoError; hx_CouldNotCreateFile, logged with "Could
// not generate temporary file with pattern " and the pattern, when no file
// can be created; when only the delete fails, "Could not delete temporary
// file" is logged and the result is still NoError.
ErrorID randomFilename(char* pattern);

// The first port from `first` up to `end` (exclusive) to which a TCP socket
// can be bound on 127.0.0.1, tried in increasing order with one socket that
// is closed again before returning; -1 when none can (also for an empty
// range). Ports outside 1 to 65535 are not tried.
int findNextIpv4ListeningPort(int first, int end);

// True when `path` names a local (unix-domain) socket itself; a symbolic
// link to one does not count.
bool socketExists(const std::string& path);

// True when a TCP connection to 127.0.0.1 at `port` succeeds; the
// connection is closed at once.
bool ipv4ListenerExists(int port);

// Polls `probe` on `thread` until it gives something other than `pending`
// or the deadline passes, and posts `result` with the outcome to `thread`:
// - called on another thread, it posts itself to `thread` and returns;
// - on `thread` it presets a status to hx_Quit and lets the probe write it
//   (a probe that writes nothing thus ends the wait with hx_Quit);
// - a status other than `pending` is posted to `result`;
// - while it equals `pending` and time_ms() is before `deadlineMs` (an
//   absolute time on that clock), the probe runs again cProbeIntervalMs
//   later through a time-out timer; at the deadline `result` gets
//   sl_TimeOut.
// The result is always posted, never called from inside this call. An empty
// `thread` stands for the calling thread; when that has no queue nothing is
// probed and an error line is logged. Nothing is reported when the thread no
// longer takes work. The layer timer must exist.
void waitUntilNotAsync(const SmartPtr<ThreadInfo>& thread, const boost::function<void(ErrorID*)>& probe,
                       ErrorID pending, unsigned long deadlineMs, const boost::function<void(ErrorID)>& result);

}  // namespace unix_tools
}  // namespace hx::threading
