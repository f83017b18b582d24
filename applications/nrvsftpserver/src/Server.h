#pragma once
// nsftp::Server: the listener. It listens on exactly the address and port it
// is given, serves each accepted connection in a child process of its own
// (Connection) and runs until SIGTERM or SIGINT. Then it passes the signal to
// every connection, waits until each has ended its sftp-server, kills what is
// left after kStopGraceMs, and returns. Children die with it when it is
// killed outright (parent-death signal); as a subreaper it also reaps an
// sftp-server whose connection was killed.
//
// Connections that have not logged in are bounded, as an SSH server's are:
// each has the login grace time (kDefaultLoginGraceMs unless main gives
// another) from its accept to a successful password login, after which its
// process is killed; and at most kMaxWaitingLogins of them are served at
// once. A newcomer beyond that bound ends the oldest of them, so that idle
// connections held open cannot keep an honest login out; a newcomer that
// arrives while kMaxWaitingLogins ended ones have not yet been reaped is
// closed right after its accept, without a process of its own. A
// connection's process reports its login on a pipe (its pid), which is how
// the listener tells the two kinds apart.
//
// Thread rule: one thread; construct, listen() and run() in main.
#include "HostKeyFile.h"

#include <libssh/server.h>

#include <map>
#include <string>
#include <sys/types.h>

namespace nsftp {

class CommandLine;
class LoginCheck;

class Server {
public:
  // How long connections may take to end after a stop signal.
  static constexpr int kStopGraceMs = 3000;
  // From accept to login, as OpenSSH's LoginGraceTime.
  static constexpr int kDefaultLoginGraceMs = 120000;
  // Connections not yet logged in that are served at once.
  static constexpr int kMaxWaitingLogins = 30;

  Server(const CommandLine& options, const LoginCheck& login, int loginGraceMs = kDefaultLoginGraceMs);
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

  // The login grace time for the tests, in ms, from the environment entry
  // kTestLoginGraceVariable (1 to kDefaultLoginGraceMs; anything else gives
  // the default). The entry leaves the environment, so no child sees it.
  // The program itself never sets it: its helper command line is fixed.
  static constexpr const char* kTestLoginGraceVariable = "NRVSFTP_TEST_LOGIN_GRACE_MS";
  static int takeLoginGraceFromEnvironment();
  static int loginGraceFrom(const char* text);

private:
  struct Served {
    long acceptedMs = 0;
    // Accept order: many connections may share a millisecond.
    unsigned long order = 0;
    bool loggedIn = false;
    // Killed for its grace time or for a newcomer, not yet reaped.
    bool ending = false;
  };

  // The connection's own process after fork; its exit status.
  int serveInChild(ssh_session session, pid_t parent);
  void reap();
  void readLoginReports();
  // Kills the waiting connections whose grace time is over; the time in ms
  // until the next one's is (-1: none waits).
  int endOverdueLogins();
  void endWaiting(pid_t pid, Served& served, const char* why);
  int stopAll();

  const CommandLine& mOptions;
  const LoginCheck& mLogin;
  const int mLoginGraceMs;
  ssh_bind mBind = nullptr;
  int mSignals = -1;
  // Read and write end of the pipe on which connections report their login.
  int mLoginReports[2] = {-1, -1};
  std::map<pid_t, Served> mConnections;
  unsigned long mAccepted = 0;
};

}  // namespace nsftp
