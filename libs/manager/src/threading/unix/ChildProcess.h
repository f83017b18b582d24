#pragma once
// hx::threading::posix::ChildProcess: one process id together with what the
// process layer learned about it: whether it is a child this object started,
// and the raw exit status once the child has been collected.
//
// Children are started with posix_spawn: no shell, the argument vector as the
// options give it, every signal disposition back at its default and no signal
// blocked. A start that fails (no such program, no right to execute it, a
// working folder that does not exist) starts nothing and gives -1; its error
// number stands in the exit status as if a child had ended with it at once,
// so the caller can tell why.
//
// Only the object that started a child collects its end (waitpid); an object
// made for an id it did not start only looks at the process table. An own
// child that was never collected is handed to a background reaper when the
// object goes, so that no ended child stays behind as a zombie.
//
// Not locked; one thread at a time.
#include <string>
#include <sys/types.h>
#include <vector>

namespace hx::threading::posix {

class SpawnOptions;

// Starts `program` (searched in PATH when it has no "/") with the arguments;
// the child's id, or minus the error number when nothing was started. The
// child's environment is the parent's (when inherited) with the "NAME=value"
// entries of `extraEnvironment` added, each replacing the parent's entry of
// its name; an entry without "=" or with an empty name gives -EINVAL.
pid_t spawnChild(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, int stdIn, int stdOut, int stdErr, bool inheritEnvironment,
                 const std::vector<std::string>& extraEnvironment = {});

// The environment block described above, or an empty list (no terminator)
// for a malformed entry.
std::vector<std::string> childEnvironment(char** parent, const std::vector<std::string>& extraEnvironment);

// waitpid, tried again when a signal interrupts it.
pid_t waitForChild(pid_t pid, int* status, int options);

// Collects `pid` in the background, on the process-wide thread pool, once it
// ends. With a grace period (milliseconds, 0 or more), a child that has not
// ended when it passes is killed with SIGKILL, then collected; the id is
// still this process's child until then, so the signal cannot reach another
// process. Nothing happens for an id of 0 or below.
void reapInBackground(pid_t pid, long killAfterMs = -1);

class ChildProcess {
public:
  ChildProcess();
  virtual ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program of the options and holds the new child's id; -1 and
  // the error in the exit status when it could not be started. Forgets (but
  // does not stop) an earlier child.
  pid_t spawn(const SpawnOptions& options);

  // The held process id, -1 when there is none.
  pid_t getpid() const { return mChildId; }
  // Holds a process this object did not start; it will not be collected.
  void setChildId(pid_t pid);

  // The raw status of the collected child (its exit code in bits 8 to 15).
  int exitStatus() const { return mExitStatus; }
  // True once the own child has been collected.
  bool collected() const { return mCollected; }

  // Collects the own child: its id once it has ended (the status is stored),
  // 0 while it still runs (only when `block` is false), -1 when there is no
  // own child to collect (none started, already collected, or collected by
  // someone else).
  pid_t wait(bool block);
  // Hands an own child that was not collected yet to the background reaper
  // (reapInBackground, with its grace period), which collects that one id
  // once it ends; from then on the child counts as collected here and wait
  // gives -1.
  void collectInBackground(long killAfterMs = -1);

  // True while the held process runs. An own child that has ended is
  // collected here; any other process is looked up in the process table.
  bool running() const;

private:
  pid_t collect(bool block) const;

  pid_t mChildId = -1;
  // What collecting the child learned; a look at whether it runs may collect it.
  mutable int mExitStatus = 0;
  bool mOwnChild = false;
  mutable bool mCollected = false;
};

}  // namespace hx::threading::posix
