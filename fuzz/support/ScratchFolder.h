#pragma once
// Where a fuzz target puts the files it writes for every input. Under
// libFuzzer that is memory where there is /dev/shm: on a disk the file
// system takes more time than the code under test. Its replay in the test
// tree keeps to the temporary folder of the test's environment.
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzzing {

// True when the files go to /dev/shm, which nobody clears for the target:
// it removes what it made there when the process ends.
inline bool scratchInMemory()
{
#if defined(NORVALE_LIBFUZZER)
  return ::access("/dev/shm", W_OK) == 0;
#else
  return false;
#endif
}

inline std::string scratchFolder()
{
  if (scratchInMemory()) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace fuzzing
