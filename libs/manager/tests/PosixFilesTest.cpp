// The POSIX file operations under the settings stores and the zip
// extraction: folder creation with a chosen mode, and taking a shared entry
// into use, which creates a missing file exclusively with its exact mode and
// refuses links and other kinds. (Entries of other owners: the settings
// store's tests.)
#include "io/unix/PosixFiles.h"

#include "TestFolders.h"
#include "support/FileTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace posixfiles = hx::io::posix;

using norvale::testing::permissionsOf;

TEST(PosixFiles, CreateFolders)
{
  const std::string base = norvale::testing::testFolder() + "/made";
  EXPECT_EQ(posixfiles::createFolders(base + "/a/b/c/", 0755), hx::NoError);
  EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
  EXPECT_EQ(posixfiles::createFolders(base + "/a/b", 0755), hx::NoError);  // already there
  { std::ofstream(base + "/file"); }
  norvale::testing::LogCapture log;
  EXPECT_EQ(posixfiles::createFolders(base + "/file/sub", 0755), hx::hx_IsNoDirectory);
  EXPECT_EQ(log.linesWith("could not create path '" + base + "/file'").size(), 1u);
}

TEST(PosixFiles, ClaimOwnEntryCreatesOrTakesAndSetsTheMode)
{
  const std::string base = norvale::testing::testFolder();
  const std::string made = base + "/new.ini", kept = base + "/kept.ini", folder = base + "/d";
  // The mode is exact whatever the mask says.
  const mode_t mask = ::umask(077);
  EXPECT_EQ(posixfiles::claimOwnEntry(made, false, 0644), hx::NoError);
  ::umask(mask);
  EXPECT_TRUE(fs::is_regular_file(made));
  EXPECT_EQ(fs::file_size(made), 0u);
  EXPECT_EQ(permissionsOf(made), 0644u);

  { std::ofstream(kept) << "kept"; }
  ::chmod(kept.c_str(), 0666);
  EXPECT_EQ(posixfiles::claimOwnEntry(kept, false, 0644), hx::NoError);
  EXPECT_EQ(permissionsOf(kept), 0644u);
  EXPECT_EQ(fs::file_size(kept), 4u);

  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0777);
  EXPECT_EQ(posixfiles::claimOwnEntry(folder + "/", true, 0755), hx::NoError);
  EXPECT_EQ(permissionsOf(folder), 0755u);
}

TEST(PosixFiles, ClaimOwnEntryRefusesLinksOtherKindsAndMissingFolders)
{
  const std::string base = norvale::testing::testFolder();
  const std::string file = base + "/f", folder = base + "/d", target = base + "/target";
  { std::ofstream(file) << "x"; }
  ::chmod(file.c_str(), 0600);
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  fs::create_symlink(file, base + "/link");
  fs::create_symlink(folder, base + "/folder link");
  fs::create_symlink(target, base + "/dangling");
  ASSERT_EQ(::mkfifo((base + "/fifo").c_str(), 0666), 0);

  norvale::testing::LogCapture log;
  const struct {
    std::string path;
    bool folder;
    const char* logged;
  } refused[] = {
      {base + "/link", false, "it is a symbolic link"},
      {base + "/folder link", true, "it is a symbolic link"},
      {base + "/folder link/", true, "it is a symbolic link"},
      {base + "/dangling", false, "it is a symbolic link"},
      {base + "/fifo", false, "it is no regular file"},
      {folder, false, "it is no regular file"},
      {file, true, "it is no folder"},
      {base + "/missing", true, "it cannot be opened"},
  };
  for (const auto& c : refused) {
    EXPECT_NE(posixfiles::claimOwnEntry(c.path, c.folder, 0644), hx::NoError) << c.path;
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u) << c.path;
    EXPECT_NE(lines[0].text.find(c.logged), std::string::npos) << lines[0].text;
  }
  EXPECT_EQ(permissionsOf(file), 0600u);
  EXPECT_EQ(permissionsOf(folder), 0700u);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(base + "/missing"));
}

}  // namespace
