#pragma once
// Starts `make run`'s start script (NORVALE_RUN_SCRIPT over the build tree
// NORVALE_BUILD_DIR) as a terminal starts a command in the foreground: in a
// process group of its own, so that Ctrl-C, SIGINT to the group, reaches
// all of it; its standard output into a pipe. Shared by the script's test
// and the start-up benchmark.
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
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
