#pragma once
// The candidate computer names a machine tries after its root, computed
// apart from the factory: zlib's CRC-32 of the MAC address text seeds the
// generator, and the digit counts follow the table 1, 1, 2, 2, 3, 3, 4, 4,
// then always 5.
#include "RandomPattern.h"
#include "razad_rand.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace application::testing {

inline std::vector<std::string> candidatesAfter(const std::string& root, const std::string& mac, int count)
{
  hx::razad_rand generator(::crc32(0L, reinterpret_cast<const Bytef*>(mac.data()), static_cast<uInt>(mac.size())));
  std::vector<std::string> names;
  for (int attempt = 1; attempt <= count; ++attempt) {
    const std::size_t digits = attempt < 9 ? static_cast<std::size_t>((attempt + 1) / 2) : 5;
    names.push_back(root + "#" + std::createUniqueNumber(std::string(digits, '~'), generator));
  }
  return names;
}

}  // namespace application::testing
