#include "private/LeaveSessionEvent.h"

#include "delegate/FunctorBox.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <algorithm>

namespace hx {

LeaveSessionEvent::LeaveSessionEvent() = default;

LeaveSessionEvent::~LeaveSessionEvent() { disconnect_all(); }

LeaveSessionEvent::Handle LeaveSessionEvent::connect(const boost::function<void()>& fn,
                                                     const SmartPtr<threading::ThreadInfo>& thread)
{
  if (fn.empty()) return 0;
  std::lock_guard<std::mutex> lock(mLock);
  const Handle handle = mNextHandle++;
  mReceivers.push_back({handle, fn, thread, std::make_shared<std::atomic<bool>>(true)});
  return handle;
}

void LeaveSessionEvent::disconnect(Handle handle)
{
  std::lock_guard<std::mutex> lock(mLock);
  auto found = std::find_if(mReceivers.begin(), mReceivers.end(),
                            [handle](const Receiver& r) { return r.handle == handle; });
  if (found == mReceivers.end()) return;
  found->alive->store(false);
  mReceivers.erase(found);
}

void LeaveSessionEvent::disconnect_all()
{
  std::lock_guard<std::mutex> lock(mLock);
  for (const auto& receiver : mReceivers) receiver.alive->store(false);
  mReceivers.clear();
}

std::size_t LeaveSessionEvent::GetNumberConnectedSlots() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mReceivers.size();
}

void LeaveSessionEvent::operator()() const
{
  std::vector<Receiver> receivers;
  {
    std::lock_guard<std::mutex> lock(mLock);
    receivers = mReceivers;
  }
  for (const auto& receiver : receivers) {
    if (!receiver.alive->load()) continue;
    // A thread the foundation did not start has no queue: call it here.
    const bool queued = receiver.thread && receiver.thread->getInternalId() != -1 &&
                        !pthread_equal(receiver.thread->getNativeId(), pthread_self());
    if (!queued) {
      receiver.fn();
      continue;
    }
    auto deliver = [fn = receiver.fn, alive = receiver.alive] {
      if (alive->load()) fn();
    };
    threading::post2thread(receiver.thread, SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap(deliver)));
  }
}

}  // namespace hx
