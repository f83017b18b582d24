#include "io/Icon.h"
#include "io/Path.h"

#include "support/FileTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace hx::io;
using norvale::testing::inTestFolder;
using norvale::testing::makeFolder;
using norvale::testing::modeOf;
using norvale::testing::writeFile;

// Sets the entry's access and modification times to `seconds` since 1970.
void touch(const std::string& path, long seconds)
{
  timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Listener : public NotifyInterface {
public:
  void onChange(Notify kind) override { calls.push_back(kind); }
  std::vector<Notify> calls;
};

TEST(PathAttributes, ModesReadAsAttributes)
{
  const struct {
    mode_t mode;
    std::uint32_t attributes;
  } cases[] = {
      {0644, ATTR_EXISTS | ATTR_FILE},
      {0444, ATTR_EXISTS | ATTR_FILE | ATTR_READONLY},
      {0777, ATTR_EXISTS | ATTR_FILE | ATTR_EXECUTABLE | ATTR_EVERYBODY},
      {0641, ATTR_EXISTS | ATTR_FILE | ATTR_EXECUTABLE},
      {0577, ATTR_EXISTS | ATTR_FILE | ATTR_READONLY | ATTR_EXECUTABLE},
  };
  for (const auto& c : cases) {
    const std::string file = inTestFolder("f" + std::to_string(c.mode));
    writeFile(file, "12345", c.mode);
    const Path path(file, true);
    EXPECT_EQ(path.getAttributes(), c.attributes) << std::oct << c.mode;
    EXPECT_EQ(path.Length(), 5);
  }
}

TEST(PathAttributes, FolderAndFileAdoptTheKindOfTheirEntry)
{
  const std::string folder = inTestFolder("dir");
  makeFolder(folder, 0755);
  Path asFile(folder, true);
  EXPECT_EQ(asFile.getAttributes(), ATTR_EXISTS | ATTR_DIRECTORY | ATTR_EXECUTABLE);
  EXPECT_EQ(asFile.Length(), 0);
  EXPECT_FALSE(asFile.isFile());
  EXPECT_TRUE(asFile.CheckPathFormat());
  EXPECT_EQ(asFile.GetCanonicalPath(), folder + "/");

  const std::string file = inTestFolder("dir/file.txt");
  writeFile(file, "abc");
  Path asFolder(file, false);
  EXPECT_EQ(asFolder.getAttributes() & (ATTR_FILE | ATTR_DIRECTORY), ATTR_FILE);
  EXPECT_TRUE(asFolder.isFile());
  EXPECT_TRUE(asFolder.CheckPathFormat());
  EXPECT_EQ(asFolder.GetCanonicalPath(), file);
  EXPECT_EQ(asFolder.Length(), 3);
}

TEST(PathAttributes, MissingEntryKeepsItsDates)
{
  const std::string file = inTestFolder("gone.txt");
  writeFile(file, "x");
  Path path(file, true);
  const std::tm seen = path.getModificationDate();
  EXPECT_NE(seen.tm_year, 0);
  ::unlink(file.c_str());
  path.refreshFlags();
  EXPECT_EQ(path.getAttributes(), 0u);
  EXPECT_EQ(path.Length(), -1);
  EXPECT_EQ(path.getModificationDate().tm_year, seen.tm_year);
  EXPECT_FALSE(exist(file));
  EXPECT_EQ(Path(inTestFolder("never"), false).Length(), -1);
}

TEST(PathAttributes, SetAttributesChangesPermissions)
{
  const struct {
    bool folder;
    mode_t before;
    Attribute attributes;
    int after;
  } cases[] = {
      {false, 0644, ATTR_READONLY, 0444},
      {false, 0755, ATTR_NONE, 0644},
      {false, 0600, ATTR_EVERYBODY, 0666},
      {false, 0444, ATTR_EXECUTABLE, 0744},
      {false, 04755, ATTR_EXECUTABLE, 04755},
      {true, 0755, ATTR_EVERYBODY | ATTR_DIRECTORY, 01777},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string entry = inTestFolder("e" + std::to_string(++n));
    if (c.folder)
      makeFolder(entry, c.before);
    else
      writeFile(entry, "x", c.before);
    Path path(entry, !c.folder);
    EXPECT_EQ(path.setAttributes(c.attributes), hx::NoError) << n;
    EXPECT_EQ(modeOf(entry), c.after) << n;
  }
  EXPECT_EQ(Path(inTestFolder("missing"), true).setAttributes(ATTR_EVERYBODY), hx::hx_CouldNotOpenFile);
}

// Entries planted by another user in a shared folder are never opened up.
TEST(PathAttributes, SetAttributesRefusesWhatItShouldNotTouch)
{
  const std::string victim = inTestFolder("victim");
  writeFile(victim, "secret", 0600);
  const std::string link = inTestFolder("link");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  const std::string hardLink = inTestFolder("hardlink");
  ASSERT_EQ(::link(victim.c_str(), hardLink.c_str()), 0);
  const std::string fifo = inTestFolder("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string victimFolder = inTestFolder("private");
  makeFolder(victimFolder, 0700);
  const std::string folderLink = inTestFolder("folderlink");
  ASSERT_EQ(::symlink(victimFolder.c_str(), folderLink.c_str()), 0);

  norvale::testing::LogCapture log;
  for (const std::string& entry : {link, hardLink, fifo, folderLink}) {
    EXPECT_EQ(Path(entry, true).setAttributes(ATTR_EVERYBODY | ATTR_DIRECTORY), hx::hx_CouldNotWriteFile) << entry;
  }
  EXPECT_EQ(log.linesWith("refused to change the permissions of").size(), 4u);
  EXPECT_EQ(modeOf(victim), 0600);
  EXPECT_EQ(modeOf(fifo), 0600);
  EXPECT_EQ(modeOf(victimFolder), 0700);
}

TEST(PathAttributes, SetAttributesRefusesEntriesOfOtherUsers)
{
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string file = inTestFolder("users");
  writeFile(file, "x", 0600);
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  EXPECT_EQ(Path(file, true).setAttributes(ATTR_EVERYBODY), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(modeOf(file), 0600);
}

TEST(PathAttributes, ModificationDateRoundTrip)
{
  const std::string file = inTestFolder("dated");
  writeFile(file, "x");
  Path path(file, true);
  path.getAttributes();
  std::tm date{};
  date.tm_year = 2001 - 1900;
  date.tm_mon = 1;
  date.tm_mday = 3;
  date.tm_hour = 4;
  date.tm_min = 5;
  date.tm_sec = 6;
  EXPECT_EQ(path.setModificationDate(date), hx::NoError);
  // Not read again until invalidated.
  EXPECT_NE(path.getModificationDate().tm_year, 101);
  path.invalidateCache();
  const std::tm read = path.getModificationDate();
  EXPECT_EQ(read.tm_year, 101);
  EXPECT_EQ(read.tm_mon, 1);
  EXPECT_EQ(read.tm_mday, 3);
  EXPECT_EQ(read.tm_hour, 4);
  EXPECT_EQ(read.tm_min, 5);
  EXPECT_EQ(read.tm_sec, 6);
  EXPECT_NE(path.getCreationDate().tm_year, 101);
  EXPECT_NE(Path(inTestFolder("missing"), true).setModificationDate(date), hx::NoError);
}

TEST(PathAttributes, ListenersHearOfEachChangedModificationDateOnce)
{
  const std::string file = inTestFolder("watched");
  writeFile(file, "x");
  Path path(file, true);
  Listener first;
  Listener second;
  Listener gone;
  path.registerNotify(&first, NOTIFY_MODIFICATION_DATE);
  path.registerNotify(&second, NOTIFY_MODIFICATION_DATE);
  path.registerNotify(&gone, NOTIFY_MODIFICATION_DATE);
  path.unregisterNotify(&gone);
  path.getAttributes();
  EXPECT_TRUE(first.calls.empty());
  touch(file, 1000000000);
  path.getAttributes();  // the cache is current: nothing read
  EXPECT_TRUE(first.calls.empty());
  path.refreshFlags();
  EXPECT_EQ(first.calls, std::vector<Notify>{NOTIFY_MODIFICATION_DATE});
  EXPECT_EQ(second.calls.size(), 1u);
  path.refreshFlags();
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_TRUE(gone.calls.empty());

  // A copy starts without listeners; an assigned Path takes them over.
  Path copy(path);
  Path assigned;
  assigned = path;
  touch(file, 1000000100);
  copy.refreshFlags();
  EXPECT_EQ(first.calls.size(), 1u);
  assigned.refreshFlags();
  EXPECT_EQ(first.calls.size(), 2u);
}

TEST(PathAttributes, FileEqualsRules)
{
  const std::string a = inTestFolder("dir/Same.TXT");
  const std::string b = inTestFolder("other/same.txt");
  const std::string c = inTestFolder("other/sized.txt");
  const std::string folder = inTestFolder("other/folder");
  writeFile(a, "12345");
  writeFile(b, "54321");
  writeFile(c, "123");
  makeFolder(folder);
  touch(a, 1200000000);
  touch(b, 1200000000);
  touch(c, 1200000060);
  touch(folder, 1200000000);
  const struct {
    std::string first;
    std::string second;
    Path::CMP_PROPERTIES rules;
    bool equal;
  } cases[] = {
      {a, a, Path::CMP_PATH, true},
      {a, inTestFolder("dir/../dir/Same.TXT"), Path::CMP_PATH, true},
      {a, inTestFolder("dir/same.txt"), Path::CMP_PATH, false},
      {a, inTestFolder("dir/same.txt"), Path::CMP_NAME, true},
      {a, b, Path::CMP_NAME, true},
      {a, c, Path::CMP_NAME, false},
      {a, b, Path::CMP_NAME | Path::CMP_SIZE | Path::CMP_MODIFICATION_DATE, true},
      {a, c, Path::CMP_SIZE, false},
      {a, c, Path::CMP_MODIFICATION_DATE, false},
      {a, folder, Path::CMP_SIZE, false},
      {a, inTestFolder("missing"), Path::CMP_SIZE, false},
      {a, b, Path::CMP_VERSION, true},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(fileEquals(k.first, k.second, k.rules), k.equal) << k.first << " " << k.second << " " << k.rules;
  }
}

TEST(PathAttributes, ExistAndWildcards)
{
  makeFolder(inTestFolder("d"));
  writeFile(inTestFolder("d/f"), "");
  EXPECT_TRUE(exist(inTestFolder("d")));
  EXPECT_TRUE(exist(inTestFolder("d/f")));
  EXPECT_FALSE(exist(inTestFolder("d/g")));
  EXPECT_TRUE(Path::FileEqualsWildcard("log 1.txt", "log*.txt"));
  EXPECT_FALSE(Path::FileEqualsWildcard("log 1.txt", "log?.txt"));
}

TEST(PathAttributes, IconIsKeptUntilInvalidation)
{
  Path path(inTestFolder("icon.txt"), true);
  SmartPtr<Icon> first = path.GetIcon();
  ASSERT_TRUE(first);
  EXPECT_EQ(path.GetIcon().get(), first.get());
  first.reset();
  path.invalidateCache();
  // The only holder went with the invalidation: a new icon is made.
  EXPECT_EQ(Icon::Find("standard", 0).get(), nullptr);
  SmartPtr<Icon> second = path.GetIcon();
  ASSERT_TRUE(second);
  EXPECT_EQ(Icon::Find("standard", 0).get(), second.get());
}

}  // namespace
