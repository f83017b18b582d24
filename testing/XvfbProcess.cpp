#include "XvfbProcess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvale::testing {

pid_t startXvfb(const std::string& geometry, std::string& name)
{
  name.clear();
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    // Without GLX, which neither the helpers nor the viewers under test use:
    // its software OpenGL probes the processor by moving the server onto
    // each core in turn, and with the cores busy with other tests the start
    // took seconds instead of a fraction of one.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-extension", "GLX", "-screen",
           "0", geometry.c_str(), "+extension", "RANDR", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd wait = {fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&wait, 1, kXvfbStartLimitMs) > 0) {
    char buffer[32];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  const std::size_t end = number.find('\n');
  if (end == std::string::npos || end == 0) {
    int status = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  name = ":" + number.substr(0, end);
  return pid;
}

}  // namespace norvale::testing
