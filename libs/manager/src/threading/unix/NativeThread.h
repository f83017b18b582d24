#pragma once
// hx::threading::platform::NativeThread: the system thread under a
// hx::threading::Thread (POSIX threads). Starting, joining and the ids of the
// calling thread and process are all the thread objects need of the system.
#include <pthread.h>

namespace hx::threading::platform {

class NativeThread {
public:
  using Entry = void (*)(void* context);

  NativeThread() = default;
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;
  // A thread that was neither joined nor detached is detached.
  ~NativeThread();

  // Runs entry(context) on a new system thread; false when none could be made.
  bool start(Entry entry, void* context);
  // Waits for the thread to end; once only, later calls return at once.
  void join();
  bool started() const { return mStarted; }

  static pthread_t currentId() { return pthread_self(); }
  // A hint to the processor that the caller spins on a value.
  static void relax()
  {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  static long processId();

private:
  pthread_t mId{};
  bool mStarted = false;
  bool mJoined = false;
};

}  // namespace hx::threading::platform
