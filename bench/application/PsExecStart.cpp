// The start of a remote process: from starting the program's remote-process
// start mode (the client program in that mode) with
// a short command to the command's record in the all-users store, against
// starting the same command with QProcess alone, in the same run. The mode
// runs on the offscreen platform with a folder of the benchmark's own as
// HOME, TMPDIR, NORVALE_ROOT and XDG folders; each run is ended by SIGTERM
// once measured (its exit removes the record and ends the command).
#include "remote_process/PsInfo.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include "ChildRunFolder.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string& benchFolder()
{
  return bench_support::childRunFolder("psexec-bench");
}

QCoreApplication& application()
{
  static int argc = 1;
  static char name[] = "bench_PsExecStart";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The command both starts run: long enough to be there when the record is.
const char* const cCommand[] = {"/bin/sleep", "5"};

bool runModeOnce(int round, double& toRecordUs, std::string& error)
{
  const std::string uid = "bench-" + std::to_string(round);
  const std::string exe = CLIENT_EXE;
  const char* argv[] = {exe.c_str(), "--StartMode", "AsPsExec", "--finish", "IfCmdFinishes", "--uid", uid.c_str(),
                        cCommand[0], cCommand[1], nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto begin = Clock::now();
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  bool seen = false;
  int status = 0;
  bool gone = false;
  while (!seen && !gone && Clock::now() - begin < std::chrono::seconds(30)) {
    // Read afresh: the mode writes from another process.
    seen = service::PsInfo::createFrom(SettingsPersister::readAllUserSettings("tirem"), uid).mPid == pid;
    gone = !seen && ::waitpid(pid, &status, WNOHANG) == pid;
    if (!seen && !gone) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  toRecordUs = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
  if (!gone) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  if (!seen) error = gone ? "the mode ended before its record, status " + std::to_string(status) : "no record in 30 s";
  return seen;
}

void BM_AsPsExecToRecord(benchmark::State& state)
{
  if (::chdir(benchFolder().c_str()) != 0) {
    state.SkipWithError("no folder");
    return;
  }
  application();
  double total = 0;
  int round = 0;
  for (auto _ : state) {
    double us = 0;
    std::string error;
    if (!runModeOnce(++round, us, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    total += us;
  }
  state.counters["to_record_us"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AsPsExecToRecord)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_QProcessAloneToStarted(benchmark::State& state)
{
  application();
  double total = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    QProcess process;
    process.start(QString::fromUtf8(cCommand[0]), {QString::fromUtf8(cCommand[1])});
    if (!process.waitForStarted(30000)) {
      state.SkipWithError("the command did not start");
      return;
    }
    total += std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    process.kill();
    process.waitForFinished(30000);
  }
  state.counters["to_started_us"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_QProcessAloneToStarted)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
