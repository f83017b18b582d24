#include "ChildProcess.h"

#include "TestFolders.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace norvale::testing {

ChildOutcome runInChild(const std::function<void()>& body)
{
  static unsigned counter = 0;
  const std::string base = testFolder() + "/child" + std::to_string(++counter);
  const std::string outPath = base + ".out";
  const std::string errPath = base + ".err";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
      ::_exit(121);
    body();
    std::fflush(nullptr);
    ::_exit(0);
  }
  ChildOutcome outcome;
  if (child < 0) {
    outcome.status = -1;
    return outcome;
  }
  while (::waitpid(child, &outcome.status, 0) < 0) {
  }
  outcome.output = readFile(outPath);
  outcome.errors = readFile(errPath);
  return outcome;
}

}  // namespace norvale::testing
