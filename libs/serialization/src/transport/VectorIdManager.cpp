#include "transport/VectorIdManager.h"

#include "time/Clock.h"

#include <mutex>

namespace sl {

namespace {
constexpr int cBlock = 50;
}

VectorIdManager gConnectorIdManager(10, 2000);

VectorIdManager::VectorIdManager(int count, unsigned int reuseDelayMs) : mNextId(count), mReuseDelay(reuseDelayMs)
{
  mFreeIds.reserve(count > 0 ? count : 0);
  for (int id = count - 1; id >= 0; --id) mFreeIds.push_back(id);
}

int VectorIdManager::AllocateId()
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  if (!mReleasedIds.empty() && mReleasedIds.front().first < hx::time::time_ms()) {
    const int id = mReleasedIds.front().second;
    mReleasedIds.pop_front();
    return id;
  }
  if (mFreeIds.empty()) {
    for (int offset = cBlock - 1; offset >= 0; --offset) mFreeIds.push_back(mNextId + offset);
    mNextId += cBlock;
  }
  const int id = mFreeIds.back();
  mFreeIds.pop_back();
  return id;
}

void VectorIdManager::ReleaseId(int id)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  mReleasedIds.emplace_back(hx::time::time_ms() + mReuseDelay, id);
}

}  // namespace sl
