#pragma once
// Running a program to its end, as the service restarter runs the remote
// host's start script: by path, with an argument vector and no shell, the
// calling thread blocked (no events run) until the program has ended.
#include <string>
#include <vector>

namespace application::controller::unix_layer {

// Starts `path` with the arguments after the program's own name (which is
// `path`) and waits for it; its exit status, or -1 when it could not be
// started, did not end by itself (a signal) or could not be waited for.
int runToEnd(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace application::controller::unix_layer
