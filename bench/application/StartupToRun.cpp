// The start of the program: from the process start to the run step of a
// start template that quits at once, and to the process end, through the
// client's entry point and the start-up controller (the start-up probe over
// recording templates), against the same program that only makes a
// QApplication and quits, in the same run. Each child runs on the offscreen
// platform in a folder of its own.
#include "ChildRunFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string& benchFolder()
{
  return bench_support::childRunFolder("startup-bench");
}

// Starts the probe, reads its standard output until a line holds `marker`
// (the first time) and until it ends (the second).
struct Times {
  double toMarkerUs = 0;
  double toEndUs = 0;
};

bool runOnce(bool qtOnly, const char* marker, Times& times)
{
  if (qtOnly)
    setenv("STARTUP_PROBE_QT_ONLY", "1", 1);
  else
    unsetenv("STARTUP_PROBE_QT_ONLY");
  setenv("STARTUP_PROBE_SCRIPT", "run=100542", 1);
  int out[2];
  if (::pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(STARTUP_PROBE_EXE), const_cast<char*>("--bench"), nullptr};
  const auto begin = Clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, STARTUP_PROBE_EXE, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return false;
  }
  std::string text;
  bool seen = false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (!seen && text.find(marker) != std::string::npos) {
      seen = true;
      times.toMarkerUs = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  times.toEndUs = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
  return seen && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void measure(benchmark::State& state, bool qtOnly, const char* marker)
{
  const std::string folder = benchFolder();
  if (::chdir(folder.c_str()) != 0) {
    state.SkipWithError("no folder");
    return;
  }
  double toMarker = 0;
  double toEnd = 0;
  for (auto _ : state) {
    Times times;
    if (!runOnce(qtOnly, marker, times)) {
      state.SkipWithError("the probe did not run as expected");
      return;
    }
    toMarker += times.toMarkerUs;
    toEnd += times.toEndUs;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["to_run_us"] = toMarker / runs;
  state.counters["to_end_us"] = toEnd / runs;
}

void BM_StartupChainToRunAndEnd(benchmark::State& state)
{
  measure(state, false, "AsClient run 0\n");
}
BENCHMARK(BM_StartupChainToRunAndEnd)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_QApplicationOnly(benchmark::State& state)
{
  measure(state, true, "qt only\n");
}
BENCHMARK(BM_QApplicationOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
