#pragma once
// The kernel's process table as /proc shows it: which processes exist, their
// short command name, state and parent, their owner, and whether a process
// still runs. Every call reads the table afresh; processes come and go
// between two calls. Safe from any thread.
#include <string>
#include <sys/types.h>
#include <vector>

namespace hx::threading::posix {

struct ProcStat {
  long pid = -1;
  // The short command name (at most 15 characters on Linux).
  std::string comm;
  // 'R', 'S', 'D', 'Z' (ended, not yet reaped), 'X' (dead), ...
  char state = '?';
  long ppid = -1;
};

// Reads the start of a /proc/<pid>/stat line: "pid (comm) state ppid ...".
// The command name may hold blanks and parentheses of its own, so it runs to
// the last ")". False for a line that does not have this form.
bool parseProcStat(const std::string& line, ProcStat& out);

// The entry of one process; false when the process does not exist.
bool readProcStat(long pid, ProcStat& out);

// The start (up to 4 KiB) of the entry /proc/<pid>/<name>, e.g. "cmdline";
// false when the process does not exist or the entry is empty. A process that
// ends while it is read gives what was read so far, never an exception.
bool readProcEntry(long pid, const char* name, std::string& out);

// The ids of all processes, in no particular order; empty when /proc cannot
// be read.
std::vector<long> listProcessIds();

// The user owning the process; false when the process does not exist.
bool processOwner(long pid, uid_t& owner);

// True while the process exists and has not ended: ids of 0 and below never
// run, a process that ended but was not reaped yet (a zombie) counts as
// ended, one of another user counts as running.
bool isProcessAlive(long pid);

}  // namespace hx::threading::posix
