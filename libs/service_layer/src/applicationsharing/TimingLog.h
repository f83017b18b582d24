#pragma once
// service::TimingLog: the stations one screen update passes (name, comment,
// time of arrival), sent along with the update's profile event, extended by
// each receiver and moved to the receiver's clock with translate. The first
// entry is the update's start, the last its stop.
//
// Message form: an entry is the complex value "TimingLogEntry" of three
// strings (name, comment, the time as UTC ISO text with milliseconds, e.g.
// "2014-03-05T07:04:09:123Z"); the log is the complex value "TimingLog"
// holding the entries as one array. A time text that does not parse keeps
// what the ISO reader gives for it, and the entry stays.
//
// A value: used by one thread at a time, no lock. All time arithmetic is in
// 64 bits; millisecond differences may be negative before they are added.
#include "presentation/ISerializable.h"
#include "time/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

class TimingLogEntry : public sl::ISerializable {
public:
  TimingLogEntry() = default;
  // Stamped with the current time.
  TimingLogEntry(const std::string& name, const std::string& comment);
  TimingLogEntry(const TimingLogEntry&) = default;
  TimingLogEntry& operator=(const TimingLogEntry&) = default;
  ~TimingLogEntry() override;

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  std::string mName;
  std::string mComment;
  hx::time::DateTime mTime;
};

class TimingLog : public sl::ISerializable {
public:
  using Entries = std::vector<TimingLogEntry>;

  TimingLog() = default;
  TimingLog(const TimingLog&) = default;
  TimingLog& operator=(const TimingLog&) = default;
  ~TimingLog() override;

  // Appends an entry stamped now.
  void add(const std::string& name, const std::string& comment);
  // Last minus first entry in milliseconds; 0 when empty.
  std::int64_t durationMs() const;
  // The first or last entry's time; the zero time when empty.
  hx::time::DateTime startTime() const;
  hx::time::DateTime stopTime() const;
  // A copy of the entries with every time moved by offsetMs (truncating
  // division into seconds and milliseconds).
  Entries translate(int offsetMs) const;
  // False when empty; else whether more than limitMs have passed since the
  // first entry.
  bool olderThan(int limitMs) const;

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  Entries mEntries;
};

}  // namespace service
