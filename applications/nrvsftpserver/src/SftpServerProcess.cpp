#include "SftpServerProcess.h"

#include "Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef NRVSFTP_SFTP_SERVER_PATH
#define NRVSFTP_SFTP_SERVER_PATH "/usr/lib/openssh/sftp-server"
#endif

namespace nsftp {
namespace {

constexpr const char* kServerPath = NRVSFTP_SFTP_SERVER_PATH;

void closeFd(int& fd)
{
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

SftpServerProcess::~SftpServerProcess() { stop(); }

bool SftpServerProcess::start(const std::string& home, std::string& error)
{
  if (mPid > 0) {
    error = "sftp-server runs already";
    return false;
  }
  int toServer[2], fromServer[2];
  if (pipe2(toServer, O_CLOEXEC) != 0) {
    error = std::string("no pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(fromServer, O_CLOEXEC) != 0) {
    error = std::string("no pipe: ") + std::strerror(errno);
    close(toServer[0]);
    close(toServer[1]);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start sftp-server: ") + std::strerror(errno);
    for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // Whoever kills the connection outright ends its server with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (dup2(toServer[0], STDIN_FILENO) < 0 || dup2(fromServer[1], STDOUT_FILENO) < 0) _exit(127);
    // Nothing of the connection (its socket, the listener, signal
    // descriptors) passes to the server.
    close_range(3, ~0U, 0);
    if (home.empty() || chdir(home.c_str()) != 0) {
      Log::write("cannot enter the home folder \"%s\"; sftp-server starts in /", home.c_str());
      if (chdir("/") != 0) _exit(127);
    }
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    char name[] = "sftp-server";
    char* argv[] = {name, nullptr};
    execv(kServerPath, argv);
    Log::write("cannot run %s: %s", kServerPath, std::strerror(errno));
    _exit(127);
  }
  close(toServer[0]);
  close(fromServer[1]);
  mPid = pid;
  mInput = toServer[1];
  mOutput = fromServer[0];
  return true;
}

void SftpServerProcess::closeInput() { closeFd(mInput); }
void SftpServerProcess::closeOutput() { closeFd(mOutput); }

int SftpServerProcess::stop()
{
  closeFd(mInput);
  closeFd(mOutput);
  if (mPid > 0) {
    int status = 0;
    pid_t got;
    do {
      got = waitpid(mPid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
      kill(mPid, SIGTERM);
      do {
        got = waitpid(mPid, &status, 0);
      } while (got < 0 && errno == EINTR);
    }
    if (got == mPid) mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    mPid = -1;
  }
  return mStatus;
}

}  // namespace nsftp
