#pragma once
// nvnc::Helper: the VNC server helper's run. It opens DISPLAY, serves the
// requested area of its screen to VNC viewers and follows the commands on
// standard input ("clip:" lines, "stop") until "stop", the end of input,
// SIGTERM or SIGINT (exit status 0) or the loss of the display
// (kExitDisplayGone).
//
// Thread rule: one thread; run() once.
#include "control/CommandLine.h"
#include "vnc/VncServer.h"

#include <chrono>
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace nvnc {

class ScreenCapture;
class MonitorSource;
class InputInjector;
class ClipboardBridge;

constexpr int kExitError = 1;
constexpr int kExitDisplayGone = 2;
// Xvfb announces no RandR event when a monitor is set or deleted, so the
// monitors are read again at this period and sent when they differ.
constexpr std::chrono::milliseconds kMonitorPollPeriod{250};

class Helper : private VncServer::Events {
public:
  Helper(const CommandLine& options, std::string password);
  ~Helper() override;

  // Serves until the end; the exit status. Errors go to standard error as
  // one line each; once listening, "listening <address>:<port>" does.
  int run();

private:
  bool open(std::string& error);
  void handleXEvents();
  void handleInput(bool& stop);
  // Follows a new clip request or screen size.
  void reconfigure();
  void captureChanges();
  void updateMonitors();

  void key(HeldInput& held, bool down, std::uint32_t keysym) override;
  void pointer(HeldInput& held, int buttonMask, int x, int y) override;
  void cutText(const std::string& latin1) override;
  void viewerGone(HeldInput& held) override;

  CommandLine mOptions;
  std::string mPassword;
  Rect mClipRequest;
  Display* mDisplay = nullptr;
  std::unique_ptr<ScreenCapture> mCapture;
  std::unique_ptr<MonitorSource> mMonitors;
  std::unique_ptr<InputInjector> mInput;
  std::unique_ptr<ClipboardBridge> mClipboard;
  std::unique_ptr<std::uint8_t[]> mFrame;
  // Declared last: it goes first, and its viewers' last input is released
  // while the injector is still there.
  std::unique_ptr<VncServer> mServer;
  bool mReconfigure = false;
  int mStdin = 0;
};

}  // namespace nvnc
