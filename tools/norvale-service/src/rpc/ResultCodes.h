#pragma once
// The result codes the local service sends in JSON-RPC error replies, with
// the names the client prints them by. The service keeps its own table, apart
// from the client's, so that a code the two sides read differently shows up
// as a failing test.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nsvc::rpc {

enum Code : std::uint32_t {
  TimeOut = 100001,
  DataContentError = 100002,  // params of another shape than the method takes
  UnknownObject = 100120,    // a call to an endpoint name nobody holds
  UnknownMethod = 100121,
  ConnectionClosed = 100200,  // the callee's connection ended mid-call
  EndOfStream = 100208,
  WrongId = 100221,           // the id names another sender than the caller
  WrongCredentials = 100235,  // an unknown user or a wrong password
  KeyRemoved = 100417,        // ends the subscriptions of a removed or expired entry
  WrongLockCode = 100418,     // the endpoint name is held by another connection, or
                              // an entry by another lock code
  WrongParameter = 100518,
  DoesNotExists = 100522,     // no entry under the key, no company with the ID
};

// The name of a code ("sl_UnknownMethod"); "unknown ErrorID id (<n>)" for a
// number without a name.
std::string codeName(std::uint32_t code);
// The code of a name, exactly as spelled; empty for an unknown name.
std::optional<std::uint32_t> codeOf(std::string_view name);

}  // namespace nsvc::rpc
