// Log lines written to the file destination at LogInfo, from the statement
// until the container's thread has written them (each round ends with
// LogExit, which drains the queue), and the cost of a LogVerbose statement
// the level filters out; both against fprintf of a like line to a file.
#include "log/FullLog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLinesPerRound = 20000;

// A private folder for the files of this run, removed at the end.
class Folder {
public:
  Folder()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/logbench.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
  }
  ~Folder() { rmdir(mPath.c_str()); }
  std::string file(const std::string& name) const { return mPath + "/" + name; }
  bool ok() const { return !mPath.empty(); }

private:
  std::string mPath;
};

void BM_LogInfoLinesToFile(benchmark::State& state)
{
  Folder folder;
  if (!folder.ok()) return state.SkipWithError("no temporary folder");
  const std::string path = folder.file("log.txt");
  for (auto _ : state) {
    hx::FullLog::init(hx::LogToFile, hx::LogInfo, path);
    for (int i = 0; i < kLinesPerRound; ++i) HX_LOG(hx::LogInfo) << "benchmark line " << i << " of the round";
    hx::FullLog::LogExit();
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRound);
}

void BM_FprintfLinesToFile(benchmark::State& state)
{
  Folder folder;
  if (!folder.ok()) return state.SkipWithError("no temporary folder");
  const std::string path = folder.file("fprintf.txt");
  const void* thread = reinterpret_cast<const void*>(pthread_self());
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return state.SkipWithError("cannot write the file");
    for (int i = 0; i < kLinesPerRound; ++i)
      std::fprintf(file, "LogInfo:%d: %s(%d): P-T: $%x-$%p : benchmark line %d of the round\n", i, __FILE__, __LINE__,
                   static_cast<unsigned>(getpid()), thread, i);
    std::fclose(file);
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRound);
}

void BM_FilteredOutVerboseLine(benchmark::State& state)
{
  Folder folder;
  if (!folder.ok()) return state.SkipWithError("no temporary folder");
  const std::string path = folder.file("filtered.txt");
  hx::FullLog::init(hx::LogToFile, hx::LogInfo, path);
  int i = 0;
  for (auto _ : state) {
    HX_LOG(hx::LogVerbose) << "filtered line " << ++i;
    benchmark::ClobberMemory();
  }
  hx::FullLog::LogExit();
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations());
}

void BM_FprintfOneLine(benchmark::State& state)
{
  Folder folder;
  if (!folder.ok()) return state.SkipWithError("no temporary folder");
  const std::string path = folder.file("one.txt");
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return state.SkipWithError("cannot write the file");
  int i = 0;
  for (auto _ : state) {
    std::fprintf(file, "filtered line %d\n", ++i);
    benchmark::ClobberMemory();
  }
  std::fclose(file);
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LogInfoLinesToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FprintfLinesToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredOutVerboseLine);
BENCHMARK(BM_FprintfOneLine);

}  // namespace
