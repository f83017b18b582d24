#include "io/File.h"
#include "io/Path.h"

#include "support/ChildProcess.h"
#include "support/FileTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <list>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace hx::io;
using norvale::testing::entryExists;
using norvale::testing::inTestFolder;
using norvale::testing::makeFolder;
using norvale::testing::modeOf;
using norvale::testing::readFile;
using norvale::testing::runUnprivileged;
using norvale::testing::unprivilegedFolder;
using norvale::testing::writeFile;

class PathOperations : public ::testing::Test {
protected:
  void SetUp() override
  {
    mMask = ::umask(022);
    Path::Init();
  }
  void TearDown() override { ::umask(mMask); }

private:
  mode_t mMask = 0;
};

struct Reports {
  struct Report {
    Path::Progress progress;
    hx::ErrorID result;
    bool finished;
  };
  std::vector<Report> calls;
  static bool record(void* pointer, const Path::Progress& progress, hx::ErrorID result, bool finished)
  {
    static_cast<Reports*>(pointer)->calls.push_back({progress, result, finished});
    return true;
  }
};

long modificationTime(const std::string& path)
{
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mtime;
}

TEST_F(PathOperations, CreatePathMakesTheWholeChain)
{
  const std::string base = inTestFolder("chain");
  makeFolder(base, 0755);
  EXPECT_EQ(CreatePath(base + "/a/b/c/", false), hx::NoError);
  for (const char* folder : {"/a", "/a/b", "/a/b/c"}) EXPECT_EQ(modeOf(base + folder), 0755) << folder;

  // An existing folder is left as it is.
  ::chmod((base + "/a").c_str(), 0700);
  EXPECT_EQ(CreatePath(base + "/a", false), hx::NoError);
  EXPECT_EQ(modeOf(base + "/a"), 0700);

  // A file path makes only the folders above the file.
  EXPECT_EQ(CreatePath(base + "/x/y.txt", true), hx::NoError);
  EXPECT_TRUE(entryExists(base + "/x"));
  EXPECT_FALSE(entryExists(base + "/x/y.txt"));

  EXPECT_EQ(Path().CreatePath(), hx::hx_IsNoDirectory);
}

TEST_F(PathOperations, NewFoldersTakeOverTheOpennessOfTheirParent)
{
  const std::string shared = inTestFolder("shared");
  makeFolder(shared, 01777);
  EXPECT_EQ(CreatePath(shared + "/logs/today/", false), hx::NoError);
  EXPECT_EQ(modeOf(shared + "/logs"), 01777);
  EXPECT_EQ(modeOf(shared + "/logs/today"), 01777);
}

TEST_F(PathOperations, CreatePathFailsWhereAFileIsInTheWay)
{
  const std::string file = inTestFolder("blocker");
  writeFile(file, "x");
  norvale::testing::LogCapture log;
  EXPECT_NE(CreatePath(file + "/", false), hx::NoError);
  EXPECT_NE(CreatePath(file + "/below/", false), hx::NoError);
  EXPECT_EQ(log.linesWith("ACE could not create path '" + file + "' due to: ").size(), 2u);
  EXPECT_EQ(log.linesWith("could not create path '" + file + "/below/' due to: ").size(), 1u);
  EXPECT_EQ(readFile(file), "x");
}

TEST_F(PathOperations, CreatePathDeniedToAnUnprivilegedUser)
{
  const int code = runUnprivileged([] {
    const std::string closed = unprivilegedFolder() + "/closed";
    if (::mkdir(closed.c_str(), 0555) != 0) return 10;
    norvale::testing::LogCapture log;
    if (CreatePath(closed + "/new/", false) != hx::hx_AccessDenied) return 11;
    return log.linesWith("ACE could not create path '" + closed + "/new' due to: hx_AccessDenied").size() == 1 ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(PathOperations, RemoveCountsFilesAndFolders)
{
  const std::string tree = inTestFolder("tree");
  writeFile(tree + "/one", "1");
  writeFile(tree + "/sub/two", "2");
  writeFile(tree + "/sub/three", "3");
  int count = 10;
  EXPECT_EQ(Remove(tree + "/sub", false, &count), hx::NoError);
  EXPECT_EQ(count, 13);
  count = 0;
  EXPECT_EQ(Remove(tree, false, &count), hx::NoError);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(entryExists(tree));
}

TEST_F(PathOperations, RemoveAFileTree)
{
  const std::string tree = inTestFolder("tree");
  writeFile(tree + "/a", "1");
  writeFile(tree + "/d1/b", "2");
  writeFile(tree + "/d1/d2/c", "3");
  int count = 0;
  EXPECT_EQ(Remove(tree + "/d1", false, &count), hx::NoError);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Remove(tree + "/a", true, nullptr), hx::NoError);
  EXPECT_FALSE(entryExists(tree + "/a"));
}

TEST_F(PathOperations, RemoveStopsAtTheDepthLimit)
{
  const std::string top = inTestFolder("deep");
  std::string folder = top;
  for (int level = 0; level <= 40; ++level) {
    writeFile(folder + "/file", "x");
    folder += "/d";
  }
  norvale::testing::LogCapture log;
  int count = 0;
  const hx::ErrorID result = Remove(top, false, &count);
  EXPECT_NE(result, hx::NoError);
  EXPECT_NE(result, hx::hx_PathNameToLong);
  EXPECT_EQ(log.linesWith("is deeper than supported!").size(), 1u);
  // Levels 0 to 31 lost their files; level 32 kept everything.
  std::string level = top;
  for (int depth = 0; depth < 32; ++depth) {
    EXPECT_TRUE(entryExists(level)) << depth;
    EXPECT_FALSE(entryExists(level + "/file")) << depth;
    level += "/d";
  }
  EXPECT_TRUE(entryExists(level + "/file"));
  EXPECT_TRUE(entryExists(level + "/d/d/d/d/d/d/d/d/file"));
  EXPECT_EQ(count, 32);
}

TEST_F(PathOperations, RemoveNeverFollowsSymbolicLinks)
{
  const std::string other = inTestFolder("other");
  writeFile(other + "/precious", "keep");
  const std::string tree = inTestFolder("tree");
  writeFile(tree + "/file", "x");
  ASSERT_EQ(::symlink(other.c_str(), (tree + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((other + "/precious").c_str(), (tree + "/filelink").c_str()), 0);
  const std::string startLink = inTestFolder("start");
  ASSERT_EQ(::symlink(other.c_str(), startLink.c_str()), 0);

  int count = 0;
  EXPECT_EQ(Remove(tree, false, &count), hx::NoError);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Remove(startLink, false, &count), hx::NoError);
  EXPECT_EQ(count, 5);
  EXPECT_FALSE(entryExists(startLink));
  EXPECT_EQ(readFile(other + "/precious"), "keep");
}

TEST_F(PathOperations, RemoveGoesOnPastEntriesItCannotRemove)
{
  const int code = runUnprivileged([] {
    const std::string tree = unprivilegedFolder() + "/tree";
    const std::string locked = tree + "/locked";
    if (::mkdir(tree.c_str(), 0755) != 0 || ::mkdir(locked.c_str(), 0755) != 0) return 10;
    writeFile(locked + "/stuck", "x");
    writeFile(tree + "/free", "x");
    ::chmod(locked.c_str(), 0555);
    int count = 0;
    const hx::ErrorID result = Remove(tree, false, &count);
    ::chmod(locked.c_str(), 0755);
    if (result == hx::NoError) return 11;
    if (removeFile(Path(locked + "/stuck", true)) != hx::NoError) return 12;
    return count == 1 && !entryExists(tree + "/free") ? 0 : 13;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(PathOperations, RemoveFileDeniedIsTriedOnceMoreAndReported)
{
  const int code = runUnprivileged([] {
    const std::string folder = unprivilegedFolder() + "/ro";
    if (::mkdir(folder.c_str(), 0755) != 0) return 10;
    writeFile(folder + "/f", "x", 0444);
    ::chmod(folder.c_str(), 0555);
    const hx::ErrorID result = removeFile(Path(folder + "/f", true));
    // The retry gave the owner the write permission, which does not help in a
    // closed folder on this platform.
    const int mode = modeOf(folder + "/f");
    ::chmod(folder.c_str(), 0755);
    return result == hx::hx_AccessDenied && mode == 0644 ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(PathOperations, ListDirectoryAppendsNamesWithoutDots)
{
  const std::string folder = inTestFolder("list");
  writeFile(folder + "/a", "");
  makeFolder(folder + "/b");
  std::list<std::string> names{"kept"};
  EXPECT_EQ(Path(folder, false).ListDirectory(names), hx::NoError);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.front(), "kept");
  std::vector<std::string> found(std::next(names.begin()), names.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a", "b"}));

  EXPECT_EQ(Path(folder + "/a", false).ListDirectory(names), hx::hx_IsNoDirectory);
  EXPECT_EQ(Path(folder + "/none", false).ListDirectory(names), hx::hx_IsNoDirectory);
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(PathOperations, ListDirectoryOfAClosedFolder)
{
  const int code = runUnprivileged([] {
    const std::string closed = unprivilegedFolder() + "/closed";
    if (::mkdir(closed.c_str(), 0) != 0) return 10;
    std::list<std::string> names;
    return Path(closed, false).ListDirectory(names) == hx::hx_CouldNotOpenDirectory ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
}

struct ScanLog {
  std::vector<std::pair<Path::ScanResult, bool>> calls;
  bool answer = true;
  static bool record(void* pointer, const Path::ScanResult& result, bool finished)
  {
    auto* log = static_cast<ScanLog*>(pointer);
    log->calls.emplace_back(result, finished);
    return log->answer;
  }
};

TEST_F(PathOperations, ScanCountsEverythingBelowTheFolder)
{
  const std::string folder = inTestFolder("scan");
  writeFile(folder + "/a", "0123456789");
  writeFile(folder + "/s1/b", "0123456789", 0444);
  writeFile(folder + "/s1/s2/c", "0123456789");
  const std::string outside = inTestFolder("outside");
  writeFile(outside + "/big", std::string(1000, 'x'));
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/s1/link").c_str()), 0);

  ScanLog log;
  EXPECT_EQ(Path(folder, false).scanDirectory(&ScanLog::record, &log, 60000), hx::NoError);
  ASSERT_EQ(log.calls.size(), 1u);
  const Path::ScanResult& result = log.calls[0].first;
  EXPECT_TRUE(log.calls[0].second);
  // The link to a folder is a folder, but what it leads to is not counted.
  EXPECT_EQ(result.folderCount, 3);
  EXPECT_EQ(result.fileCount, 3);
  EXPECT_EQ(result.byteCount, 30);
  EXPECT_EQ(result.attributesSeenSet, ATTR_READONLY);
  EXPECT_EQ(result.attributesSeenClear, ATTR_READONLY);

  EXPECT_EQ(Path(folder + "/a", true).scanDirectory(&ScanLog::record, &log, 0), hx::hx_IsNoDirectory);
}

TEST_F(PathOperations, ScanStopsWhenTheCallbackSaysSo)
{
  const std::string folder = inTestFolder("scan");
  for (int i = 0; i < 5; ++i) writeFile(folder + "/s" + std::to_string(i) + "/f", "x");
  ScanLog log;
  log.answer = false;
  EXPECT_EQ(Path(folder, false).scanDirectory(&ScanLog::record, &log, 0), hx::hx_UserCanceldAction);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_FALSE(log.calls[0].second);

  ScanLog all;
  EXPECT_EQ(Path(folder, false).scanDirectory(&ScanLog::record, &all, 0), hx::NoError);
  EXPECT_GE(all.calls.size(), 2u);
  EXPECT_TRUE(all.calls.back().second);
  EXPECT_EQ(all.calls.back().first.fileCount, 5);
}

TEST_F(PathOperations, CopyIntoAFolderKeepsPermissionsAndDate)
{
  const std::string source = inTestFolder("src/data.bin");
  const std::string contents(3000, 'q');
  writeFile(source, contents, 0444);
  timespec times[2] = {{1100000000, 0}, {1100000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  const std::string target = inTestFolder("dst");
  makeFolder(target);
  for (const std::string& text : {target, target + "/"}) {
    ::unlink((target + "/data.bin").c_str());
    Reports reports;
    EXPECT_EQ(Path::copyFile(text, source, &Reports::record, &reports, CM_NONE), hx::NoError);
    EXPECT_EQ(readFile(target + "/data.bin"), contents);
    EXPECT_EQ(modeOf(target + "/data.bin"), 0444);
    EXPECT_EQ(modificationTime(target + "/data.bin"), 1100000000);
    ASSERT_EQ(reports.calls.size(), 1u);
    EXPECT_EQ(reports.calls[0].progress.total, 3000u);
    EXPECT_EQ(reports.calls[0].progress.done, 3000u);
    EXPECT_EQ(reports.calls[0].result, hx::NoError);
    EXPECT_TRUE(reports.calls[0].finished);
  }
}

TEST_F(PathOperations, CopyOntoItselfDoesNothing)
{
  const std::string source = inTestFolder("same/file");
  writeFile(source, "intact");
  Reports reports;
  EXPECT_EQ(Path::copyFile(source, source, &Reports::record, &reports, CM_NONE), hx::NoError);
  EXPECT_EQ(Path::copyFile(inTestFolder("same"), source, &Reports::record, &reports, CM_NONE), hx::NoError);
  EXPECT_TRUE(reports.calls.empty());
  EXPECT_EQ(readFile(source), "intact");
}

TEST_F(PathOperations, CopyFailures)
{
  const std::string source = inTestFolder("a");
  writeFile(source, "new");
  const std::string existing = inTestFolder("b");
  writeFile(existing, "old");
  Reports reports;
  EXPECT_EQ(Path::copyFile(existing, inTestFolder("missing"), &Reports::record, &reports, CM_NONE),
            hx::hx_FileDoesNotExists);
  ASSERT_EQ(reports.calls.size(), 1u);
  EXPECT_EQ(reports.calls[0].result, hx::hx_FileDoesNotExists);
  EXPECT_TRUE(reports.calls[0].finished);

  // A link planted at the target name is not written through.
  const std::string victim = inTestFolder("victim");
  writeFile(victim, "victim");
  const std::string planted = inTestFolder("planted");
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  EXPECT_EQ(Path::copyFile(planted, source, nullptr, nullptr, CM_NONE), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(readFile(victim), "victim");

  EXPECT_EQ(Path::copyFile(existing, source, nullptr, nullptr, CM_NONE), hx::NoError);
  EXPECT_EQ(readFile(existing), "new");
}

TEST_F(PathOperations, KeepExistingLeavesTheTargetAsItIs)
{
  using Operation = hx::ErrorID (*)(const std::string&, const std::string&, Path::ProgressCallback, void*,
                                    CopyMoveFlags);
  for (const Operation operation : {&Path::copyFile, &Path::moveFile}) {
    const std::string source = inTestFolder("keep/source");
    const std::string target = inTestFolder("keep/target");
    writeFile(source, "new");
    writeFile(target, "old");
    Reports reports;
    EXPECT_EQ(operation(target, source, &Reports::record, &reports, CM_KEEP_EXISTING), hx::hx_CouldNotWriteFile);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(source), "new");
    EXPECT_TRUE(reports.calls.empty());
  }
}

TEST_F(PathOperations, MoveReportsTheSizeAndReplacesAnExistingTarget)
{
  const std::string source = inTestFolder("m/source");
  writeFile(source, "12345");
  const std::string target = inTestFolder("m/target");
  writeFile(target, "old");
  Reports reports;
  EXPECT_EQ(Path::moveFile(target, source, &Reports::record, &reports, CM_NONE), hx::NoError);
  EXPECT_EQ(readFile(target), "12345");
  EXPECT_FALSE(entryExists(source));
  ASSERT_EQ(reports.calls.size(), 1u);
  EXPECT_EQ(reports.calls[0].progress.total, 5u);
  EXPECT_EQ(reports.calls[0].progress.done, 0u);
  EXPECT_EQ(reports.calls[0].result, hx::NoError);

  const std::string folder = inTestFolder("m/into");
  makeFolder(folder);
  EXPECT_EQ(Path::moveFile(folder, target, nullptr, nullptr, CM_KEEP_EXISTING), hx::NoError);
  EXPECT_EQ(readFile(folder + "/target"), "12345");

  EXPECT_EQ(Path::moveFile(target, source, &Reports::record, &reports, CM_NONE), hx::hx_DoesNotExists);
  EXPECT_EQ(reports.calls.back().result, hx::hx_DoesNotExists);
}

TEST_F(PathOperations, MoveToTrashKeepsWhatIsAlreadyThere)
{
  const std::string home = Path::mUserDirectory;
  writeFile(home + "x.txt", "first");
  EXPECT_EQ(Path(home + "x.txt", true).MoveToTrash(), hx::NoError);
  EXPECT_EQ(readFile(home + ".Trash/x.txt"), "first");
  EXPECT_EQ(modeOf(home + ".Trash"), 0700);
  EXPECT_FALSE(entryExists(home + "x.txt"));

  writeFile(home + "x.txt", "second");
  EXPECT_EQ(Path(home + "x.txt", true).MoveToTrash(), hx::NoError);
  writeFile(home + "x.txt", "third");
  EXPECT_EQ(Path(home + "x.txt", true).MoveToTrash(), hx::NoError);
  makeFolder(home + "folder");
  EXPECT_EQ(Path(home + "folder", false).MoveToTrash(), hx::NoError);
  EXPECT_EQ(readFile(home + ".Trash/x.txt"), "first");
  EXPECT_EQ(readFile(home + ".Trash/x 2.txt"), "second");
  EXPECT_EQ(readFile(home + ".Trash/x 3.txt"), "third");
  EXPECT_TRUE(entryExists(home + ".Trash/folder"));
  EXPECT_EQ(Path(home + "x.txt", true).MoveToTrash(), hx::hx_DoesNotExists);
}

TEST_F(PathOperations, ExecutableFlag)
{
  const std::string tool = inTestFolder("tool");
  writeFile(tool, "#!/bin/sh\n", 0600);
  EXPECT_EQ(File::setExecutableFlag(tool), hx::NoError);
  EXPECT_EQ(modeOf(tool), 0755);
  EXPECT_EQ(File::setExecutableFlag(inTestFolder("missing")), hx::hx_CouldNotWriteFile);
}

TEST_F(PathOperations, OpenToEverybodyMakesTheFolderAndOpensTheFile)
{
  const std::string folder = inTestFolder("root/Users/Shared/product/Logging");
  const std::string file = folder + "/log.txt";
  allowRdWrAccessByEverybody(file, true);
  EXPECT_EQ(modeOf(folder), 01777);
  writeFile(file, "x", 0700);
  allowRdWrAccessByEverybody(file, true);
  EXPECT_EQ(modeOf(file), 0666);
  const std::string other = inTestFolder("plain");
  makeFolder(other, 0700);
  allowRdWrAccessByEverybody(other, false);
  EXPECT_EQ(modeOf(other), 01777);
}

// A user who can write into the shared folder plants links under the names a
// privileged process is about to open up to everybody.
TEST_F(PathOperations, OpenToEverybodyDoesNotFollowPlantedLinks)
{
  const std::string folder = inTestFolder("shared");
  makeFolder(folder, 01777);
  const std::string secret = inTestFolder("secret");
  writeFile(secret, "secret", 0600);
  ASSERT_EQ(::symlink(secret.c_str(), (folder + "/log.txt").c_str()), 0);
  const std::string privateFolder = inTestFolder("private");
  makeFolder(privateFolder, 0700);
  ASSERT_EQ(::symlink(privateFolder.c_str(), (folder + "/Logging").c_str()), 0);

  norvale::testing::LogCapture log;
  allowRdWrAccessByEverybody(folder + "/log.txt", true);
  allowRdWrAccessByEverybody(folder + "/Logging", false);
  allowRdWrAccessByEverybody(folder + "/Logging/log.txt", true);
  EXPECT_EQ(modeOf(secret), 0600);
  EXPECT_EQ(modeOf(privateFolder), 0700);
  EXPECT_EQ(log.linesWith("refused to change the permissions of").size(), 3u);
}

}  // namespace
