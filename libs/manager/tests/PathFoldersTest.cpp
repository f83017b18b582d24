#include "io/File.h"
#include "io/Path.h"

#include "support/ChildProcess.h"
#include "support/FileTesting.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hx::io::Path;
using norvale::testing::entryExists;
using norvale::testing::inTestFolder;
using norvale::testing::writeFile;

TEST(PathFolders, FoldersFollowHomeRootAndTmpdir)
{
  setenv("HOME", "/Users/a", 1);
  Path::Init();
  EXPECT_EQ(Path::mUserDirectory, "/Users/a/");
  EXPECT_EQ(Path::mApplicationStorageDirectory, "/Users/a/");
  EXPECT_EQ(Path::mLocalApplicationStorageDirectory, "/Users/a/");
  EXPECT_EQ(Path::mDocumentsDirectory, "/Users/a/");
  EXPECT_EQ(Path::mDesktopDirectory, "/Users/a/Desktop/");
  const std::string tmp = std::getenv("TMPDIR");
  EXPECT_EQ(Path::mTempDirectory, tmp + "/");
  EXPECT_EQ(Path::mInternetCacheDirectory, tmp + "/");
  EXPECT_EQ(Path::mCommonApplicationStorageDirectory, std::string(std::getenv("NORVALE_ROOT")) + "/Users/Shared/");
  EXPECT_TRUE(Path::mRecentDocumentsDirectory.empty());
  EXPECT_TRUE(Path::mCommandLineArgs.empty());
}

TEST(PathFolders, WithoutHomeTheUserFolderIsTmpAndOneLineIsPrinted)
{
  unsetenv("HOME");
  ::testing::internal::CaptureStdout();
  Path::Init();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Path::mUserDirectory, "/tmp/");
  EXPECT_EQ(Path::mDesktopDirectory, "/tmp/Desktop/");
  EXPECT_NE(printed.find("): P-T: $"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" : Could not figure out home directory, using /tmp\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
}

TEST(PathFolders, ExecutableAndItsFolder)
{
  Path::Init();
  ASSERT_FALSE(Path::mProcessPathWithName.empty());
  EXPECT_EQ(Path::mProcessPathWithName.rfind(Path::mApplicationDirectory, 0), 0u);
  EXPECT_EQ(Path::mApplicationDirectory.back(), '/');
  EXPECT_EQ(Path::mProcessPathWithName.find('/', Path::mApplicationDirectory.size()), std::string::npos);
  EXPECT_EQ(::access(Path::mProcessPathWithName.c_str(), X_OK), 0);
}

TEST(PathFolders, CommandLineOfTheQtApplication)
{
  if (QCoreApplication::instance()) GTEST_SKIP() << "another application object exists";
  std::string program = "/opt/prog";
  std::string a = "a";
  std::string b = "b";
  int argc = 3;
  char* argv[] = {program.data(), a.data(), b.data(), nullptr};
  QCoreApplication application(argc, argv);
  Path::Init();
  EXPECT_EQ(Path::mCommandLine, " /opt/prog a b");
}

TEST(PathFolders, CommandLineWithoutQtApplicationIsTheProcessArguments)
{
  if (QCoreApplication::instance()) GTEST_SKIP() << "an application object exists";
  const std::string line = hx::io::getCommandLine();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line[0], ' ');
  const std::string self = ::testing::internal::GetArgvs()[0];
  EXPECT_EQ(line.rfind(" " + self, 0), 0u) << line;
}

TEST(PathFolders, TemporaryNamesAreNewNamesInTheTemporaryFolder)
{
  Path::Init();
  const std::string folder = Path::mTempDirectory;
  const std::string first = Path::GetTemporaryFileName();
  std::string second;
  EXPECT_TRUE(Path::GetTemporaryFileName(second));
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    ASSERT_EQ(name.size(), folder.size() + 36 + 4) << name;
    EXPECT_EQ(name.rfind(folder, 0), 0u);
    const std::string random = name.substr(folder.size(), 36);
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(random[i], '-') << name;
    EXPECT_EQ(random[14], '4') << name;
    EXPECT_EQ(random[19], 'y') << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_FALSE(entryExists(name));
  }
  const std::string folderName = Path::GetTemporaryPathName();
  EXPECT_EQ(folderName.size(), folder.size() + 41);
  EXPECT_EQ(folderName.back(), '/');
}

TEST(PathFolders, TemporaryNamesAreCreatedExclusively)
{
  Path::Init();
  const std::string victim = inTestFolder("victim.txt");
  writeFile(victim, "keep");
  const std::string planted = Path::GetTemporaryFileName();
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  hx::io::File file;
  EXPECT_FALSE(file.Open(planted, "wb"));
  const std::string occupied = Path::GetTemporaryFileName();
  writeFile(occupied, "other");
  EXPECT_FALSE(file.Open(occupied, "w"));
  EXPECT_EQ(norvale::testing::readFile(victim), "keep");
  EXPECT_EQ(norvale::testing::readFile(occupied), "other");

  const std::string fresh = Path::GetTemporaryFileName();
  ASSERT_TRUE(file.Open(fresh, "wb"));
  EXPECT_EQ(file.Write("new"), 3u);
  EXPECT_TRUE(file.Close());
  // Reading and appending to one's own temporary file stay possible.
  EXPECT_TRUE(file.Open(fresh, "ab"));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(norvale::testing::readFile(fresh), "new");
}

TEST(PathFolders, RootListAndLogFileName)
{
  std::list<std::string> roots{"x"};
  EXPECT_EQ(Path::ListRootDirectories(roots), hx::NoError);
  EXPECT_EQ(roots, (std::list<std::string>{"x", "/"}));

  Path::setLogFileName("logs/../run.log");
  EXPECT_EQ(Path::mLogFileName, Path::GetWorkingDirectory().GetCanonicalPath() + "run.log");
  Path::setLogFileName("/var/log/a.txt");
  EXPECT_EQ(Path::mLogFileName, "/var/log/a.txt");
}

}  // namespace
