#pragma once
// Runs test code in a forked child, so that what it does to the
// process (limits, signals, a crash) leaves the test runner untouched.
#include "FileTesting.h"

#include <functional>
#include <string>

namespace norvale::testing {

struct ChildOutcome {
  int status = 0;      // as waitpid reports it
  std::string output;  // what the child wrote to standard output
  std::string errors;  // what the child wrote to standard error
};

// Forks; the child runs `body` with standard output and error going to files
// of the test folder and ends with _exit(0) when `body` returns (or with the
// exit code `body` chose by calling _exit itself). The parent waits for it.
ChildOutcome runInChild(const std::function<void()>& body);

}  // namespace norvale::testing
