#include "log/LogEventType.h"

#include "delegate/FunctorBox.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <atomic>
#include <pthread.h>

namespace hx {

struct LogEventType::Slot {
  ConnectionId id;
  Receiver receiver;
  SmartPtr<threading::ThreadInfo> thread;
  // Cleared on disconnect; queued calls look at it before they call.
  std::atomic<bool> connected{true};
};

LogEventType::LogEventType() = default;

LogEventType::~LogEventType() { disconnect_all(); }

LogEventType::ConnectionId LogEventType::connect(Receiver receiver)
{
  return connect(std::move(receiver), threading::currentThreadInfo());
}

LogEventType::ConnectionId LogEventType::connect(Receiver receiver, const SmartPtr<threading::ThreadInfo>& thread)
{
  if (!receiver) return 0;
  auto slot = std::make_shared<Slot>();
  slot->receiver = std::move(receiver);
  slot->thread = thread;
  std::lock_guard<std::mutex> guard(mLock);
  slot->id = mNextId++;
  mSlots.push_back(slot);
  return slot->id;
}

bool LogEventType::disconnect(ConnectionId id)
{
  std::lock_guard<std::mutex> guard(mLock);
  for (auto it = mSlots.begin(); it != mSlots.end(); ++it) {
    if ((*it)->id != id) continue;
    (*it)->connected = false;
    mSlots.erase(it);
    return true;
  }
  return false;
}

void LogEventType::disconnect_all()
{
  std::lock_guard<std::mutex> guard(mLock);
  for (const auto& slot : mSlots) slot->connected = false;
  mSlots.clear();
}

std::size_t LogEventType::GetNumberSlots() const
{
  std::lock_guard<std::mutex> guard(mLock);
  return mSlots.size();
}

void LogEventType::emit(int level, const std::string& text) const
{
  std::vector<std::shared_ptr<Slot>> slots;
  {
    std::lock_guard<std::mutex> guard(mLock);
    slots = mSlots;
  }
  for (const auto& slot : slots) {
    if (!slot->connected) continue;
    const auto& thread = slot->thread;
    if (thread && !pthread_equal(thread->getNativeId(), pthread_self())) {
      // Through the registry, which knows whether the thread still takes
      // work; a receiver whose thread has ended misses the line.
      threading::post2thread(thread, SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap([slot, level, text] {
                               if (slot->connected) slot->receiver(level, text);
                             })));
      continue;
    }
    slot->receiver(level, text);
  }
}

}  // namespace hx
