#pragma once
// Every text the rpc listener reads and writes, in order, with what happened
// to texts it dropped, so that tests can see the traffic and wait for a text
// instead of sleeping. Thread-safe: the network thread appends, any thread
// reads, clears and waits.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nsvc::rpc {

struct LogEntry {
  std::uint64_t connection = 0;  // 0: the service itself
  std::string name;              // the connection's bound name then, "" before a bind
  std::string direction;         // "in", "out", or "note" (a drop, an end, a refusal)
  std::int64_t timeMs = 0;       // wall clock, milliseconds since 1970
  std::string text;
};

class CallLog {
public:
  // Holds the newest `maxEntries`; older entries are dropped.
  explicit CallLog(std::size_t maxEntries) : maxEntries_(maxEntries) {}

  void add(std::uint64_t connection, std::string name, std::string direction, std::string text);
  std::vector<LogEntry> entries() const;
  void clear();

  // Waits at most `timeout` until `count` entries whose text contains
  // `needle` (and whose direction is `direction`, unless empty) are in the
  // log; returns those that are there when it ends (fewer on a time-out).
  std::vector<LogEntry> waitFor(const std::string& needle, const std::string& direction, std::size_t count,
                                std::chrono::milliseconds timeout) const;

private:
  std::vector<LogEntry> matching(const std::string& needle, const std::string& direction) const;

  const std::size_t maxEntries_;
  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::deque<LogEntry> entries_;
};

}  // namespace nsvc::rpc
