#include "support/XvfbDisplay.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace norvale::testing {

namespace {

constexpr int cStartLimitMs = 10000;

}  // namespace

XvfbDisplay& XvfbDisplay::get()
{
  static XvfbDisplay display;
  return display;
}

XvfbDisplay::XvfbDisplay()
{
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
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
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "3200x1080x24",
           "+extension", "RANDR", static_cast<char*>(nullptr));
    _exit(127);
  }
  mPid = pid;
  mOwner = parent;
  close(fds[1]);
  std::string number;
  pollfd wait = {fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&wait, 1, cStartLimitMs) > 0) {
    char buffer[32];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  const std::size_t end = number.find('\n');
  if (end == std::string::npos || end == 0) return;
  mName = ":" + number.substr(0, end);
  setenv("DISPLAY", mName.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay()
{
  // Only the process that started the server ends it.
  if (mPid > 0 && getpid() == mOwner) {
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == 0) {
      kill(mPid, SIGTERM);
      waitpid(mPid, &status, 0);
    }
  }
}

bool XvfbDisplay::run(const std::vector<std::string>& argv) const
{
  if (!ready() || argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0 || pid <= 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XvfbDisplay::xrandr(const std::vector<std::string>& args) const
{
  std::vector<std::string> argv = {"xrandr", "-display", mName};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

bool XvfbDisplay::announceMonitors()
{
  mPrimary = !mPrimary;
  return mPrimary ? xrandr({"--output", "screen", "--primary"}) : xrandr({"--noprimary"});
}

bool XvfbDisplay::setTwoMonitors(bool primaryRight)
{
  // Removing a monitor that is not there fails; that is fine here.
  xrandr({"--delmonitor", "left"});
  xrandr({"--delmonitor", "right"});
  return xrandr({"--setmonitor", "left", "1920/500x1080/280+0+0", "none"}) &&
         xrandr({"--setmonitor", primaryRight ? "*right" : "right", "1280/300x1024/270+1920+0", "screen"});
}

}  // namespace norvale::testing
