#include "transport/OpeningStacks.h"

#include "transport/TransportLayer.h"

#include <boost/asio/steady_timer.hpp>

#include <algorithm>

namespace sl {

struct OpeningStacks::Timer {
  explicit Timer(boost::asio::io_context& ioService) : timer(ioService) {}
  boost::asio::steady_timer timer;
};

OpeningStacks::OpeningStacks(boost::asio::io_context& ioService, std::size_t limit, unsigned timeOutMs)
  : mLimit(limit), mTimeOut(timeOutMs), mTimer(std::make_unique<Timer>(ioService))
{
}

OpeningStacks::~OpeningStacks() = default;

void OpeningStacks::add(const SmartPtr<TransportLayer>& top)
{
  while (mLimit > 0 && mEntries.size() >= mLimit) closeFront(hx::sl_ToManyConcurrentConnections);
  mEntries.push_back(Entry{top, Clock::now() + mTimeOut});
  if (!mArmed) arm();
}

void OpeningStacks::remove(const TransportLayer* top)
{
  const auto held = std::find_if(mEntries.begin(), mEntries.end(),
                                 [top](const Entry& entry) { return entry.top.get() == top; });
  if (held != mEntries.end()) mEntries.erase(held);
}

bool OpeningStacks::closeOldest()
{
  if (mEntries.empty()) return false;
  closeFront(hx::sl_ToManyConcurrentConnections);
  return true;
}

void OpeningStacks::clear() { mEntries.clear(); }

void OpeningStacks::closeFront(hx::ErrorID reason)
{
  // Out of the list before the close, which may report back through remove.
  const SmartPtr<TransportLayer> top = mEntries.front().top;
  mEntries.pop_front();
  top->close(reason);
}

void OpeningStacks::arm()
{
  mArmed = false;
  if (mEntries.empty() || mTimeOut.count() == 0) return;
  mArmed = true;
  // The front's deadline is the earliest; entries that leave before it
  // only make the wake-up find nothing overdue.
  mTimer->timer.expires_at(mEntries.front().deadline);
  mTimer->timer.async_wait([self = weak_from_this()](const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted) return;
    if (const std::shared_ptr<OpeningStacks> stacks = self.lock()) stacks->onTimer();
  });
}

void OpeningStacks::onTimer()
{
  const Clock::time_point now = Clock::now();
  while (!mEntries.empty() && mEntries.front().deadline <= now) closeFront(hx::sl_TimeOut);
  arm();
}

}  // namespace sl
