#pragma once
// The executable file of a running process, as the kernel names it
// ("/proc/<pid>/exe"). Every call reads it afresh. Safe from any thread.
#include <string>

namespace service::platform {

// The path of this process's executable; empty when it cannot be read.
std::string ownExecutable();
// The path of the executable of process `pid`; empty for an id of 0 or
// below, a process that does not exist, or one whose link this process may
// not read.
std::string executableOf(long pid);

}  // namespace service::platform
