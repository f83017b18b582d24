#pragma once
// Carries out the control commands (ControlCommand.h) on the parts of the
// service, and answers each with one JSON object: {"ok":true, ...} or
// {"ok":false,"error":"<why>"}. The in-process interface of tests and the
// "control" listener share it.
//
// Thread-safe: run may be called from any thread but the service's network
// thread (commands that act on connections are handed to that thread and
// waited for, at most a few seconds).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nsvc::rpc {
class CallLog;
class RpcScript;
class RpcServer;
class ServerClock;
}  // namespace nsvc::rpc

namespace nsvc {
class WebDocuments;
class Socks5Front;
class Relay;
class DetectPage;
class DestinationMap;
}  // namespace nsvc

namespace nsvc::control {

struct Command;

struct ControlTargets {
  rpc::RpcScript* script = nullptr;
  rpc::ServerClock* clock = nullptr;
  rpc::CallLog* log = nullptr;
  rpc::RpcServer* rpc = nullptr;       // null when the service runs none
  WebDocuments* web = nullptr;         // likewise
  Socks5Front* socks5 = nullptr;       // likewise
  Relay* relay = nullptr;              // likewise
  DetectPage* detect = nullptr;
  DestinationMap* destinations = nullptr;
  // Runs a function on the network thread and waits for it; false when it
  // did not run in time (the service stops).
  std::function<bool(std::function<void()>)> onNetworkThread;
  std::map<std::string, std::uint16_t> ports;  // "rpc", "web", ...
  // Commands of further parts (StoreControl): the answer, or empty for a
  // line that is none of theirs.
  std::function<std::optional<std::string>(std::string_view)> more;
};

class Control {
public:
  explicit Control(ControlTargets targets) : targets_(std::move(targets)) {}

  // Reads and carries out one command line.
  std::string run(std::string_view line);

private:
  std::string execute(const Command& command);
  std::optional<std::string> executeDetection(const Command& command);

  ControlTargets targets_;
};

}  // namespace nsvc::control
