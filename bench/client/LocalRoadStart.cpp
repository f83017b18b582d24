// The client's start on the local road, as `make run` starts it: from the
// process start to its start screen mapped on the display and to the
// connection status online (the script's own time lines), against a
// program that opens one QLabel window, started by the same script on the
// same road. Each iteration is one whole run of the script (namespaces,
// Xvfb, stand-ins), ended by Ctrl-C; manual time is the time to the mapped
// window, the counter online_s the time to online. The reference for online
// is ssh alone connecting on the same road as the program's control master
// does, started by the script in the client's place (manual time: to its
// connection, when it goes to the background). Needs root (the script's
// namespaces).
#include "support/ScriptStart.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The script's time lines of one run until `last` came: event -> seconds
// since the epoch. Empty when the run failed or took longer than a minute.
std::map<std::string, double> timesOfOneRun(const std::string& program, const std::string& last)
{
  std::map<std::string, double> times;
  std::vector<std::string> options = {"--run-folder", std::string(NORVALE_BUILD_DIR) + "/bench-run", "--headless"};
  if (!program.empty()) options.insert(options.end(), {"--program", program});
  const norvale::run::ScriptStart started = norvale::run::startScript(options);
  if (started.pid <= 0) return times;
  const pid_t pid = started.pid;
  const int output = started.output;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string text;
  while (!times.count(last) && std::chrono::steady_clock::now() < end) {
    pollfd readable{output, POLLIN, 0};
    if (poll(&readable, 1, 200) <= 0) continue;
    char piece[4096];
    const ssize_t got = read(output, piece, sizeof piece);
    if (got <= 0) break;
    text.append(piece, static_cast<size_t>(got));
    for (size_t newline; (newline = text.find('\n')) != std::string::npos;) {
      const std::string line = text.substr(0, newline);
      text.erase(0, newline + 1);
      const std::string prefix = "norvale-run: time ";
      if (line.compare(0, prefix.size(), prefix) != 0) continue;
      const size_t blank = line.find(' ', prefix.size());
      if (blank == std::string::npos) continue;
      times[line.substr(prefix.size(), blank - prefix.size())] = std::stod(line.substr(blank + 1));
    }
  }
  // Ctrl-C, as a person ends it. A run that does not end on it within
  // half a minute (a client stuck in its shutdown) is killed with its whole
  // group and counts as failed, so that one such run cannot hold the
  // benchmark for ever.
  kill(-pid, SIGINT);
  int status = 0;
  const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < grace)
    usleep(50 * 1000);
  if (!ended) {
    std::fprintf(stderr, "the start script did not end on Ctrl-C within 30 s; killed\n");
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    times.clear();
  }
  close(output);
  if (!times.count(last)) times.clear();
  return times;
}

// `measured` is the event whose time from the start is the manual time.
void run(benchmark::State& state, const std::string& program, const std::string& measured)
{
  if (geteuid() != 0) {
    state.SkipWithError("the start script's namespaces need root");
    return;
  }
  double online = 0;
  for (auto _ : state) {
    const auto times = timesOfOneRun(program, program.empty() ? "online" : measured);
    if (times.empty() || !times.count("client-start") || !times.count(measured)) {
      state.SkipWithError("the run did not come so far");
      return;
    }
    state.SetIterationTime(times.at(measured) - times.at("client-start"));
    if (times.count("online")) online += times.at("online") - times.at("client-start");
  }
  if (program.empty()) state.counters["online_s"] = benchmark::Counter(online, benchmark::Counter::kAvgIterations);
}

void BM_ClientStartScreenAndOnline(benchmark::State& state) { run(state, "", "window-mapped"); }
void BM_QLabelWindow(benchmark::State& state) { run(state, NORVALE_LABEL_WINDOW, "window-mapped"); }
void BM_SshAloneConnected(benchmark::State& state) { run(state, NORVALE_SSH_ALONE, "program-ended"); }

BENCHMARK(BM_ClientStartScreenAndOnline)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QLabelWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SshAloneConnected)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
