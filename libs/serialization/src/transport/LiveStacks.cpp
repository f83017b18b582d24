#include "transport/LiveStacks.h"

#include "transport/TransportLayer.h"

namespace sl {

void LiveStacks::add(TransportLayer* top)
{
  std::lock_guard<std::mutex> hold(mLock);
  mTops.insert(top);
}

void LiveStacks::remove(TransportLayer* top)
{
  std::lock_guard<std::mutex> hold(mLock);
  mTops.erase(top);
}

std::vector<SmartPtr<TransportLayer>> LiveStacks::takeAll()
{
  std::vector<SmartPtr<TransportLayer>> stacks;
  std::lock_guard<std::mutex> hold(mLock);
  for (TransportLayer* top : mTops) {
    // A top whose last reference has gone is being destroyed; it waits for
    // this lock to leave the set, so its counts are still readable here.
    if (!top->__rc_pure_inc_unless_zero()) continue;
    stacks.emplace_back(top);
    top->__rc_pure_dec();
  }
  return stacks;
}

}  // namespace sl
