#pragma once
// The key/value store's field maps from a fuzzer's bytes: a sequence of
// maps, separated by lines holding only "--"; each map is lines of
// "name=value" (the first "=" splits; a line without one is a name with an
// empty value). Any bytes give maps.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzzing {

inline std::vector<std::map<std::string, std::string>> fieldMapsOf(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::map<std::string, std::string>> maps(1);
  std::string line;
  const auto take = [&] {
    if (line == "--") {
      maps.emplace_back();
    } else if (!line.empty()) {
      const std::size_t split = line.find('=');
      if (split == std::string::npos)
        maps.back()[line];
      else
        maps.back()[line.substr(0, split)] = line.substr(split + 1);
    }
    line.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      take();
    else
      line.push_back(static_cast<char>(data[i]));
  }
  take();
  return maps;
}

}  // namespace fuzzing
