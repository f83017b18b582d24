#include "os_abstraction/unix/CommandRunner.h"

#include "threading/unix/ChildProcess.h"
#include "threading/unix/SpawnOptions.h"
#include "unix/Replaceable.h"

namespace service::platform {

namespace {
hx::platform::Replaceable<CommandRunner> gRunner;
}

CommandRunner::~CommandRunner() = default;

int CommandRunner::run(const std::vector<std::string>& arguments)
{
  if (arguments.empty()) return -1;
  using hx::threading::posix::SpawnOptions;
  const pid_t child = hx::threading::posix::spawnChild(arguments[0], arguments, std::string(),
                                                       SpawnOptions::kInheritHandle, SpawnOptions::kInheritHandle,
                                                       SpawnOptions::kInheritHandle, true);
  if (child <= 0) return child < 0 ? child : -1;
  int status = 0;
  if (hx::threading::posix::waitForChild(child, &status, 0) != child) return -1;
  return status;
}

CommandRunner& commandRunner() { return gRunner.get(); }

CommandRunner* setCommandRunner(CommandRunner* runner) { return gRunner.replace(runner); }

}  // namespace service::platform
