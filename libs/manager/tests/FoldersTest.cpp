#include "io/unix/Folders.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using hx::platform::folderRoot;
using hx::platform::resolveFolder;

TEST(Folders, RootByEnvironmentAndUser)
{
  const struct {
    const char* norvaleRoot;
    const char* xdgDataHome;
    const char* home;
    bool runsAsRoot;
    const char* root;
  } cases[] = {
      {"/r", "/x", "/h", false, "/r"},
      {"/r/", nullptr, nullptr, true, "/r"},
      {"", "/x", "/h", true, "/var/lib/norvale"},
      {nullptr, "/x", "/h", true, "/var/lib/norvale"},
      {nullptr, "/x/", "/h", false, "/x/norvale"},
      {nullptr, "", "/h", false, "/h/.local/share/norvale"},
      {nullptr, nullptr, "/h/", false, "/h/.local/share/norvale"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folderRoot(c.norvaleRoot, c.xdgDataHome, c.home, c.runsAsRoot), c.root)
        << (c.norvaleRoot ? c.norvaleRoot : "-") << " " << (c.xdgDataHome ? c.xdgDataHome : "-") << " "
        << (c.home ? c.home : "-") << " " << c.runsAsRoot;
  }
}

TEST(Folders, MacFoldersLieUnderTheTestRootAndHome)
{
  const std::string root = std::getenv("NORVALE_ROOT");
  const std::string home = std::getenv("HOME");
  EXPECT_EQ(resolveFolder("/Users/Shared/norvale Software AG/tirem/Logging/"),
            root + "/Users/Shared/norvale Software AG/tirem/Logging/");
  EXPECT_EQ(resolveFolder("/Library/LaunchDaemons"), root + "/Library/LaunchDaemons");
  EXPECT_EQ(resolveFolder("~/Library/LaunchAgents"), home + "/Library/LaunchAgents");
  EXPECT_EQ(resolveFolder("~"), home);
  EXPECT_EQ(resolveFolder("relative/x"), "relative/x");
  EXPECT_EQ(resolveFolder("~user/x"), "~user/x");
}

TEST(Folders, TemporaryFolderFromTmpdir)
{
  const std::string tmp = std::getenv("TMPDIR");
  EXPECT_EQ(hx::platform::temporaryFolder(), tmp + "/");
  setenv("TMPDIR", (tmp + "//").c_str(), 1);
  EXPECT_EQ(hx::platform::temporaryFolder(), tmp + "/");
  setenv("TMPDIR", "relative", 1);
  EXPECT_EQ(hx::platform::temporaryFolder(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(hx::platform::temporaryFolder(), "/tmp/");
}

}  // namespace
