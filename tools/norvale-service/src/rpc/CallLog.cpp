#include "rpc/CallLog.h"

namespace nsvc::rpc {

void CallLog::add(std::uint64_t connection, std::string name, std::string direction, std::string text)
{
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  {
    std::lock_guard lock(mutex_);
    entries_.push_back({connection, std::move(name), std::move(direction), now, std::move(text)});
    while (entries_.size() > maxEntries_)
      entries_.pop_front();
  }
  added_.notify_all();
}

std::vector<LogEntry> CallLog::entries() const
{
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

void CallLog::clear()
{
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::vector<LogEntry> CallLog::matching(const std::string& needle, const std::string& direction) const
{
  std::vector<LogEntry> found;
  for (const auto& entry : entries_)
    if ((direction.empty() || entry.direction == direction) && entry.text.find(needle) != std::string::npos)
      found.push_back(entry);
  return found;
}

std::vector<LogEntry> CallLog::waitFor(const std::string& needle, const std::string& direction, std::size_t count,
                                       std::chrono::milliseconds timeout) const
{
  std::unique_lock lock(mutex_);
  std::vector<LogEntry> found;
  added_.wait_for(lock, timeout, [&] {
    found = matching(needle, direction);
    return found.size() >= count;
  });
  return found;
}

}  // namespace nsvc::rpc
