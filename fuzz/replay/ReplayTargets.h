#pragma once
// The fuzz targets of one replay program: each target's source is compiled
// into it with its libFuzzer entry points renamed (fuzz/CMakeLists.txt), and
// the generated table lists them by the target's name without "fuzz_".
#include <cstddef>
#include <cstdint>

namespace norvale::fuzzreplay {

struct Target {
  const char* name;
  int (*entry)(const std::uint8_t* data, std::size_t size);
  // The target's LLVMFuzzerInitialize, or null when it has none.
  int (*init)(int* argc, char*** argv);
};

extern const Target kTargets[];
extern const std::size_t kTargetCount;

}  // namespace norvale::fuzzreplay
