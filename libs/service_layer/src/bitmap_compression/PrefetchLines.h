#pragma once
// Asking for an object's cache lines before it is used: the codec's tiles
// lie wherever their pools put them, and a loop over them would otherwise
// wait on each tile's lines in turn. A hint: it never faults, also for an
// address past what is mapped.
#include <cstddef>
#include <cstdint>

namespace service::bmp_processing {

// Every line that holds a byte of the `size` bytes at `object`; fetched for
// writing when kForWriting is 1 (the object is about to be overwritten).
template <int kForWriting = 0>
inline void prefetchLines(const void* object, std::size_t size)
{
  constexpr std::uintptr_t kLine = 64;
  const auto at = reinterpret_cast<std::uintptr_t>(object);
  for (std::uintptr_t line = at & ~(kLine - 1); line < at + size; line += kLine)
    __builtin_prefetch(reinterpret_cast<const void*>(line), kForWriting);
}

}  // namespace service::bmp_processing
