#pragma once
// The bytes of a chained buffer as a byte vector, read without consuming
// it, and a list of given bytes or of a text.
#include "mem/MemoryAtomList.h"

#include <string>
#include <vector>

namespace service::testing {

inline std::vector<unsigned char> bytesOf(const hx::mem::MemoryAtomList& list)
{
  std::vector<unsigned char> bytes(list.size());
  if (!bytes.empty()) list.copy(bytes.data());
  return bytes;
}

inline hx::mem::MemoryAtomList listOf(const std::vector<unsigned char>& bytes)
{
  return hx::mem::MemoryAtomList(bytes.data(), static_cast<unsigned>(bytes.size()));
}

inline hx::mem::MemoryAtomList bytes(const std::string& text)
{
  return hx::mem::MemoryAtomList(text.data(), static_cast<unsigned>(text.size()));
}

}  // namespace service::testing
