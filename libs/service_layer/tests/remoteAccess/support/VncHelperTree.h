#pragma once
// An application tree of the test's own: <test folder>/app/Contents/MacOS/
// as the application folder and the stand-in helper (vnc_test_helper) at
// <test folder>/app/Contents/Helpers/nrvvncserver, started through the
// build tree's watchrun. The stand-in's mode and record file are set
// through its environment variables (see vnc_test_helper/TestVncHelper.cpp);
// the real helper may take its place.
#include "TestFolders.h"
#include "support/HelperRecord.h"
#include "io/Path.h"
#include "threading/ManagedProcessBase.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace service::testing {

class VncHelperTree : public HelperRecord {
public:
  // `withHelper` false leaves the helper out (a missing executable);
  // `executable` is what the helper's path leads to.
  explicit VncHelperTree(bool withHelper = true, const std::string& mode = "listen",
                         const std::string& executable = VNC_TEST_HELPER_EXE)
      : mPreviousAppFolder(hx::io::Path::mApplicationDirectory)
  {
    const std::string root = norvale::testing::testFolder() + "/app";
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/Contents").c_str(), 0700);
    ::mkdir((root + "/Contents/MacOS").c_str(), 0700);
    ::mkdir((root + "/Contents/Helpers").c_str(), 0700);
    helperPath = root + "/Contents/Helpers/nrvvncserver";
    ::unlink(helperPath.c_str());
    if (withHelper && ::symlink(executable.c_str(), helperPath.c_str()) != 0) std::abort();
    hx::io::Path::mApplicationDirectory = root + "/Contents/MacOS/";
    const std::string watchrun = NORVALE_WATCHRUN_PATH;
    hx::threading::ManagedProcessBase::setWatchrunFolder(watchrun.substr(0, watchrun.rfind('/') + 1));
    recordPath = norvale::testing::testFolder() + "/helper-record.txt";
    ::unlink(recordPath.c_str());
    ::setenv("NRV_TEST_VNC_RECORD", recordPath.c_str(), 1);
    gatePath = norvale::testing::testFolder() + "/helper-gate";
    ::unlink(gatePath.c_str());
    ::setenv("NRV_TEST_VNC_GATE", gatePath.c_str(), 1);
    setMode(mode);
  }
  ~VncHelperTree()
  {
    hx::io::Path::mApplicationDirectory = mPreviousAppFolder;
    hx::threading::ManagedProcessBase::setWatchrunFolder("");
    ::unsetenv("NRV_TEST_VNC_MODE");
    ::unsetenv("NRV_TEST_VNC_GATE");
    ::unsetenv("NRV_TEST_VNC_RECORD");
  }
  static void setMode(const std::string& mode) { ::setenv("NRV_TEST_VNC_MODE", mode.c_str(), 1); }
  // Lets a "late" helper bind: what the test does before it cannot race
  // with the helper's listening, however slow the machine.
  void openGate() const { std::ofstream made(gatePath); }

  std::string helperPath;
  std::string gatePath;

private:
  std::string mPreviousAppFolder;
};

}  // namespace service::testing
