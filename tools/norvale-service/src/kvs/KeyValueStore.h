#pragma once
// The server's key/value store: entries named by a key, each holding text
// fields, the lock code of the write that created it and, after an expiring
// write, a time to live on the server clock. It keeps the subscriptions of
// the client connections and their log-off rules, and says for every change
// what each subscriber is to receive; writing it is the caller's part.
//
// Rules:
// - A write merges its fields, removes the listed names and creates the
//   entry (under the write's lock code) when it is missing. A lock code that
//   differs byte for byte from the entry's refuses the write with
//   WrongLockCode and changes nothing ("combine" writes count as the empty
//   lock code). A write with a time to live sets it; every later write
//   starts the entry's time to live again; an expired entry goes as by
//   `remove`. A time to live of 0 removes the entry at once.
// - Reads need no lock code; a subscription with a lock code needs the
//   entry's. A missing key refuses reads and subscriptions with
//   DoesNotExists (before the lock code is looked at); removal and expiry
//   skip it.
// - A subscriber gets the whole field map after every write that touches
//   its entry, from any connection, under the id it subscribed with; the
//   removal or expiry of the entry ends it with KeyRemoved.
// - A log-off rule (fields to merge, names to remove) is registered per
//   connection and key; a later one for the same key replaces it. Its lock
//   code is checked when it is registered (the entry need not exist) and
//   again when it is applied, so that a rule made before its entry cannot
//   write an entry that another lock code took meanwhile. When the
//   connection ends, its subscriptions go and its rules are applied to the
//   entries that still exist, never making one again.
// - A creation fault makes the n-th write that would create a key of one
//   type (the key's text before the first "~") fail with a chosen code.
//
// Not thread-safe: one thread (the rpc listener's) calls it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nsvc {

class KeyValueStore {
public:
  using Fields = std::map<std::string, std::string>;  // by name, byte order
  using TimePoint = std::chrono::system_clock::time_point;
  using Clock = std::function<TimePoint()>;
  using Connection = std::uint64_t;

  // What one subscriber receives: the entry's fields, or the code that ends
  // its subscription (error not 0).
  struct Push {
    Connection connection = 0;
    std::string id;  // the subscribing call's id text
    Fields fields;
    std::uint32_t error = 0;
  };

  // The outcome of an operation: error 0 or the code of the refusal, the
  // fields a read gives, and what subscribers receive.
  struct Result {
    std::uint32_t error = 0;
    Fields fields;
    std::vector<Push> pushes;
  };

  struct Write {
    std::string key;
    std::string lockCode;
    Fields fields;
    std::vector<std::string> remove;           // field names
    std::optional<std::uint32_t> timeToLive;  // seconds
  };

  // An entry or a rule as a dump shows it.
  struct EntryView {
    std::string key;
    std::string lockCode;
    Fields fields;
    std::optional<TimePoint> expiresAt;
    std::size_t subscriptions = 0;
  };
  struct RuleView {
    Connection connection = 0;
    std::string key;
    std::string lockCode;
    Fields fields;
    std::vector<std::string> remove;
  };

  explicit KeyValueStore(Clock clock);

  Result write(const Write& write);
  Result registerLogoffRule(Connection connection, const Write& rule);
  Result get(const std::string& key);
  // The first reply is the result's fields; later pushes go under `id`.
  // Without a lock code any entry may be read.
  Result subscribe(Connection connection, const std::string& id, const std::string& key,
                   const std::optional<std::string>& lockCode);
  // Ends the connection's subscriptions of the key, with nothing sent to
  // them; succeeds also when there were none.
  Result unsubscribe(Connection connection, const std::string& key);
  Result remove(const std::vector<std::string>& keys);
  Result expire(const std::vector<std::string>& keys, std::uint32_t seconds);
  // The connection ended: drops its subscriptions, applies its log-off rules.
  std::vector<Push> connectionEnded(Connection connection);
  // Removes the entries whose time to live has passed.
  std::vector<Push> sweep();

  // Control: sets an entry to exactly these fields and lock code, without a
  // time to live (subscribers get the new map).
  std::vector<Push> seed(const std::string& key, const Fields& fields, const std::string& lockCode);
  // Control: the n-th (1: the next) creating write of keys of `type` fails
  // with `code`; replaces an earlier such fault of the type. n 0 clears it.
  void failCreation(const std::string& type, std::uint64_t nth, std::uint32_t code);
  std::vector<EntryView> entries() const;
  std::vector<RuleView> rules() const;

  // The type of a key: its text before the first "~" (all of it without one).
  static std::string typeOf(const std::string& key);

private:
  struct Subscriber {
    Connection connection = 0;
    std::string id;
  };
  struct Entry {
    Fields fields;
    std::string lockCode;
    std::optional<std::uint32_t> timeToLive;
    std::optional<TimePoint> expiresAt;
    std::vector<Subscriber> subscribers;
  };
  struct Rule {
    std::string lockCode;
    Fields fields;
    std::vector<std::string> remove;
  };
  using Entries = std::map<std::string, Entry>;

  // Merges a write into its entry and tells the subscribers.
  void apply(Entries::iterator entry, const Fields& fields, const std::vector<std::string>& remove,
             std::vector<Push>& pushes);
  void setTimeToLive(Entries::iterator entry, std::uint32_t seconds);
  void erase(Entries::iterator entry, std::vector<Push>& pushes);
  static void tell(const Entry& entry, std::vector<Push>& pushes);

  Clock clock_;
  Entries entries_;
  std::set<std::pair<TimePoint, std::string>> deadlines_;  // of the entries with a time to live
  std::map<Connection, std::map<std::string, Rule>> rules_;
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> creationFaults_;  // type -> (writes to go, code)
};

}  // namespace nsvc
