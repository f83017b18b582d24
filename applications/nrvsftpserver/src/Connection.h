#pragma once
// nsftp::Connection: one accepted SSH connection, served in a process of its
// own: key exchange, password login (only the LoginCheck's user, at most
// kMaxLoginFailures wrong attempts before the connection is closed), one
// session channel whose only accepted request is the "sftp" subsystem, handed
// to sftp-server over pipes. Shell, exec, pty, env, X11 and agent requests,
// every other channel type (port forwarding among them) and global requests
// (remote forwarding) are refused.
//
// Thread rule: runs on the one thread of its process.
#include <libssh/libssh.h>

namespace nsftp {

class LoginCheck;

class Connection {
public:
  // Wrong passwords after which the connection is closed.
  static constexpr int kMaxLoginFailures = 3;

  // Serves `session` (accepted, key exchange not yet done) until the client
  // leaves, sftp-server ends or SIGTERM/SIGINT arrive; then ends its
  // sftp-server and disconnects. SIGTERM and SIGINT must be at their
  // defaults and unblocked: they end the process at once during the key
  // exchange, later they end the connection in order. Returns the process's
  // exit status (0 for a connection that ran its course). On a successful
  // login the process's pid is written to `loginReport` (the listener's
  // pipe), which ends its login grace time.
  static int serve(ssh_session session, const LoginCheck& login, int loginReport);
};

}  // namespace nsftp
