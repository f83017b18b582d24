#include "applicationsharing/TimingLog.h"

#include "Reflection.h"
#include "presentation/MessageScopes.h"

namespace service {

namespace {

std::int64_t differenceMs(const hx::time::DateTime& from, const hx::time::DateTime& to)
{
  return (to.seconds() - from.seconds()) * 1000 +
         (static_cast<std::int64_t>(to.milliseconds()) - static_cast<std::int64_t>(from.milliseconds()));
}

}  // namespace

TimingLogEntry::TimingLogEntry(const std::string& name, const std::string& comment)
    : mName(name), mComment(comment), mTime(hx::time::DateTime::Current())
{
}

TimingLogEntry::~TimingLogEntry() = default;

void TimingLogEntry::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "TimingLogEntry");
  message.WriteString(mName);
  message.WriteString(mComment);
  message.WriteString(mTime.ToISO8601_w_MS(true));
}

sl::ISerializable* TimingLogEntry::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  message.ReadString(mName);
  message.ReadString(mComment);
  std::string time;
  message.ReadString(time);
  bool ok = false;
  mTime = hx::time::DateTime::FromISO8601(time, ok, false);
  return this;
}

TimingLog::~TimingLog() = default;

void TimingLog::add(const std::string& name, const std::string& comment) { mEntries.emplace_back(name, comment); }

std::int64_t TimingLog::durationMs() const
{
  if (mEntries.empty()) return 0;
  return differenceMs(mEntries.front().mTime, mEntries.back().mTime);
}

hx::time::DateTime TimingLog::startTime() const
{
  return mEntries.empty() ? hx::time::DateTime(0, 0) : mEntries.front().mTime;
}

hx::time::DateTime TimingLog::stopTime() const
{
  return mEntries.empty() ? hx::time::DateTime(0, 0) : mEntries.back().mTime;
}

TimingLog::Entries TimingLog::translate(int offsetMs) const
{
  Entries moved = mEntries;
  for (TimingLogEntry& entry : moved) {
    const std::int64_t total =
        entry.mTime.seconds() * 1000 + static_cast<std::int64_t>(entry.mTime.milliseconds()) + offsetMs;
    const std::int64_t seconds = total / 1000;
    entry.mTime = hx::time::DateTime(seconds, static_cast<std::uint32_t>(total - seconds * 1000));
  }
  return moved;
}

bool TimingLog::olderThan(int limitMs) const
{
  if (mEntries.empty()) return false;
  return differenceMs(mEntries.front().mTime, hx::time::DateTime::Current()) > limitMs;
}

void TimingLog::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "TimingLog");
  // The list is written through its pointer record, as peers expect.
  Entries* entries = const_cast<Entries*>(&mEntries);
  sl::detail::writeWith(sl::RpcProperty<Entries*>::getStaticTypeInfo(), message, &entries);
}

sl::ISerializable* TimingLog::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  sl::detail::readWith(sl::RpcProperty<Entries>::getStaticTypeInfo(), &mEntries, message);
  return this;
}

}  // namespace service
