#pragma once
// The command line that starts the built norvale-service with `arguments`,
// for ChildProcess.
#include <string>
#include <vector>

namespace nsvc::test {

inline std::vector<std::string> serviceCommand(const std::vector<std::string>& arguments)
{
  std::vector<std::string> words{NORVALE_SERVICE_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

}  // namespace nsvc::test
