#pragma once
// Shared part of the bitmap-file fuzz targets: the input goes to a file of
// this process, and single allocations above the largest pixel buffer a
// bitmap may have end the run (libFuzzer's -malloc_limit_mb, added by the
// LLVMFuzzerInitialize below unless the command line sets a limit). Each
// target includes this once.
#include "ScratchFolder.h"
#include "graphic/Bitmap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace bitmapfuzz {

// The file is written for every input (see ScratchFolder.h); removed when the
// process ends.
inline std::string inputPath(const char* ending)
{
  const std::string path = fuzzing::scratchFolder() + "/fuzz_bitmap_" + std::to_string(getpid()) + ending;
  static std::vector<std::string>* made = nullptr;
  if (made == nullptr) {
    made = new std::vector<std::string>();
    std::atexit([] {
      for (const std::string& file : *made) std::remove(file.c_str());
    });
  }
  made->push_back(path);
  return path;
}

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Adds the allocation limit unless the command line sets one.
inline void limitAllocations(int* argc, char*** argv)
{
  static std::vector<char*> args;
  static std::string limit =
      "-malloc_limit_mb=" + std::to_string((hx::Bitmap::kMaxPixels * 4 >> 20) + 1);
  for (int i = 0; i < *argc; ++i)
    if (std::string((*argv)[i]).rfind("-malloc_limit_mb=", 0) == 0) return;
  args.assign(*argv, *argv + *argc);
  args.push_back(limit.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

// A load either leaves the bitmap as it was (refused before its size was
// known) or gives it a size within the limit.
inline void checkLoaded(const hx::Bitmap& b)
{
  if (std::int64_t(b.width()) * b.height() > hx::Bitmap::kMaxPixels) std::abort();
  if (b.isEmpty() != (b.width() == 0)) std::abort();
}

}  // namespace bitmapfuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  bitmapfuzz::limitAllocations(argc, argv);
  return 0;
}
