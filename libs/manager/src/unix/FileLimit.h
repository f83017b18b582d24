#pragma once
// Raising the limit of open files, done once when the application object is
// made: network connections, log files and helper pipes together outgrow the
// small default soft limit of some systems.
//
// Goes through hx::platform::systemCalls() (unix/SystemCalls.h).

namespace hx {

// Sets the process's soft limit of open files to its hard limit or 2000,
// whichever is smaller (a soft limit above 2000 is lowered); the hard limit
// stays. When the system refuses, prints "setrlimit failed!!" to standard
// output and changes nothing; when the limit cannot be read, changes nothing.
void FixFileLimit();

// The soft limit FixFileLimit aims at when the hard limit allows it.
inline constexpr unsigned long kOpenFileSoftLimit = 2000;

}  // namespace hx
