#include "threading/unix/NativeThread.h"

#include <atomic>
#include <unistd.h>

namespace hx::threading::platform {
namespace {

// The process id, asked of the system once: every log line's head shows it,
// and the system call cost more than the rest of the head. 0 until asked;
// a fork's child forgets its parent's before any of its code runs.
std::atomic<long> gProcessId{0};

void forgetProcessId() { gProcessId.store(0, std::memory_order_relaxed); }

struct Launch {
  NativeThread::Entry entry;
  void* context;
};

void* trampoline(void* arg)
{
  const Launch launch = *static_cast<Launch*>(arg);
  delete static_cast<Launch*>(arg);
  launch.entry(launch.context);
  return nullptr;
}

}  // namespace

NativeThread::~NativeThread()
{
  if (mStarted && !mJoined) pthread_detach(mId);
}

bool NativeThread::start(Entry entry, void* context)
{
  auto* launch = new Launch{entry, context};
  if (pthread_create(&mId, nullptr, &trampoline, launch) != 0) {
    delete launch;
    return false;
  }
  mStarted = true;
  return true;
}

void NativeThread::join()
{
  if (!mStarted || mJoined) return;
  pthread_join(mId, nullptr);
  mJoined = true;
}

long NativeThread::processId()
{
  long id = gProcessId.load(std::memory_order_relaxed);
  if (id != 0) return id;
  static const bool forgetsAtFork = pthread_atfork(nullptr, nullptr, &forgetProcessId) == 0;
  id = static_cast<long>(getpid());
  // Without the fork hook every call asks the system.
  if (forgetsAtFork) gProcessId.store(id, std::memory_order_relaxed);
  return id;
}

}  // namespace hx::threading::platform
