// Test entry point shared by every test executable of the tree.
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {
class FolderListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { norvale::testing::enterTestFolder(); }
  void OnTestEnd(const ::testing::TestInfo&) override { norvale::testing::leaveTestFolder(); }
};
}  // namespace

int main(int argc, char** argv)
{
  // Widgets and the application object run without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FolderListener);
  // The first test folder also serves code that runs before any test starts.
  norvale::testing::enterTestFolder();
  const int rc = RUN_ALL_TESTS();
  norvale::testing::leaveTestFolder();
  return rc;
}
