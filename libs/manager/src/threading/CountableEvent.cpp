#include "threading/CountableEvent.h"

#include "threading/ThreadObj.h"

#include <ostream>

namespace hx::threading {

CountableEvent::CountableEvent(int resultCode) : mResultCode(resultCode) {}

CountableEvent::~CountableEvent() = default;

void CountableEvent::decrement_locked()
{
  if (mTicks.fetch_sub(1) == 1 && mWaiter != nullptr) mWaiter->signalTask();
}

void CountableEvent::DecrementTicks()
{
  std::lock_guard<std::mutex> lock(mLock);
  decrement_locked();
}

bool CountableEvent::tryDecrementTicks()
{
  std::lock_guard<std::mutex> lock(mLock);
  if (mTicks.load() <= 0) return false;
  decrement_locked();
  return true;
}

void CountableEvent::reset()
{
  std::lock_guard<std::mutex> lock(mLock);
  mTicks.store(0);
}

void CountableEvent::connect(ThreadObj* thread)
{
  std::lock_guard<std::mutex> lock(mLock);
  mWaiter = thread;
}

void CountableEvent::disconnect(ThreadObj*)
{
  std::lock_guard<std::mutex> lock(mLock);
  mWaiter = nullptr;
}

std::ostream& operator<<(std::ostream& os, const CountableEvent& event)
{
  return os << "CountableEvent { this=0x" << static_cast<const void*>(&event) << " cnt=" << event.getTicks()
            << "}";
}

}  // namespace hx::threading
