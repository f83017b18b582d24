#pragma once
// The operating system's random source, for secrets (passwords, lock codes,
// keys). Safe from any thread.
//
// Tests may put a source of their own in place; nothing else should.
#include <cstddef>

namespace hx::platform {

// Fills `size` bytes with random bytes. Never returns fewer: a kernel without
// a random source ends the process rather than hand out guessable secrets.
void systemRandomBytes(void* buffer, std::size_t size);

using RandomBytesSource = void (*)(void* buffer, std::size_t size);
// Replaces the source and returns the previous one; nullptr restores the
// kernel's source.
RandomBytesSource setRandomBytesSource(RandomBytesSource source);

}  // namespace hx::platform
