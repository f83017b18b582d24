#pragma once
// Methods of the "server" endpoint served outside the rpc listener (the
// key/value store, the log-in): the listener hands them the requests of
// the members they serve, tells them when a connection ends, and writes
// what they answer. One answer may carry texts for other connections than
// the caller's, such as the new value for every subscriber of an entry.
//
// Called on the listener's network thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsvc::rpc {

// A text for one client connection, by its number, answering the call
// with the id text `id`.
struct Outgoing {
  std::uint64_t connection = 0;
  std::string id;
  std::string text;
};

struct Served {
  std::vector<std::string> replies;  // to the caller, with the request's id
  std::vector<Outgoing> pushes;      // to any connection, under earlier ids
};

class RpcServices {
public:
  virtual ~RpcServices() = default;

  // Whether `member` ("kvs::get") is one of its methods.
  virtual bool serves(std::string_view member) const = 0;
  // Serves one request of connection `connection`; `params` is the params
  // array as received (any content), `id` the request's id text. Bad params
  // give an error reply, never an exception.
  virtual Served serve(std::uint64_t connection, std::string_view member, std::string_view params,
                       const std::string& id) = 0;
  // The connection ended (closed, lost or cut): what that changes for others.
  virtual std::vector<Outgoing> ended(std::uint64_t connection) = 0;
  // Time went on (the listener's periodic tick, or the server clock was
  // moved): what that changes, such as expired entries.
  virtual std::vector<Outgoing> tick() = 0;
  // The params of a request for `member` (to any endpoint) as the call log
  // may keep them; empty: as received. Passwords are blanked this way.
  virtual std::optional<std::string> loggedParams(std::string_view member, std::string_view params) const = 0;
};

}  // namespace nsvc::rpc
