#pragma once
// The bytes of a chained buffer as a string, for comparisons in tests.
#include "mem/MemoryAtomList.h"

#include <string>

namespace sl::testing {

inline std::string bytesOf(const hx::mem::MemoryAtomList& list)
{
  std::string s;
  list.peek(s);
  return s;
}

}  // namespace sl::testing
