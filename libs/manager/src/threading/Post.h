#pragma once
// Moving work between threads. Every function takes a queued call and never
// runs it on the posting thread; a refused call is released without running
// and its completion event gets its count back. Nothing is logged for a
// refused post: callers that care test the result.
#include "delegate/Foo_w_ArgsBase.h"

#include <cstdint>
#include <utility>

namespace hx::threading {

class ThreadInfo;
class ThreadPoolBase;

// Queues the call on the thread named by its thread context, or on the
// calling thread when it names none. False for an empty call, or when that
// thread is not registered, has no queue or no longer takes work.
bool post(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Sets the call's thread context to `thread`, then as post.
bool post2thread(const SmartPtr<ThreadInfo>& thread, const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Queues the call on `thread` without storing the thread in it, as
// post2thread otherwise: for calls made by the million, whose context
// nobody reads after the post.
bool postTo(const ThreadInfo& thread, SmartPtr<delegate::Foo_w_ArgsBase>&& call);
// Queues the call on the calling thread's own queue: (position, accepted);
// (0, false) on a thread without a queue.
std::pair<std::uint64_t, bool> post2current(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Hands the call to the process-wide thread pool, made with 16 workers at
// most when it does not exist yet.
void post2pool(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// Hands the call to the given pool.
void post2pool(ThreadPoolBase* pool, const SmartPtr<delegate::Foo_w_ArgsBase>& call);
// The handle of the calling thread's thread object; empty on a thread
// without a queue.
SmartPtr<ThreadInfo> currentThreadInfo();

}  // namespace hx::threading
