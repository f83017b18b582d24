#include "threading/ThreadInfo.h"

#include "threading/Thread.h"
#include "threading/ThreadObj.h"

#include <cstdint>
#include <ostream>

namespace hx::threading {

ThreadInfo::ThreadInfo() : mNativeId(pthread_self()), mInternalId(-1), mThread(nullptr)
{
  std::lock_guard<std::mutex> lock(Thread::gThreadMapLock);
  auto found = Thread::gThreads.find(mNativeId);
  if (found == Thread::gThreads.end()) return;
  mThread = found->second;
  mInternalId = mThread->getInternalId();
}

ThreadInfo::ThreadInfo(pthread_t id, long internalId, Thread* thread)
    : mNativeId(id), mInternalId(internalId), mThread(thread)
{
}

bool ThreadInfo::isAlive() const { return Thread::isThreadAlive(mInternalId); }

ThreadObj* ThreadInfo::GetThreadObj() const
{
  return mThread != nullptr && mThread->hasQueue() ? static_cast<ThreadObj*>(mThread) : nullptr;
}

std::ostream& operator<<(std::ostream& os, const ThreadInfo& info)
{
  const auto flags = os.flags();
  os << "ThreadInfo { sysid:" << reinterpret_cast<const void*>(info.getNativeId()) << std::dec
     << " id=" << info.getInternalId() << " instance=0x" << std::hex
     << reinterpret_cast<std::uintptr_t>(info.getThread()) << "}";
  os.flags(flags);
  return os;
}

}  // namespace hx::threading
