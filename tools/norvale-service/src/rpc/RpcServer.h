#pragma once
// The "rpc" listener: the server's JSON-RPC services as the client reaches
// them at 127.0.0.1:8123 behind its tunnel.
//
// Framing: JSON texts back to back (JsonSplitter); each text written is one
// compact JSON text and "\n". A text over RpcLimits::maxMessageBytes, or more
// than RpcLimits::maxQueuedBytes waiting to be written to a client that does
// not read, closes only that connection.
//
// A request whose endpoint part is "server" is served here:
//   auth::bindEndpoint [name, uid]   -> [name]; dl_WrongLockCode when another
//                                       open connection holds the name or it
//                                       is "server"; a new bind gives up the
//                                       old name, a closed connection's name
//                                       is free at once
//   utils::getServerTime []          -> ["YYYY-MM-DDThh:mm:ssZ", ms] (ServerClock)
//   utils::getServerAddress []       -> ["127.0.0.1"]
//   loopback::echo                   -> the params unchanged
//   loopback::echo_wo_args           -> []
//   loopback::echoMultiple [text, n] -> n results [text], then sl_EndOfStream;
//                                       hx_WrongParameter for n over 10000
//   members of the added RpcServices -> as they answer ("kvs::", "auth::")
//   anything else                    -> sl_UnknownMethod
// A request for another endpoint goes unchanged to the connection bound under
// that name (sl_UnknownObject when nobody holds it); every reply with its id
// goes back to the caller until an error reply ends the call, and the calls
// still open when the callee's connection ends get sl_ConnectionClosed. The
// listener vouches for senders: a request from a bound connection whose id
// names another sender, or a call to another endpoint from a connection that
// has bound no name, gets sl_WrongID. A reply nobody waits for, and a text of
// another shape, is noted in the CallLog and not answered.
//
// Scripted faults (RpcScript) replace the answer to a member text; for calls
// routed to another endpoint they answer in the callee's place ("twice" and
// "unknown id" apply to the server's own methods only). A scripted result for
// auth::bindEndpoint whose first element is a free name binds that name.
//
// Runs on the network thread of its io_context: construct it, call listen,
// close and the commands there (or before that thread runs).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace nsvc {
struct RpcLimits;
}

namespace nsvc::rpc {

class CallLog;
class RpcScript;
class RpcServices;
struct Outgoing;
class ServerClock;

// A client connection, by its bound name or its number (from 1, in the order
// of accepting; numbers show in the CallLog).
struct ConnectionSelector {
  std::string name;
  std::uint64_t number = 0;  // used when `name` is empty
};

class RpcServer {
public:
  // Everything given must outlive the io_context's run.
  RpcServer(boost::asio::io_context& io, const RpcLimits& limits, RpcScript& script, ServerClock& clock,
            CallLog& log);
  ~RpcServer();
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and starts accepting; throws
  // boost::system::system_error when the port cannot be bound.
  std::uint16_t listen(std::uint16_t port);
  // Stops accepting and closes every connection.
  void close();

  // Serves the members of `services` too (before listen); it must outlive
  // the listener. Its tick runs every kServicesTick while the listener is
  // open.
  void addServices(RpcServices& services);
  static constexpr std::chrono::milliseconds kServicesTick{1000};
  // Runs every added service's tick at once and writes what it answers
  // (after the server clock was moved).
  void tick();
  // Writes texts of the added services to open connections; texts for
  // connections that are gone are dropped.
  void deliver(const std::vector<Outgoing>& texts);

  // Calls `method` ("<name>/loopback::echo") with `params` (a JSON array
  // text) on the connection bound under the name, with the id
  // ["server", n]; its answers show in the CallLog. Returns n, or empty when
  // nobody holds the name or the params are no JSON array.
  std::optional<std::uint32_t> call(const std::string& method, const std::string& params);
  // Closes a client's connection; false when there is none such.
  bool cut(const ConnectionSelector& which);
  // Stops (or resumes) reading from and writing to a client's connection;
  // what it is sent meanwhile waits, within RpcLimits::maxQueuedBytes.
  bool stall(const ConnectionSelector& which, bool stalled);

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nsvc::rpc
