// Bytes through the recording's output file (buffered stream, 128 KiB
// units handed to the worker thread "RecorderRMI_WorkerThread", which
// writes them) against write(2) of the same bytes in the same units.
#include "lifetime/Serialization.h"
#include "recording/flash/SwfFileOutStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kFileBytes = 32u << 20;
constexpr unsigned kChunk = 60000;

std::string outputPath()
{
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_output.swf";
}

// Argument 1: the disk work runs on the worker thread; 0: without the
// serialization library, at once on the writing thread.
void BM_SwfFileOutStream(benchmark::State& state)
{
  const bool worker = state.range(0) != 0;
  if (worker) sl::InitializeSerialization();
  const std::vector<unsigned char> chunk(kChunk, 0x5A);
  for (auto _ : state) {
    flash::SwfFileOutStream file;
    file.Create(outputPath(), -1);
    for (unsigned done = 0; done < kFileBytes; done += kChunk) {
      file.AppendContent(chunk.data(), kChunk);
      file.Flush(false);
    }
    file.Close();
  }
  std::remove(outputPath().c_str());
  if (worker) sl::ReleaseSerialization();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
}

void BM_Write2(benchmark::State& state)
{
  const std::vector<unsigned char> unit(flash::SwfFileOutStream::cWriteUnit, 0x5A);
  for (auto _ : state) {
    const int fd = ::open(outputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (unsigned done = 0; done < kFileBytes; done += unit.size())
      benchmark::DoNotOptimize(::write(fd, unit.data(), unit.size()));
    ::close(fd);
  }
  std::remove(outputPath().c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
}

BENCHMARK(BM_SwfFileOutStream)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write2)->Unit(benchmark::kMillisecond);

}  // namespace
