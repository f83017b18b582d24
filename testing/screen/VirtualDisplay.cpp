#include "VirtualDisplay.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace norvale::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

pid_t spawnQuietly(const std::vector<std::string>& args, int keepFd, const std::vector<std::string>& environment)
{
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child's environment is made here: after the fork only
  // async-signal-safe calls are allowed, and setenv is none.
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& given) {
      const std::size_t nameEnd = given.find('=');
      return entry.substr(0, nameEnd + 1) == std::string_view(given).substr(0, nameEnd + 1);
    });
    if (!replaced) envp.push_back(*e);
  }
  for (const std::string& given : environment) envp.push_back(const_cast<char*>(given.c_str()));
  envp.push_back(nullptr);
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
  ::execvpe(argv[0], argv.data(), envp.data());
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

// Openbox (3.6) can take events in while it is still starting (reading
// the server's queue into a queue of its own) and then, once its main loop
// runs, sleep until the next event arrives on the connection: a window
// mapped in those moments stays unmapped, the MapRequest waiting in that
// queue until something else happens on the display, which in a screen
// test is nothing. Its announcement on the root window comes before that
// stretch, so it does not tell that it is over. Only an answer from the
// main loop does: the window manager runs once it has set the frame
// extents a probe window asks for. The request is sent again each
// `cAskAgainMs` without an answer, as a request taken in while starting
// waits, like the map request, for the next event; the repeats are that
// event.
constexpr int cAskAgainMs = 100;

bool askFrameExtents(Display* dpy, Window probe)
{
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  const Status sent = XSendEvent(dpy, DefaultRootWindow(dpy), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(dpy);
  return sent != 0;
}

// Whether the frame extents arrived on the probe within `ms` milliseconds.
bool frameExtentsArrived(Display* dpy, Window probe, Atom extents, int ms)
{
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == PropertyNotify && event.xproperty.window == probe && event.xproperty.atom == extents &&
          event.xproperty.state == PropertyNewValue)
        return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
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
  // Without GLX: the server's software OpenGL, which no screen test uses,
  // probes the processor by moving the server onto each core in turn, and
  // on a machine whose cores are busy with other tests it waited for a turn
  // on each, so that the start took 3 to 14 s instead of a quarter of one
  // and sometimes passed the time allowed.
  mServer = spawnQuietly({"Xvfb", "-displayfd", std::to_string(writeEnd), "-noreset", "-nolisten", "tcp", "-extension",
                          "GLX", "-screen", "0", "1280x1024x24", "-dpi", "96"},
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
  Display* dpy = XOpenDisplay(mName.c_str());
  if (!dpy) {
    error = "cannot connect to " + mName;
    return false;
  }
  const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, probe, PropertyChangeMask);
  const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
  mWindowManager = spawnQuietly({"openbox", "--sm-disable"}, -1, {"DISPLAY=" + mName});
  const auto deadline = Clock::now() + std::chrono::seconds(cStartSeconds);
  bool answered = false;
  while (!answered) {
    // A window manager that ended is reaped here and not ended again.
    const bool gone = mWindowManager <= 0 || exited(mWindowManager);
    if (gone || Clock::now() > deadline) {
      if (gone) mWindowManager = -1;
      error = "openbox did not take over " + mName + " (is the package openbox installed?)";
      break;
    }
    answered = askFrameExtents(dpy, probe) && frameExtentsArrived(dpy, probe, extents, cAskAgainMs);
  }
  XDestroyWindow(dpy, probe);
  XCloseDisplay(dpy);
  return answered;
}

void VirtualDisplay::stop()
{
  endChild(mWindowManager);
  endChild(mServer);
  mName.clear();
}

}  // namespace norvale::testing
