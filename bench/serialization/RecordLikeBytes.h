#pragma once
// The 64 KiB binary value the JSON benchmarks carry, as a service-layer call
// would: record-like bytes (field names, numbers and some noise) that
// compress the way real payloads do.
#include <random>
#include <string>

namespace bench {

constexpr unsigned kBinaryValueBytes = 64u << 10;

inline const std::string& recordLikeBytes()
{
  static const std::string bytes = [] {
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < kBinaryValueBytes) {
      s += "\"field" + std::to_string(rng() % 50) + "\":" + std::to_string(rng() % 1000000) + ",";
      if (rng() % 3 == 0) s += static_cast<char>(rng());
    }
    s.resize(kBinaryValueBytes);
    return s;
  }();
  return bytes;
}

}  // namespace bench
