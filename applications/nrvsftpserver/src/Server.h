#pragma once
// nsftp::Server: the listener. It listens on exactly the address and port it
// is given, serves each accepted connection in a child process of its own
// (Connection) and runs until SIGTERM or SIGINT. Then it passes the signal to
// every connection, waits until each has ended its sftp-server, kills what is
// left after kStopGraceMs, and returns. Children die with it when it is
// killed outright (parent-death signal); as a subreaper it also reaps an
// sftp-server whose connection was killed.
//
// Thread rule: one thread; construct, listen() and run() in main.
#include "HostKeyFile.h"

#include <libssh/server.h>

#include <set>
#include <string>
#include <sys/types.h>

namespace nsftp {

class CommandLine;
class LoginCheck;

class Server {
public:
  // How long connections may take to end after a stop signal.
  static constexpr int kStopGraceMs = 3000;

  Server(const CommandLine& options, const LoginCheck& login);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes the host key and listens. False with the reason in `error`. Call
  // it with SIGTERM, SIGINT and SIGCHLD blocked (see blockSignals).
  bool listen(SshKey key, std::string& error);
  // Serves until a stop signal; the helper's exit status. In a connection's
  // child process it returns that connection's exit status instead.
  int run();

  // Blocks the signals the server takes from a descriptor; call it before
  // any thread or child exists.
  static void blockSignals();

private:
  void accept();
  void reap();
  int stopAll();

  const CommandLine& mOptions;
  const LoginCheck& mLogin;
  ssh_bind mBind = nullptr;
  int mSignals = -1;
  std::set<pid_t> mConnections;
};

}  // namespace nsftp
