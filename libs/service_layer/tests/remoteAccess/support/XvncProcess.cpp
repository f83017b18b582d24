#include "remoteAccess/support/XvncProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace service::testing {
namespace {

constexpr int kStartLimitMs = 10000;

// Runs `argv` with `input` on its standard input and its standard output
// into `outFd` (or the parent's); the exit status, -1 when it did not run.
int runChild(const std::vector<std::string>& argv, const std::string& input, int outFd)
{
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::dup2(in[0], 0);
    if (outFd >= 0) ::dup2(outFd, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace

XvncProcess::XvncProcess(int width, int height, const std::string& password, const std::string& rootColour)
{
  const char* tmp = std::getenv("TMPDIR");
  mPasswordFile = std::string(tmp != nullptr ? tmp : "/tmp") + "/xvnc-passwd-" + std::to_string(::getpid());
  const int file = ::open(mPasswordFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) return;
  const int made = runChild({"vncpasswd", "-f"}, password + "\n" + password + "\n", file);
  ::close(file);
  if (made != 0) return;

  int displayPipe[2];
  if (::pipe(displayPipe) != 0) return;
  const int port = freePort();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::close(displayPipe[0]);
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height);
    const std::string fd = std::to_string(displayPipe[1]);
    const std::string rfbPort = std::to_string(port);
    const char* argv[] = {"Xvnc", "-displayfd", fd.c_str(), "-rfbport", rfbPort.c_str(), "-localhost", "-nolisten",
                          "tcp", "-extension", "GLX", "-SecurityTypes", "VncAuth", "-PasswordFile", mPasswordFile.c_str(), "-geometry",
                          geometry.c_str(), "-depth", "24", nullptr};
    // Without GLX, which the viewer under test never asks for: its software
    // OpenGL's processor probe made the start take seconds on busy cores.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  mPid = pid;
  ::close(displayPipe[1]);
  std::string display;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
  while (std::chrono::steady_clock::now() < end && display.find('\n') == std::string::npos) {
    pollfd p{displayPipe[0], POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(displayPipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    display.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(displayPipe[0]);
  if (display.find('\n') == std::string::npos) return;
  display = ":" + display.substr(0, display.find('\n'));
  if (runChild({"xsetroot", "-display", display, "-solid", rootColour}, "", -1) != 0) return;
  mPort = port;
}

XvncProcess::~XvncProcess()
{
  if (mPid > 0) {
    ::kill(mPid, SIGTERM);
    int status = 0;
    ::waitpid(mPid, &status, 0);
  }
  if (!mPasswordFile.empty()) ::unlink(mPasswordFile.c_str());
}

}  // namespace service::testing
