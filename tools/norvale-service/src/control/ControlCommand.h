#pragma once
// The commands by which tests script and watch the service: one JSON object
// per line, {"cmd":"<name>", ...fields}. This file only reads them; Control
// carries them out. Pure function on untrusted text.
//
//   rpc.fault      member, kind ("answer" "error" "result" "none" "close"
//                  "notJson" "wrongShape" "unknownId" "twice"), code (number
//                  or name, for "error"), result (any JSON, for "result"),
//                  delayMs, count (calls it applies to; absent: all)
//   rpc.clear      forgets every scripted fault
//   rpc.call       method ("<name>/loopback::echo"), params (array)
//   rpc.cut        name or connection
//   rpc.stall      name or connection, stalled (default true)
//   clock          offsetMs, stepMs, freeze (any of them)
//   log            the call log; log.clear empties it
//   log.wait       match (text contained), direction, count (default 1),
//                  timeoutMs (at most 60000)
//   web.set        path, status, headers ([[name, value], ...]), body,
//                  delayMs, close (no answer, the connection just closes)
//   web.clear      back to the default documents
//   web.fetches    path: requests counted for it
//   socks.login    user, password (both empty: any login goes)
//   socks.refuse   destination ("127.0.0.1:9"), code (1 to 8)
//   socks.sshMode  on (true: only method 0x00 is taken)
//   socks.sessions the recorded sessions
//   relay.mode     kind ("answer" "split" "noToken" "close" "silent" "stream")
//   detect.set     scheme ("http" "https"), method ("GET" "POST"; either
//                  absent: both), kind ("ok" "notFound" "noOk" "error" "none")
//   detect.clear   every detect.cgi answer back to "ok"
//   gateway.map    destination, target (absent: the mapping is dropped)
//   ports          the bound ports
//   kvs.seed, kvs.dump, kvs.failCreation, auth.fixture: StoreControl.h
//   files.*, avatar.set, s3.*: AssetControl.h
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nsvc::control {

struct Command {
  std::string name;
  // Texts, empty when absent.
  std::string member, kind, path, method, body, user, password, destination, match, direction, selectorName;
  std::string scheme, target;
  std::optional<std::string> params;  // compact JSON array
  std::optional<std::string> result;  // compact JSON, any value
  std::vector<std::pair<std::string, std::string>> headers;
  bool hasUser = false;
  // Numbers, empty when absent.
  std::optional<std::int64_t> code, count, delayMs, offsetMs, stepMs, status, timeoutMs, connection;
  std::optional<std::string> codeName;
  std::optional<bool> stalled, freeze, close, on;
};

// Reads one command line; empty with the reason in `error` when it is no
// JSON object, names no known command, has a field of the wrong type or a
// field the command does not take.
std::optional<Command> readCommand(std::string_view line, std::string* error);

}  // namespace nsvc::control
