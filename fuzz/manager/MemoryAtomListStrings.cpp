// Length-prefixed strings read from a buffer of peer bytes: a length that
// the buffer does not hold must leave buffer and string untouched and never
// allocate for it.
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0 || size > 1 << 20) return 0;
  using hx::mem::MemoryAtomList;
  const unsigned cut = data[0] + 1u;
  MemoryAtomList list;
  for (std::size_t at = 1; at < size; at += cut) {
    MemoryAtomList::TakeFreshMemoryAtomAllocator();
    const std::size_t n = size - at < cut ? size - at : cut;
    list.push_back(data + at, static_cast<unsigned>(n));
  }
  std::string s = "before";
  while (true) {
    const std::uint32_t before = list.size();
    const std::string previous = s;
    if ((list >> s) != hx::NoError) {
      if (list.size() != before || s != previous) std::abort();
      break;
    }
    if (s.size() + 4 > before || list.size() != before - 4 - s.size()) std::abort();
    // Now and then the zero-trimming reader with a length from the data.
    if (!s.empty() && (s[0] & 1)) {
      std::string t;
      const unsigned n = static_cast<unsigned char>(s[0]);
      const std::uint32_t had = list.size();
      const unsigned taken = list.read(t, n);
      if (taken > n || taken > had || t.size() > taken || list.size() != had - taken) std::abort();
    }
  }
  if (!list.check_integrity_now()) std::abort();
  return 0;
}
