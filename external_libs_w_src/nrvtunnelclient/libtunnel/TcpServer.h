#pragma once
// tx::TcpServer: the tunnel's local entry, one listening TCP socket on a
// dotted IPv4 address of this machine. It accepts one connection at a time
// and reports it through the callback; the owner then takes the socket with
// nextPendingConnection, which starts the next accept. Further clients wait in
// the listen queue meanwhile, which is as long as the system allows, and are
// taken one after the other without waiting for the loop to poll again while
// connections are ready, so that a burst is not dropped by the kernel.
// After an accept error the server accepts again
// by itself (at once the first time, after cAcceptRetryPauseMs while errors
// repeat), so the port never goes deaf. Loop thread only.
#include "CallableBase.h"
#include "Context.h"
#include "ErrorMessage.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/function.hpp>

#include <memory>
#include <string>

namespace tx {

class TcpServer : private CallableBase {
public:
  using AcceptCallback = boost::function<void(const ErrorMessage&)>;

  // Pause before accepting again after an accept error that repeats.
  static constexpr int cAcceptRetryPauseMs = 100;

  explicit TcpServer(Context& context);
  // Closes the pending socket and the listening socket; an accept completion
  // still queued is dropped.
  ~TcpServer();

  // SO_REUSEADDR for the next listen (default on).
  void setEnableReuse(bool enable);
  // Opens the listening socket on a dotted IPv4 address and port (0: the
  // system chooses) and starts the first accept. ListenFailed with the
  // system's text (prefixed by the failing step, e.g. "bind: ") on failure;
  // "Invalid argument" for another address text, a port outside 0..65535 or
  // a server that already listens.
  ErrorMessage listen(const std::string& address, int port, const AcceptCallback& callback);
  // Hands the accepted socket over and starts the next accept; null when no
  // accepted connection is waiting.
  std::unique_ptr<boost::asio::ip::tcp::socket> nextPendingConnection();
  // The port and address actually bound; valid while listening.
  int port() const;
  std::string address() const;
  // Stops listening; AcceptFailed "Had not accepted" when not listening.
  ErrorMessage close();

private:
  void acceptNext();
  void handleAccept(const boost::system::error_code& ec);
  // An accept that completed at once is reported from the loop, not from
  // inside nextPendingConnection.
  void postAccepted(const boost::system::error_code& ec);

  Context& context_;
  bool enableReuse_ = true;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  int backlog_;
  std::unique_ptr<boost::asio::ip::tcp::socket> pendingSocket_;
  AcceptCallback callback_;
  bool hasPending_ = false;
  // Accept errors since the last accepted connection, and the wait before
  // the next attempt.
  int acceptErrors_ = 0;
  TimerPtr retryTimer_;
};

}  // namespace tx
