// The POSIX file operations under the settings stores and the zip
// extraction: the root of the fixed folders, folder creation and the
// permission change that refuses links, other kinds and other owners.
#include "io/unix/PosixFiles.h"

#include "TestFolders.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace posix = hx::io::posix;

mode_t permissions(const std::string& path)
{
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PosixFiles, FixedFolderRoot)
{
  const std::string base = norvale::testing::testFolder();
  setenv("NORVALE_ROOT", (base + "/chosen/").c_str(), 1);
  EXPECT_EQ(posix::fixedFolderRoot(), base + "/chosen");
  EXPECT_EQ(posix::resolveFixedFolder("/Users/Shared/norvale Software AG/tirem/Logging/"),
            base + "/chosen/Users/Shared/norvale Software AG/tirem/Logging/");

  // Only reading the answer below: nothing is created without NORVALE_ROOT.
  unsetenv("NORVALE_ROOT");
  if (::geteuid() == 0) {
    EXPECT_EQ(posix::fixedFolderRoot(), "/var/lib/norvale");
  } else {
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    EXPECT_EQ(posix::fixedFolderRoot(), base + "/data/norvale");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (base + "/home").c_str(), 1);
    EXPECT_EQ(posix::fixedFolderRoot(), base + "/home/.local/share/norvale");
  }
}

TEST(PosixFiles, CreateFolders)
{
  const std::string base = norvale::testing::testFolder() + "/made";
  EXPECT_EQ(posix::createFolders(base + "/a/b/c/", 0755), hx::NoError);
  EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
  EXPECT_EQ(posix::createFolders(base + "/a/b", 0755), hx::NoError);  // already there
  { std::ofstream(base + "/file"); }
  norvale::testing::LogCapture log;
  EXPECT_EQ(posix::createFolders(base + "/file/sub", 0755), hx::hx_IsNoDirectory);
  EXPECT_EQ(log.linesWith("could not create path '" + base + "/file'").size(), 1u);
}

TEST(PosixFiles, CreateEmptyFileLeavesExistingEntries)
{
  const std::string base = norvale::testing::testFolder();
  const std::string file = base + "/new.ini", target = base + "/target";
  EXPECT_EQ(posix::createEmptyFile(file, 0644), hx::NoError);
  EXPECT_TRUE(fs::is_regular_file(file));
  { std::ofstream(file) << "kept"; }
  EXPECT_EQ(posix::createEmptyFile(file, 0644), hx::NoError);
  EXPECT_EQ(fs::file_size(file), 4u);
  // A dangling link is not followed to create its target.
  fs::create_symlink(target, base + "/link");
  EXPECT_EQ(posix::createEmptyFile(base + "/link", 0644), hx::NoError);
  EXPECT_FALSE(fs::exists(target));
}

TEST(PosixFiles, SetPermissions)
{
  const std::string base = norvale::testing::testFolder();
  const std::string file = base + "/f", folder = base + "/d", link = base + "/l";
  { std::ofstream(file) << "x"; }
  fs::create_directory(folder);
  fs::create_symlink(file, link);
  ::chmod(file.c_str(), 0600);

  EXPECT_EQ(posix::setPermissions(file, false, 0644), hx::NoError);
  EXPECT_EQ(permissions(file), 0644u);
  EXPECT_EQ(posix::setPermissions(folder, true, 0750), hx::NoError);
  EXPECT_EQ(permissions(folder), 0750u);

  norvale::testing::LogCapture log;
  const struct {
    std::string path;
    bool folder;
    const char* logged;
  } refused[] = {
      {link, false, "symbolic link"},
      {folder, false, "no regular file"},
      {file, true, "cannot be opened"},
      {base + "/missing", false, "cannot be opened"},
  };
  for (const auto& c : refused) {
    EXPECT_NE(posix::setPermissions(c.path, c.folder, 0666), hx::NoError) << c.path;
    EXPECT_FALSE(log.linesWith(c.logged).empty()) << c.path;
  }
  EXPECT_EQ(permissions(file), 0644u);
  EXPECT_EQ(permissions(folder), 0750u);
}

}  // namespace
