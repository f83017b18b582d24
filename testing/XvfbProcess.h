#pragma once
// An Xvfb of a test process's own: started with a display number it picks
// itself (-displayfd), -noreset (so that monitors set with xrandr survive the
// last client leaving), no TCP listener, RandR, and the parent-death signal,
// so that it ends with the process that started it, crashed or not.
//
// Thread rule: a function; call it from one thread.
#include <string>
#include <sys/types.h>

namespace norvale::testing {

// Starts Xvfb with one screen of `geometry` ("1920x1080x24") and waits up to
// kXvfbStartLimitMs for its display number. Its pid, with the display name
// (":N") in `name`; -1 (and nothing left running) when it did not start.
pid_t startXvfb(const std::string& geometry, std::string& name);

constexpr int kXvfbStartLimitMs = 10000;

}  // namespace norvale::testing
