// Runs fuzz targets' entry points once on the empty input and once on every
// file of the folders given, as libFuzzer does when handed files, so that
// the test tree builds every target and replays its kept corpus and past
// findings under the test tree's sanitizers. A fault ends the run through
// the sanitizer or the target's own abort; the status is 0 when every input
// passed.
//
//   fuzz_replay_<folder> --all <corpus-folder>     every target, <corpus-folder>/<name>
//   fuzz_replay_<folder> <target> [<folder-or-file>...]
#include "ReplayTargets.h"
#include "TestFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using norvale::fuzzreplay::Target;

const Target* findTarget(const std::string& name)
{
  for (std::size_t i = 0; i < norvale::fuzzreplay::kTargetCount; ++i)
    if (name == norvale::fuzzreplay::kTargets[i].name) return &norvale::fuzzreplay::kTargets[i];
  return nullptr;
}

// The files of every argument, each folder's in name order, so that a
// finding shows at the same input on every run.
std::vector<fs::path> inputsOf(char** first, char** last)
{
  std::vector<fs::path> inputs;
  for (char** arg = first; arg != last; ++arg) {
    const fs::path given(*arg);
    if (fs::is_directory(given)) {
      std::vector<fs::path> found;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(given))
        if (entry.is_regular_file()) found.push_back(entry.path());
      std::sort(found.begin(), found.end());
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(given)) {
      inputs.push_back(given);
    }
  }
  return inputs;
}

void replay(const Target& target, const std::vector<std::uint8_t>& bytes)
{
  // A copy of exactly the input's size, as libFuzzer hands it: never null,
  // and ASan sees a read past its end, the empty input's too.
  const std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), input.get());
  target.entry(input.get(), bytes.size());
}

// Replays one target in this process: its set-up, then the empty input,
// then every input of the arguments.
int replayTarget(const Target& target, char* program, char** first, char** last)
{
  norvale::testing::enterTestFolder();
  if (target.init != nullptr) {
    char* args[] = {program, nullptr};
    int initArgc = 1;
    char** initArgv = args;
    target.init(&initArgc, &initArgv);
  }
  const std::vector<fs::path> inputs = inputsOf(first, last);
  const auto started = std::chrono::steady_clock::now();
  replay(target, {});
  for (const fs::path& path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    replay(target, bytes);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("%s: %zu inputs and the empty one passed in %lld ms\n", target.name, inputs.size(),
              static_cast<long long>(took.count()));
  norvale::testing::leaveTestFolder();
  return 0;
}

// Every target of the program, each in a child process of its own, so that
// one target's set-up, folders and leak check stay its own, without a start
// of the whole program per target; <root>/<name> holds a target's inputs.
int replayAll(char* program, const fs::path& root)
{
  int failed = 0;
  for (std::size_t i = 0; i < norvale::fuzzreplay::kTargetCount; ++i) {
    const Target& target = norvale::fuzzreplay::kTargets[i];
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child == 0) {
      std::string folder = (root / target.name).string();
      char* args[] = {folder.data()};
      std::exit(replayTarget(target, program, args, args + 1));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the fuzz target %s failed on its inputs (above)\n", target.name);
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

// A single allocation above libFuzzer's default limit (its -rss_limit_mb,
// 2048) is a finding here as there, and ends the replay before it can take
// the machine's memory.
extern "C" const char* __asan_default_options()
{
  return "max_allocation_size_mb=2048";
}

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--all") == 0) return replayAll(argv[0], argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s --all <corpus-folder> | <target> [<folder-or-file>...]\n", argv[0]);
    return 2;
  }
  const Target* target = findTarget(argv[1]);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target %s in this program\n", argv[1]);
    return 2;
  }
  return replayTarget(*target, argv[0], argv + 2, argv + argc);
}
