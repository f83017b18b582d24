// Peer bytes in a serial buffer read back through its stream operators in an
// order the input chooses: a read either takes exactly what it announces or
// takes nothing and leaves its destination as it was.
#include "presentation/SerialScatterGather.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > 1 << 20) return 0;
  // The first bytes choose the readers, the rest is the buffer's content.
  const std::size_t choices = data[0] % 16 + 1;
  if (size < 1 + choices) return 0;
  sl::SerialScatterGather buffer;
  buffer << std::pair<const void*, unsigned>(data + 1 + choices, static_cast<unsigned>(size - 1 - choices));
  for (std::size_t i = 0; i < choices; ++i) {
    const std::uint32_t before = buffer.mBinary.size();
    std::uint32_t taken = 0;
    switch (data[1 + i] % 4) {
    case 0: {
      std::string s = "keep";
      buffer >> s;
      if (buffer.mBinary.size() != before) taken = static_cast<std::uint32_t>(4 + s.size());
      else if (s != "keep") std::abort();
      break;
    }
    case 1: {
      hx::mem::MemoryAtomList list;
      buffer >> list;
      if (buffer.mBinary.size() != before) taken = 4 + list.size();
      else if (!list.empty()) std::abort();
      break;
    }
    case 2: {
      unsigned long n = 42;
      buffer >> n;
      if (buffer.mBinary.size() != before) taken = 8;
      else if (n != 42) std::abort();
      break;
    }
    default: {
      char block[64];
      std::memset(block, 'k', sizeof block);
      const unsigned want = data[1 + i] % 64;
      buffer >> std::pair<void*, unsigned>(block, want);
      if (buffer.mBinary.size() != before) taken = want;
      else if (want > 0 && block[0] != 'k') std::abort();
      break;
    }
    }
    if (buffer.mBinary.size() != before - taken) std::abort();
  }
  if (!buffer.mBinary.check_integrity_now()) std::abort();
  return 0;
}
