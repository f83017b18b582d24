// Command lines of child processes come from other processes and settings:
// splitting must take any bytes, and a text of plain words must split the
// same way as at single blanks.
#include "threading/unix/SpawnOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = hx::threading::posix::splitCommandLine(input);

  std::size_t total = 0;
  for (const auto& word : words) total += word.size();
  if (total > input.size()) std::abort();

  if (input.find_first_of("\"'") == std::string::npos) {
    std::vector<std::string> plain;
    std::string current;
    for (const char c : input) {
      if (c != ' ') {
        current += c;
      } else if (!current.empty()) {
        plain.push_back(current);
        current.clear();
      }
    }
    if (!current.empty()) plain.push_back(current);
    if (plain != words) std::abort();
  }
  return 0;
}
