#pragma once
// The "relay" listener: the peer of the client's relay probe. A client sends
// exactly the 16 bytes "DETECT RELAY" CR LF CR LF; anything else (a wrong
// byte, or more than those 16 before the answer) closes the connection
// without an answer. The answer depends on the mode, which tests switch at
// run time:
//
//   Answer   "OK " and the token in one write
//   Split    "OK " first, the token kSplitDelay later
//   NoToken  "OK" without the token
//   Close    the connection is closed as soon as it is accepted
//   Silent   nothing at all
//   Stream   bytes without "OK" (dots), written again and again
//
// Every connection ends by itself at the bound given at construction, and
// at once when the client closes. What arrived, and how each connection
// ended, goes into the call log under the name "relay". At most
// kMaxConnections run at once; further ones are closed at once.
//
// Runs on the network thread of its io_context (listen, close there);
// setMode may be called from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace nsvc::rpc {
class CallLog;
}

namespace nsvc {

class Relay {
public:
  enum class Mode { Answer, Split, NoToken, Close, Silent, Stream };

  static constexpr std::string_view kRequest = "DETECT RELAY\r\n\r\n";
  static constexpr std::size_t kTokenLength = 5;
  static constexpr std::chrono::milliseconds kSplitDelay{200};
  static constexpr std::chrono::milliseconds kStreamInterval{20};
  static constexpr std::chrono::milliseconds kDefaultBound{10'000};
  static constexpr std::size_t kMaxConnections = 64;

  // The mode of its name ("answer", "split", "noToken", "close", "silent",
  // "stream"); empty for any other text.
  static std::optional<Mode> modeOf(std::string_view name);

  // `token` is five characters (the caller checks); `log` must outlive the
  // io_context's run.
  Relay(boost::asio::io_context& io, std::string token, std::chrono::milliseconds bound, rpc::CallLog& log);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Binds address:port (0 picks a free port) and starts accepting; returns
  // the bound port. Throws boost::system::system_error when it cannot bind.
  std::uint16_t listen(const std::string& address, std::uint16_t port);

  // Applies to connections accepted from now on.
  void setMode(Mode mode);

  // Stops accepting and ends every open connection.
  void close();

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nsvc
