#pragma once
// Starts `make run`'s start script (NORVALE_RUN_SCRIPT over the build tree
// NORVALE_BUILD_DIR) as a terminal starts a command in the foreground: in a
// process group of its own, so that Ctrl-C, SIGINT to the group, reaches
// all of it; its standard output into a pipe. Shared by the script's test
// and the start-up benchmark.
//
// A terminal's shell also gives its foreground command the default action
// of the interrupt, quit, termination and hang-up signals and an empty
// signal mask, whatever its own were.
// The script is spawned the same way: a caller started in the background of
// a non-interactive shell (or under nohup) ignores SIGINT and SIGQUIT, and a
// bash that starts with a signal ignored can never trap it; Ctrl-C would
// then reach only the road's stand-ins that install handlers of their own
// (the local service, the window manager), and the script and the client
// would go on without them.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace norvale::run {

struct ScriptStart {
  pid_t pid = -1;   // the group's leader; -1 when it did not start
  int output = -1;  // the read end of its standard output
};

inline ScriptStart startScript(const std::vector<std::string>& options)
{
  ScriptStart started;
  int out[2];
  if (pipe(out) != 0) return started;
  std::vector<std::string> argv = {"/bin/bash", NORVALE_RUN_SCRIPT, "--build", NORVALE_BUILD_DIR};
  argv.insert(argv.end(), options.begin(), options.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &unblocked);
  if (posix_spawn(&started.pid, args[0], &actions, &attributes, args.data(), environ) != 0) started.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  if (started.pid > 0) {
    started.output = out[0];
  } else {
    close(out[0]);
  }
  return started;
}

}  // namespace norvale::run
