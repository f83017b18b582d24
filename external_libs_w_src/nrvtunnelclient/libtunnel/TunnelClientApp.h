#pragma once
// tx::TunnelClientApp: the whole tunnel client as one object. It takes its
// options as words (or a command line), then run() sets up the log, the
// backend that reaches the destination (direct TCP, or the HTTP(S) gateway),
// the forwarder and the local server, and runs the event loop on the
// calling thread until stop(). The result tells why the run ended.
//
// Used once: constructed, configured, run, destroyed. initConfiguration and
// run are called on one thread; from other threads only posts to context()
// (such as a stop) are allowed. The log's level and file are process-wide,
// so a run sets them for every tunnel in the process.
#include "Configuration.h"
#include "ConnectionBackend.h"
#include "ConnectionForwarder.h"
#include "Context.h"
#include "ErrorMessage.h"
#include "HttpContext.h"
#include "TcpServer.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace tx {

class TunnelClientApp {
public:
  enum ReturnValues : int {
    ExitOk = 0,
    ExitBadConfiguration = 1,
    ExitListenFailed = 2,
    ExitTunnelConnectFailed = 3,
    ExitProxyAuthFailed = 4,
    ExitDestinationFailed = 8,
    ExitStoppedByUser = 16,
  };

  // Period of the connection table dump in the log.
  static constexpr int cConnectionDumpPeriodMs = 10000;

  TunnelClientApp();
  // Drops open connections unclosed, then releases the backend.
  ~TunnelClientApp();
  TunnelClientApp(const TunnelClientApp&) = delete;
  TunnelClientApp& operator=(const TunnelClientApp&) = delete;

  // The option words without a program name. BadConfiguration "Invalid
  // configuration" when they are rejected (the reason is logged); prints the
  // help text when asked for.
  ErrorMessage initConfiguration(const std::vector<std::string>& words);
  // A program's command line; with "--cstdin" the options come from the
  // first line of standard input instead.
  ErrorMessage initConfiguration(int argc, const char* const argv[]);

  // Runs until stopped; `onListening` (may be empty) is called once the
  // local server listens. Returns at once with 1 after a rejected
  // configuration and 0 after a help request.
  int run(const boost::function<void()>& onListening);
  // Records `value` unless a non-zero value was recorded before, and stops
  // the loop. Loop thread only; post it to context() from elsewhere.
  void stop(ReturnValues value);

  Context& context() { return context_; }
  const Configuration& configuration() const { return configuration_; }

  // The dump period; tests shorten it.
  int dumpPeriodMs = cConnectionDumpPeriodMs;

private:
  int initBackend();
  int initForwarder();
  int initAndStartTcpServer();
  void onDumpConnectionTimeout();
  void onTunnelConnectError(const ErrorMessage& error);
  void addNewConnectionToTunnelForwarder(const ErrorMessage& error);

  bool invalidConfiguration_ = false;
  Configuration configuration_;
  Context context_;
  HttpContext httpContext_;
  ConnectionForwarder forwarder_;
  TcpServer server_;
  ReturnValues returnValue_ = ExitOk;
  // Last, so that it goes first.
  boost::shared_ptr<ConnectionBackend> backend_;
};

}  // namespace tx
