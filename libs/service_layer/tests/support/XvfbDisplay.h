#pragma once
// A real X display for the display and hot-key tests: one Xvfb per test
// process, started on first use with a display number it chooses itself
// (-displayfd), a 3200 x 1080 screen with RandR, and -noreset so that the
// monitors a test defines survive xrandr's disconnects. DISPLAY is set to it
// for the process (and the children it forks). It ends with the process; a
// crashed test takes it along (parent-death signal).
#include <string>
#include <vector>

namespace norvale::testing {

class XvfbDisplay {
public:
  // The process's display, started on the first call; check ready().
  static XvfbDisplay& get();

  bool ready() const { return mPid > 0 && !mName.empty(); }
  const std::string& name() const { return mName; }

  // Runs a program against the display and waits for it: true on exit code 0.
  // Its standard output goes to `output` when given, else nowhere.
  bool run(const std::vector<std::string>& argv, std::string* output = nullptr) const;
  // xrandr with the arguments.
  bool xrandr(const std::vector<std::string>& args) const;
  // Makes the server announce the monitors defined since the last RandR
  // notification (it does so only on an output change): toggles the
  // primary output.
  bool announceMonitors();
  // The two monitors 1920x1080+0+0 ("left", on no output) and
  // 1280x1024+1920+0 ("right", on the output "screen", which takes the
  // automatic monitor away); `primaryRight` marks the second as primary.
  bool setTwoMonitors(bool primaryRight = false);

  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  ~XvfbDisplay();

private:
  XvfbDisplay();
  int mPid = -1;
  int mOwner = -1;
  std::string mName;
  bool mPrimary = false;
};

}  // namespace norvale::testing
