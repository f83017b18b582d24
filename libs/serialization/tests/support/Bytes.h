#pragma once
// Byte strings and buffers for comparisons in tests.
#include "mem/MemoryAtomList.h"

#include <initializer_list>
#include <string>

namespace sl::testing {

// The bytes of a chained buffer as a string.
inline std::string bytesOf(const hx::mem::MemoryAtomList& list)
{
  std::string s;
  list.peek(s);
  return s;
}

// A chained buffer holding these bytes.
inline hx::mem::MemoryAtomList listOf(const std::string& bytes)
{
  return hx::mem::MemoryAtomList(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// The string of these byte values, as a peer would send them.
inline std::string bytes(std::initializer_list<int> values)
{
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

}  // namespace sl::testing
