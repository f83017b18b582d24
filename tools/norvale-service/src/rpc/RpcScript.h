#pragma once
// What a test scripts into the rpc listener: answers and faults per member
// text ("auth::bindEndpoint", "loopback::echo", ...) for the next n calls or
// for all, and the server clock that "utils::getServerTime" reads.
// Thread-safe: the control sets them from any thread, the network thread
// reads them.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace nsvc::rpc {

struct Fault {
  enum Kind {
    Answer,      // the normal answer (only delayed)
    Error,       // an error reply with `code`
    Result,      // a success reply with `result`, any JSON text (an array or not)
    NoAnswer,    // nothing at all
    Close,       // the caller's connection closes on receipt
    NotJson,     // a reply that is no JSON
    WrongShape,  // a reply whose id is no array
    UnknownId,   // the normal answer under an id nobody asked with
    Twice,       // the normal answer, twice
  };
  Kind kind = Answer;
  std::uint32_t code = 0;
  std::string result;
  std::chrono::milliseconds delay{0};  // before the answer is written
  std::optional<std::size_t> remaining;  // calls still to take it; empty: every call
};

class RpcScript {
public:
  // Scripts `fault` for calls of `member`; a later one for the same member
  // goes after it.
  void add(std::string member, Fault fault);
  // The fault for a call of `member`, counted as used; empty for none.
  std::optional<Fault> take(const std::string& member);
  void clear();

private:
  std::mutex mutex_;
  std::deque<std::pair<std::string, Fault>> faults_;
};

// The service's clock: the wall clock moved by an offset, or frozen.
class ServerClock {
public:
  std::chrono::system_clock::time_point now() const;
  void setOffset(std::chrono::milliseconds offset);
  void step(std::chrono::milliseconds by);  // either way, also while frozen
  void freeze(bool frozen);

private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds offset_{0};
  std::optional<std::chrono::system_clock::time_point> frozenAt_;
};

// "YYYY-MM-DDThh:mm:ssZ" and the milliseconds 0 to 999 of a time point.
std::pair<std::string, unsigned> formatServerTime(std::chrono::system_clock::time_point time);

}  // namespace nsvc::rpc
