#include "policies/SingleThreadPolicy.h"

#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"

namespace hx {

SingleThreadPolicy::SingleThreadPolicy() { bind(threading::ThreadObj::currentThreadObj()); }

SingleThreadPolicy::SingleThreadPolicy(threading::ThreadObj* thread) { bind(thread); }

SingleThreadPolicy::~SingleThreadPolicy() = default;

void SingleThreadPolicy::bind(threading::ThreadObj* thread)
{
  mThread = thread;
  mPolicy = std::make_unique<CallPolicy>(CallPolicy::BOUND_THREAD,
                                         thread != nullptr ? thread->getNativeId() : pthread_self());
}

void SingleThreadPolicy::attach(threading::ThreadObj* thread) { bind(thread); }

void SingleThreadPolicy::detach()
{
  mPolicy.reset();
  mThread = nullptr;
}

void SingleThreadPolicy::moveTo(threading::ThreadObj* thread) { bind(thread); }

SmartPtr<threading::ThreadInfo> SingleThreadPolicy::getThreadInfo() const
{
  return mThread != nullptr ? mThread->getHandle() : SmartPtr<threading::ThreadInfo>();
}

}  // namespace hx
