#pragma once
// The control commands of the key/value store and the log-in, one JSON
// object per line like the others (ControlCommand.h), answered the same way:
//
//   kvs.seed          key, fields ([[name, value], ...], default []),
//                     lockCode (default ""): sets the entry to exactly that,
//                     without a time to live; its subscribers get the map
//   kvs.dump          entries [{key, lockCode, fields, subscriptions,
//                     expiresAtMs (server clock, when it has a time to
//                     live)}] and rules [{connection, key, lockCode, fields,
//                     remove}]
//   kvs.failCreation  type (the key's text before the first "~"), nth (1:
//                     the next creating write of that type; 0 clears), code
//                     (number or name): that write fails with the code and
//                     changes nothing
//   auth.fixture      file: the log-in fixture (AuthFixture.h) replaced;
//                     a refused file leaves the old one
//
// Thread-safe like Control: any thread but the network thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nsvc::kvs {
class KvsFront;
}
namespace nsvc::auth {
class AuthFront;
}
namespace nsvc::rpc {
class RpcServer;
}

namespace nsvc::control {

struct StoreTargets {
  kvs::KvsFront* kvs = nullptr;
  auth::AuthFront* auth = nullptr;
  rpc::RpcServer* rpc = nullptr;  // null when the service runs no rpc listener
  std::function<bool(std::function<void()>)> onNetworkThread;
};

class StoreControl {
public:
  explicit StoreControl(StoreTargets targets) : targets_(std::move(targets)) {}

  // The answer to a line whose "cmd" is one of the commands above; empty for
  // any other line (which is left to Control).
  std::optional<std::string> run(std::string_view line);

private:
  StoreTargets targets_;
};

}  // namespace nsvc::control
