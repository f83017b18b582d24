#include "app/Helper.h"

#include "control/CommandReader.h"
#include "x11/ClipboardBridge.h"
#include "x11/InputInjector.h"
#include "x11/MonitorSource.h"
#include "x11/ScreenCapture.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace nvnc {
namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
  const char byte = 1;
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

int onDisplayGone(Display*)
{
  std::fprintf(stderr, "nrvvncserver: the display went away\n");
  std::exit(kExitDisplayGone);
}

bool readable(int fd)
{
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

Helper::Helper(const CommandLine& options, std::string password)
    : mOptions(options), mPassword(std::move(password)), mClipRequest(options.clip)
{
}

Helper::~Helper()
{
  mServer.reset();
  mClipboard.reset();
  mInput.reset();
  mMonitors.reset();
  mCapture.reset();
  if (mDisplay != nullptr) XCloseDisplay(mDisplay);
  std::fill(mPassword.begin(), mPassword.end(), '\0');
}

bool Helper::open(std::string& error)
{
  mDisplay = XOpenDisplay(nullptr);
  if (mDisplay == nullptr) {
    error = "cannot open the display";
    return false;
  }
  XSetIOErrorHandler(onDisplayGone);
  mCapture = std::make_unique<ScreenCapture>(mDisplay);
  mMonitors = std::make_unique<MonitorSource>(mDisplay);
  mInput = std::make_unique<InputInjector>(mDisplay);
  mClipboard = std::make_unique<ClipboardBridge>(mDisplay, [this](const std::string& text) {
    if (mServer) mServer->sendCutText(text);
  });
  if (!mCapture->open(error) || !mMonitors->open(error) || !mClipboard->open(error)) return false;
  if (mOptions.interactive && !mInput->open()) {
    error = "the X server has no XTEST extension";
    return false;
  }
  int width = 0, height = 0;
  mCapture->screenSize(width, height);
  const Rect area = servedArea(mClipRequest, width, height);
  if (!mCapture->setArea(area, error)) return false;
  mFrame = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(area.width) * area.height * 4);
  std::vector<Rect> ignored;
  mCapture->capture(mFrame.get(), ignored);
  mServer = std::make_unique<VncServer>();
  if (!mServer->start(mOptions.address, mOptions.port, mPassword, mCapture->layout(), mFrame.get(), area.width,
                      area.height, this, error)) {
    return false;
  }
  std::fill(mPassword.begin(), mPassword.end(), '\0');
  updateMonitors();
  return true;
}

int Helper::run()
{
  std::signal(SIGPIPE, SIG_IGN);
  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "nrvvncserver: cannot make a pipe\n");
    return kExitError;
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::string error;
  if (!open(error)) {
    std::fprintf(stderr, "nrvvncserver: %s\n", error.c_str());
    return kExitError;
  }
  std::fprintf(stderr, "listening %s:%u\n", mOptions.address.c_str(), static_cast<unsigned>(mOptions.port));
  std::fflush(stderr);

  CommandReader reader;
  auto nextMonitorPoll = std::chrono::steady_clock::now() + kMonitorPollPeriod;
  bool stop = false;
  while (!stop) {
    handleXEvents();
    if (mReconfigure) reconfigure();
    const bool changed = mCapture->dirty();
    if (changed) captureChanges();
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextMonitorPoll) {
      updateMonitors();
      nextMonitorPoll = now + kMonitorPollPeriod;
    }
    // Fresh changes go out at once; otherwise wait for the next event or
    // the next monitor poll.
    long wait = 0;
    if (!changed) {
      wait = std::chrono::duration_cast<std::chrono::microseconds>(nextMonitorPoll - now).count();
      if (wait < 0) wait = 0;
    }
    std::vector<int> wake = {ConnectionNumber(mDisplay), gSignalPipe[0]};
    if (mStdin >= 0) wake.push_back(mStdin);
    XFlush(mDisplay);
    mServer->process(wait, wake);

    if (readable(gSignalPipe[0])) break;
    if (mStdin >= 0 && readable(mStdin)) {
      char buffer[4096];
      const ssize_t got = read(mStdin, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
      if (got > 0) {
        for (const Command& command : reader.feed(buffer, static_cast<std::size_t>(got))) {
          if (command.kind == Command::Kind::Stop) {
            stop = true;
          } else if (command.kind == Command::Kind::Clip) {
            mClipRequest = command.clip;
            mReconfigure = true;
          } else {
            std::fprintf(stderr, "nrvvncserver: unknown command on standard input\n");
          }
        }
      }
    }
  }
  return 0;
}

void Helper::handleXEvents()
{
  while (XPending(mDisplay) > 0) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    if (mCapture->handleEvent(event)) continue;
    if (mMonitors->handleEvent(event)) {
      mReconfigure = true;
      continue;
    }
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      mInput->keymapChanged();
      continue;
    }
    mClipboard->handleEvent(event);
  }
}

void Helper::reconfigure()
{
  mReconfigure = false;
  int width = 0, height = 0;
  mCapture->screenSize(width, height);
  const Rect area = servedArea(mClipRequest, width, height);
  if (area != mCapture->area()) {
    const Rect previous = mCapture->area();
    std::string error;
    if (!mCapture->setArea(area, error)) {
      std::fprintf(stderr, "nrvvncserver: %s\n", error.c_str());
      mCapture->setArea(previous, error);
      return;
    }
    if (area.width != previous.width || area.height != previous.height) {
      auto frame = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(area.width) * area.height * 4);
      std::vector<Rect> ignored;
      mCapture->capture(frame.get(), ignored);
      mServer->resize(frame.get(), area.width, area.height);
      mFrame = std::move(frame);
    } else {
      std::vector<Rect> ignored;
      mCapture->capture(mFrame.get(), ignored);
    }
    mServer->changed({0, 0, area.width, area.height});
  }
  updateMonitors();
}

void Helper::captureChanges()
{
  std::vector<Rect> changed;
  mCapture->capture(mFrame.get(), changed);
  for (const Rect& r : changed) mServer->changed(r);
}

void Helper::updateMonitors() { mServer->setMonitors(monitorsInFramebuffer(mMonitors->read(), mCapture->area())); }

void Helper::key(HeldInput& held, bool down, std::uint32_t keysym)
{
  if (mOptions.interactive) mInput->key(held, down, keysym);
}

void Helper::pointer(HeldInput& held, int buttonMask, int x, int y)
{
  if (!mOptions.interactive) return;
  const Rect& area = mCapture->area();
  mInput->pointer(held, buttonMask, x + area.x, y + area.y);
}

void Helper::cutText(const std::string& latin1)
{
  if (mOptions.interactive) mClipboard->setFromViewer(latin1);
}

void Helper::viewerGone(HeldInput& held)
{
  if (mOptions.interactive) mInput->releaseAll(held);
}

}  // namespace nvnc
