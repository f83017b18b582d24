#include "threading/unix/ChildProcess.h"

#include "delegate/FunctorBox.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "threading/unix/ProcFs.h"
#include "threading/unix/SpawnOptions.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hx::threading::posix {
namespace {
constexpr long kReapPollIntervalMs = 100;

class SpawnSetup {
public:
  SpawnSetup()
  {
    posix_spawn_file_actions_init(&mActions);
    posix_spawnattr_init(&mAttributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&mAttributes, &none);
    posix_spawnattr_setsigdefault(&mAttributes, &all);
    posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup()
  {
    posix_spawn_file_actions_destroy(&mActions);
    posix_spawnattr_destroy(&mAttributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int handle(int fd, int target)
  {
    return fd == SpawnOptions::kInheritHandle ? 0 : posix_spawn_file_actions_adddup2(&mActions, fd, target);
  }
  int workingDirectory(const std::string& folder)
  {
    return folder.empty() ? 0 : posix_spawn_file_actions_addchdir_np(&mActions, folder.c_str());
  }

  posix_spawn_file_actions_t mActions;
  posix_spawnattr_t mAttributes;
};
}  // namespace

pid_t waitForChild(pid_t pid, int* status, int options)
{
  pid_t result;
  do {
    result = ::waitpid(pid, status, options);
  } while (result < 0 && errno == EINTR);
  return result;
}

std::vector<std::string> childEnvironment(char** parent, const std::vector<std::string>& extraEnvironment)
{
  std::vector<std::string> names;
  for (const auto& entry : extraEnvironment) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) return {};
    names.push_back(entry.substr(0, equals + 1));
  }
  std::vector<std::string> block;
  for (char** entry = parent; entry && *entry; ++entry) {
    const std::string text(*entry);
    bool replaced = false;
    for (const auto& name : names) replaced = replaced || text.compare(0, name.size(), name) == 0;
    if (!replaced) block.push_back(text);
  }
  // A name given twice: the last one holds, as with setenv.
  for (std::size_t i = 0; i < extraEnvironment.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < names.size(); ++j) later = later || names[j] == names[i];
    if (!later) block.push_back(extraEnvironment[i]);
  }
  return block;
}

pid_t spawnChild(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, int stdIn, int stdOut, int stdErr, bool inheritEnvironment,
                 const std::vector<std::string>& extraEnvironment)
{
  if (program.empty()) return -ENOENT;
  char* noEnvironment[] = {nullptr};
  std::vector<std::string> block;
  std::vector<char*> envp;
  char** environment = inheritEnvironment ? environ : noEnvironment;
  if (!extraEnvironment.empty()) {
    block = childEnvironment(environment, extraEnvironment);
    if (block.empty()) return -EINVAL;
    for (auto& entry : block) envp.push_back(entry.data());
    envp.push_back(nullptr);
    environment = envp.data();
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  int error = setup.handle(stdIn, STDIN_FILENO);
  if (!error) error = setup.handle(stdOut, STDOUT_FILENO);
  if (!error) error = setup.handle(stdErr, STDERR_FILENO);
  if (!error) error = setup.workingDirectory(workingDirectory);
  pid_t pid = -1;
  if (!error)
    error = posix_spawnp(&pid, program.c_str(), &setup.mActions, &setup.mAttributes, argv.data(), environment);
  if (error) return -error;
  return pid;
}

void reapInBackground(pid_t pid, long killAfterMs)
{
  if (pid <= 0) return;
  using Clock = std::chrono::steady_clock;
  const bool killLate = killAfterMs >= 0;
  const Clock::time_point killAt = Clock::now() + std::chrono::milliseconds(killLate ? killAfterMs : 0);
  // A pool worker that is asked to finish (the pool goes away) gives up; so
  // does a pool that goes away before a worker took the job.
  post2pool(SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap([pid, killLate, killAt]() {
    bool killed = false;
    for (;;) {
      int status = 0;
      if (waitForChild(pid, &status, WNOHANG) != 0) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now()).count();
      if (killLate && !killed && left <= 0) {
        ::kill(pid, SIGKILL);
        killed = true;
        continue;
      }
      const long pause = killLate && !killed && left < kReapPollIntervalMs ? left : kReapPollIntervalMs;
      if (Sleep(static_cast<unsigned>(pause)) == WAIT_FINISHING) return;
    }
  })));
}

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess()
{
  if (mOwnChild && !mCollected) reapInBackground(mChildId);
}

pid_t ChildProcess::spawn(const SpawnOptions& options)
{
  if (mOwnChild && !mCollected) reapInBackground(mChildId);
  mChildId = -1;
  mOwnChild = false;
  mCollected = false;
  mExitStatus = 0;

  pid_t result = -E2BIG;
  if (options.fitsLimits())
    result = spawnChild(options.processName(), options.argumentVector(), options.workingDirectory(),
                        options.stdIn(), options.stdOut(), options.stdErr(), options.inheritsEnvironment(),
                        options.environmentEntries());
  if (result < 0) {
    mExitStatus = ((-result) & 0xff) << 8;
    return -1;
  }
  mChildId = result;
  mOwnChild = true;
  return result;
}

void ChildProcess::setChildId(pid_t pid)
{
  if (mOwnChild && !mCollected) reapInBackground(mChildId);
  mChildId = pid;
  mOwnChild = false;
  mCollected = false;
}

pid_t ChildProcess::wait(bool block) { return collect(block); }

void ChildProcess::collectInBackground(long killAfterMs)
{
  if (!mOwnChild || mCollected || mChildId <= 0) return;
  mCollected = true;
  reapInBackground(mChildId, killAfterMs);
}

pid_t ChildProcess::collect(bool block) const
{
  if (!mOwnChild || mCollected || mChildId <= 0) return -1;
  int status = 0;
  const pid_t result = waitForChild(mChildId, &status, block ? 0 : WNOHANG);
  if (result == 0) return 0;
  mCollected = true;
  if (result < 0) return -1;
  mExitStatus = status;
  return result;
}

bool ChildProcess::running() const
{
  if (mChildId <= 0) return false;
  // An own child that can no longer be collected has been reaped elsewhere:
  // it is gone, and its id may already name another process.
  if (mOwnChild) return !mCollected && collect(false) == 0;
  return isProcessAlive(mChildId);
}

}  // namespace hx::threading::posix
