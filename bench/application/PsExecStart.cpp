// The start of a remote process: from starting the program's remote-process
// start mode (the entry point over the client's registry, psexec_probe) with
// a short command to the command's record in the all-users store, against
// starting the same command with QProcess alone, in the same run. The mode
// runs on the offscreen platform with a folder of the benchmark's own as
// HOME, TMPDIR, NORVALE_ROOT and XDG folders; each run is ended by SIGTERM
// once measured (its exit removes the record and ends the command).
#include "remote_process/PsInfo.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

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

struct OwnFolder {
  std::string path;
  ~OwnFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& benchFolder()
{
  static const OwnFolder folder{[] {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("psexec-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    for (const char* name : {"HOME", "TMPDIR", "NORVALE_ROOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      setenv(name, path.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return path.string();
  }()};
  return folder.path;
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

bool runModeOnce(int round, double& toRecordUs)
{
  const std::string uid = "bench-" + std::to_string(round);
  const std::string exe = PSEXEC_PROBE_EXE;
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
  while (!seen && Clock::now() - begin < std::chrono::seconds(30)) {
    // A store opened anew reads what the mode has written since.
    seen = service::PsInfo::createFrom(SettingsPersister::createAllUserSettings("tirem"), uid).mPid == pid;
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  toRecordUs = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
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
    if (!runModeOnce(++round, us)) {
      state.SkipWithError("the mode wrote no record");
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
