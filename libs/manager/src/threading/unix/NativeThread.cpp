#include "threading/unix/NativeThread.h"

#include <unistd.h>

namespace hx::threading::platform {
namespace {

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

long NativeThread::processId() { return static_cast<long>(getpid()); }

}  // namespace hx::threading::platform
