#pragma once
// Which processes of the machine are instances of this program that the
// current user runs: the service restarter ends those, and nothing else.
// Read from /proc while processes come and go; any thread, no lock.
#include <string>

namespace application::controller::unix_layer {

// The resolved path of the running executable (/proc/self/exe); empty when
// it cannot be read.
std::string ownExecutable();
// True when `pid` (above 0) runs the executable at `executable` (its
// /proc/<pid>/exe) with the current user's real user id.
bool isOwnInstance(long pid, const std::string& executable);

}  // namespace application::controller::unix_layer
