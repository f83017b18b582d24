#include "support/XvfbDisplay.h"

#include "XvfbProcess.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace norvale::testing {

XvfbDisplay& XvfbDisplay::get()
{
  static XvfbDisplay display;
  return display;
}

XvfbDisplay::XvfbDisplay()
{
  mOwner = getpid();
  mPid = startXvfb("3200x1080x24", mName);
  if (mPid > 0) setenv("DISPLAY", mName.c_str(), 1);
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

bool XvfbDisplay::run(const std::vector<std::string>& argv, std::string* output) const
{
  if (!ready() || argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    ::close(pipeFds[1]);
    output->clear();
    char chunk[4096];
    for (ssize_t n; rc == 0 && (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
      output->append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
  }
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
