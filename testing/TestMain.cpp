// Test entry point shared by every test executable of the tree.
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
  // Widgets and the application object run without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  norvale::testing::giveEachTestItsFolder();
  // The first test folder also serves code that runs before any test starts.
  norvale::testing::enterTestFolder();
  const int rc = RUN_ALL_TESTS();
  norvale::testing::leaveTestFolder();
  return rc;
}
