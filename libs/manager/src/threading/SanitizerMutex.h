#pragma once
// Tells ThreadSanitizer that a standard mutex ends with its owner. The
// standard mutexes end without a call it sees, so a mutex in an object on the
// stack lived on for it: a later object's mutex at the same address counted
// as the same one, and the lock orders of two unrelated objects joined into
// a cycle that never existed. Does nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#define HX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HX_THREAD_SANITIZER 1
#endif
#endif

#ifdef HX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace hx::threading {

inline void mutexEnds([[maybe_unused]] const void* mutex)
{
#ifdef HX_THREAD_SANITIZER
  __tsan_mutex_destroy(const_cast<void*>(mutex), 0);
#endif
}

}  // namespace hx::threading
