#pragma once
// What the S3 storage stand-in holds and remembers: the objects of its one
// bucket with their canned ACL, the faults a test orders for the next
// requests, and a record of every request (method, path, query, header
// fields, body size, status) for tests to read.
//
// Thread-safe: the network thread serves from it, the control reads and
// scripts it from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nsvc::s3 {

struct S3Object {
  std::string bytes;
  std::string contentType;
  std::string acl = "private";  // the canned ACL
};

struct S3Fault {
  enum Kind { Denied, Error, Slow };  // 403 AccessDenied, 500 InternalError, the normal answer late
  Kind kind = Error;
  std::chrono::milliseconds delay{0};  // before the answer, for any kind
  std::size_t remaining = 1;           // requests it applies to
};

struct S3Record {
  std::string method;
  std::string path;   // as sent
  std::string query;  // as sent, without "?"
  std::vector<std::pair<std::string, std::string>> headers;  // as they came
  std::size_t bodySize = 0;
  unsigned status = 0;
};

class S3Storage {
public:
  static constexpr std::size_t kMaxRecords = 10'000;  // the oldest go first
  static constexpr std::chrono::milliseconds kMaxDelay{30'000};

  void put(const std::string& key, S3Object object);
  // False when there is no such object.
  bool setAcl(const std::string& key, const std::string& acl);
  void remove(const std::string& key);
  std::optional<S3Object> get(const std::string& key) const;
  std::map<std::string, S3Object> objects() const;

  // Applies to the next requests after those ordered before; the delay is
  // clamped to kMaxDelay.
  void order(S3Fault fault);
  std::optional<S3Fault> takeFault();
  void clearFaults();

  void record(S3Record record);
  std::vector<S3Record> records() const;
  void clearRecords();

private:
  mutable std::mutex mutex_;
  std::map<std::string, S3Object> objects_;
  std::deque<S3Fault> faults_;
  std::deque<S3Record> records_;
};

}  // namespace nsvc::s3
