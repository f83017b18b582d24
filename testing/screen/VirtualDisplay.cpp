#include "VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norvale::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

pid_t spawnQuietly(const std::vector<std::string>& args, int keepFd)
{
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Child: async-signal-safe calls only.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) ::close(fd);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

namespace {

bool exited(pid_t pid)
{
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

void endChild(pid_t& pid)
{
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

namespace {

// Whether a window manager has announced itself on the root window (the
// EWMH check window that openbox sets once it manages the screen).
bool windowManagerRuns(const std::string& display)
{
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
  bool found = false;
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success) {
      found = type == XA_WINDOW && count == 1;
      if (data) XFree(data);
    }
  }
  XCloseDisplay(dpy);
  return found;
}

}  // namespace

VirtualDisplay::~VirtualDisplay() { stop(); }

bool VirtualDisplay::start(std::string& error)
{
  if (startServer(error) && startWindowManager(error)) return true;
  stop();
  return false;
}

bool VirtualDisplay::startServer(std::string& error)
{
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // The write end must survive exec: clear close-on-exec in a duplicate.
  const int writeEnd = ::fcntl(fds[1], F_DUPFD, 3);
  ::close(fds[1]);
  mServer = spawnQuietly({"Xvfb", "-displayfd", std::to_string(writeEnd), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "1280x1024x24", "-dpi", "96"},
                  writeEnd);
  ::close(writeEnd);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(cStartSeconds);
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[16];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (mServer <= 0 || number.find('\n') == std::string::npos) {
    error = "Xvfb did not announce a display (is the package xvfb installed?)";
    return false;
  }
  number.erase(number.find('\n'));
  mName = ":" + number;
  return true;
}

bool VirtualDisplay::startWindowManager(std::string& error)
{
  ::setenv("DISPLAY", mName.c_str(), 1);
  mWindowManager = spawnQuietly({"openbox", "--sm-disable"});
  const auto deadline = Clock::now() + std::chrono::seconds(cStartSeconds);
  while (!windowManagerRuns(mName)) {
    // A window manager that ended is reaped here and not ended again.
    const bool gone = mWindowManager <= 0 || exited(mWindowManager);
    if (gone || Clock::now() > deadline) {
      if (gone) mWindowManager = -1;
      error = "openbox did not take over " + mName + " (is the package openbox installed?)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void VirtualDisplay::stop()
{
  endChild(mWindowManager);
  endChild(mServer);
  mName.clear();
}

}  // namespace norvale::testing
