#pragma once
// hx::SessionLog: the shared file "sessions.txt" in the log folder, to which
// every process that logs to a file appends one line when its logging
// starts and one when it ends, so that the file lists the logging sessions
// of all processes of the product on the computer.
//
// The folder is shared by every user, so the file is opened for appending
// without following a symbolic link and without blocking (created rw-r--r--
// when missing), and used only when it is a regular file of the running
// user: a planted link, FIFO or another user's file gets no lines, which is
// logged once for that file. Each line goes to the file with a single
// write(): lines from processes writing at the same moment never interleave.
#include <iosfwd>

namespace hx {

class SessionLog {
public:
  SessionLog() = delete;

  // Appends "start session: " / "stop session: ", the description and a line
  // feed. Nothing when the file cannot be opened.
  static void reportStartSession();
  static void reportStopSession();
  // Opens "<log folder>/sessions.txt" for appending: up to 10 tries with a
  // random pause of less than 50 ms between them, none after a missing
  // folder or a refused entry. The blocking descriptor of an own regular
  // file (the caller closes it), or -1.
  static int prepareAndOpenSessionLog();
  // Start time, session, user and process, rights, build, log file.
  static std::ostream& createSessionDescription(std::ostream& os);
};

}  // namespace hx
