#pragma once
// nsftp::SftpServerProcess: Debian's sftp-server for one connection, talking
// over two pipes (its standard input and output; its error output is the
// helper's). It starts in the given home folder, with the helper's
// environment (which no longer holds the password), and dies with the
// process that started it (parent-death signal).
//
// Thread rule: one thread drives an object.
#include <string>
#include <sys/types.h>

namespace nsftp {

class SftpServerProcess {
public:
  SftpServerProcess() = default;
  // Stops a running server.
  ~SftpServerProcess();
  SftpServerProcess(const SftpServerProcess&) = delete;
  SftpServerProcess& operator=(const SftpServerProcess&) = delete;

  // Starts the server once. False with the reason in `error` when the pipes
  // or the process cannot be made or it is already started. A home folder
  // that cannot be entered leaves it in "/", as sshd does.
  bool start(const std::string& home, std::string& error);
  bool started() const { return mPid > 0; }
  // Where the client's bytes go; -1 once closed.
  int input() const { return mInput; }
  // Where the server's answers come from; -1 once closed.
  int output() const { return mOutput; }
  // End of the client's input: the server finishes and exits.
  void closeInput();
  void closeOutput();
  // Ends the server (SIGTERM) when it still runs and reaps it. Its exit
  // status (128 plus the signal for a signal), or -1 when none was started.
  int stop();

private:
  pid_t mPid = -1;
  int mInput = -1;
  int mOutput = -1;
  int mStatus = -1;
};

}  // namespace nsftp
