#include "rpc/RpcScript.h"

#include <ctime>

namespace nsvc::rpc {

void RpcScript::add(std::string member, Fault fault)
{
  std::lock_guard lock(mutex_);
  faults_.emplace_back(std::move(member), std::move(fault));
}

std::optional<Fault> RpcScript::take(const std::string& member)
{
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->first != member)
      continue;
    Fault fault = it->second;
    if (it->second.remaining && --*it->second.remaining == 0)
      faults_.erase(it);
    return fault;
  }
  return std::nullopt;
}

void RpcScript::clear()
{
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::chrono::system_clock::time_point ServerClock::now() const
{
  std::lock_guard lock(mutex_);
  if (frozenAt_)
    return *frozenAt_;
  return std::chrono::system_clock::now() + offset_;
}

void ServerClock::setOffset(std::chrono::milliseconds offset)
{
  std::lock_guard lock(mutex_);
  if (frozenAt_)
    *frozenAt_ += offset - offset_;
  offset_ = offset;
}

void ServerClock::step(std::chrono::milliseconds by)
{
  std::lock_guard lock(mutex_);
  offset_ += by;
  if (frozenAt_)
    *frozenAt_ += by;
}

void ServerClock::freeze(bool frozen)
{
  std::lock_guard lock(mutex_);
  if (frozen && !frozenAt_)
    frozenAt_ = std::chrono::system_clock::now() + offset_;
  else if (!frozen && frozenAt_) {
    // Time goes on from where it stood.
    offset_ = std::chrono::duration_cast<std::chrono::milliseconds>(*frozenAt_ - std::chrono::system_clock::now());
    frozenAt_.reset();
  }
}

std::pair<std::string, unsigned> formatServerTime(std::chrono::system_clock::time_point time)
{
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  std::int64_t seconds = ms / 1000;
  std::int64_t fraction = ms % 1000;
  if (fraction < 0) {
    fraction += 1000;
    --seconds;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&whole, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return {text, static_cast<unsigned>(fraction)};
}

}  // namespace nsvc::rpc
