// Entry point of the screen tests: the tests run under an X server and a
// window manager of their own (see VirtualDisplay.h) with Qt's xcb
// platform, so that windows are real X windows whose pictures, sizes and
// stacking the server reports. One application object serves every test of
// the run; each test still gets folders of its own.
#include "TestFolders.h"
#include "VirtualDisplay.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

// A screen-test executable whose code runs on the main thread's queue of
// the program's thread model defines this to make the program's own
// application object; every other one gets a plain QApplication.
std::unique_ptr<QApplication> makeScreenTestApplication(int& argc, char** argv) __attribute__((weak));

// What the desktop's libraries keep until the process ends (the D-Bus
// connection of the desktop services, font caches) is no leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  norvale::testing::VirtualDisplay display;
  std::string error;
  if (!display.start(error)) {
    std::fprintf(stderr, "screen tests: %s\n", error.c_str());
    return 1;
  }
  ::setenv("DISPLAY", display.name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The desktop's scaling must not change the sizes the tests check.
  ::unsetenv("QT_SCALE_FACTOR");
  ::unsetenv("QT_SCREEN_SCALE_FACTORS");
  ::setenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0", 1);

  norvale::testing::giveEachTestItsFolder();
  // The application is made in the first test folder (its caches and
  // settings go there).
  norvale::testing::enterTestFolder();
  int rc = 0;
  {
    std::unique_ptr<QApplication> app = makeScreenTestApplication != nullptr
                                            ? makeScreenTestApplication(argc, argv)
                                            : std::make_unique<QApplication>(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  norvale::testing::leaveTestFolder();
  display.stop();
  return rc;
}
