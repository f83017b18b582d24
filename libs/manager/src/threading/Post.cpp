#include "threading/Post.h"

#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "threading/ThreadPool.h"

namespace hx::threading {

bool post(const SmartPtr<delegate::Foo_w_ArgsBase>& call) { return ThreadObj::post2thread(call).second; }

bool post2thread(const SmartPtr<ThreadInfo>& thread, const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  if (!call) return false;
  call->setThreadContext(thread);
  return post(call);
}

bool postTo(const ThreadInfo& thread, SmartPtr<delegate::Foo_w_ArgsBase>&& call)
{
  return ThreadObj::postTo(thread, std::move(call)).second;
}

std::pair<std::uint64_t, bool> post2current(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  ThreadObj* self = ThreadObj::currentThreadObj();
  if (self == nullptr) return {0, false};
  return self->post(call);
}

void post2pool(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  post2pool(ThreadPool::GetDynamicSingletonPtr(ThreadPool::cMaxWorkers), call);
}

void post2pool(ThreadPoolBase* pool, const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  if (pool != nullptr) pool->post(call);
}

SmartPtr<ThreadInfo> currentThreadInfo()
{
  ThreadObj* self = ThreadObj::currentThreadObj();
  return self == nullptr ? SmartPtr<ThreadInfo>() : self->getHandle();
}

}  // namespace hx::threading
