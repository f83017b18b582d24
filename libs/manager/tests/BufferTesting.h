#pragma once
// Small helpers of the chained-buffer tests.
#include "deflate/MemUnZip.h"
#include "mem/MemoryAtomList.h"

#include <random>
#include <string>
#include <vector>

namespace norvale::testing {

inline std::string bytesOf(const hx::mem::MemoryAtomList& list)
{
  std::string s;
  list.peek(s);
  return s;
}

// The bytes an archive member was unpacked to.
inline std::string bytesOf(const hx::deflate::MemUnZip& unzipped)
{
  return std::string(unzipped.bytes.begin(), unzipped.bytes.end());
}

// n bytes of noise, the same for the same seed.
inline std::string noise(std::size_t n, unsigned seed = 1)
{
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// A list of the pieces, each in a slice (and block) of its own.
inline hx::mem::MemoryAtomList sliced(const std::vector<std::string>& pieces)
{
  hx::mem::MemoryAtomList list;
  for (const auto& p : pieces) {
    hx::mem::MemoryAtomList::TakeFreshMemoryAtomAllocator();
    list.push_back(p.data(), static_cast<unsigned>(p.size()));
  }
  return list;
}

}  // namespace norvale::testing
