#pragma once
// The key/value store's field maps from a fuzzer's bytes: a sequence of
// maps, separated by lines holding only "--"; each map is lines of
// "name=value" (the first "=" splits; a line without one is a name with an
// empty value). Any bytes give maps.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

inline std::vector<std::map<std::string, std::string>> fieldMapsOf(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::map<std::string, std::string>> maps(1);
  // Each line is looked at in place and copied once, into its map.
  const char* const text = reinterpret_cast<const char*>(data);
  const auto take = [&](std::string_view line) {
    if (line == "--") {
      maps.emplace_back();
    } else if (!line.empty()) {
      const std::size_t split = line.find('=');
      if (split == std::string_view::npos)
        maps.back()[std::string(line)];
      else
        maps.back()[std::string(line.substr(0, split))] = std::string(line.substr(split + 1));
    }
  };
  std::size_t begin = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != '\n') continue;
    take(std::string_view(text + begin, i - begin));
    begin = i + 1;
  }
  take(std::string_view(text + begin, size - begin));
  return maps;
}

}  // namespace fuzzing
