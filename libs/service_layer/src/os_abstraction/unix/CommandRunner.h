#pragma once
// service::platform::CommandRunner: runs the system commands through which
// the operating-system services act on the session and the machine
// (loginctl, systemctl): an argument vector, no shell, waited for. Tests
// install a runner of their own (setCommandRunner) that records the vectors
// and never runs them.
//
// Safe from any thread; install and restore only while nobody else runs a
// command.
#include <string>
#include <vector>

namespace service::platform {

class CommandRunner {
public:
  CommandRunner() = default;
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;
  virtual ~CommandRunner();

  // Starts arguments[0] (searched in PATH when it has no "/") with the
  // vector and waits for its end: its raw wait status, 0 when it exited
  // with 0; minus the error number when it could not be started; -1 for an
  // empty vector.
  virtual int run(const std::vector<std::string>& arguments);
};

// The installed runner (the real one unless a test installed another).
CommandRunner& commandRunner();
// Installs `runner` (nullptr: the real one) and returns the previous one,
// nullptr standing for the real one. The caller keeps ownership.
CommandRunner* setCommandRunner(CommandRunner* runner);

}  // namespace service::platform
