#include "io/File.h"
#include "io/LocalFile.h"
#include "io/Path.h"
#include "io/unix/LockFile.h"
#include "mem/MemoryAtomList.h"

#include "support/ChildProcess.h"
#include "support/FileTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace hx::io;
using norvale::testing::entryExists;
using norvale::testing::inTestFolder;
using norvale::testing::makeFolder;
using norvale::testing::readFile;
using norvale::testing::writeFile;

class FileTest : public ::testing::Test {
protected:
  void SetUp() override { Path::Init(); }
};

// A second process that opens a file with "we" and holds it until told to
// let go (or to end without closing, as a crash would).
class LockHolder {
public:
  explicit LockHolder(const std::string& name)
  {
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    std::fflush(nullptr);
    mPid = ::fork();
    if (mPid == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      File file(name, "we");
      const char opened = file.isOpen() ? '1' : '0';
      if (::write(ready[1], &opened, 1) != 1) ::_exit(3);
      char order = 0;
      if (::read(go[0], &order, 1) != 1) order = 'c';
      if (order == 'k') ::_exit(0);  // ends holding the lock
      file.Close();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    mOrders = go[1];
    char opened = 0;
    mOpened = ::read(ready[0], &opened, 1) == 1 && opened == '1';
    ::close(ready[0]);
  }
  ~LockHolder() { finish('c'); }
  bool opened() const { return mOpened; }
  // 'c': close the file, then end; 'k': end without closing.
  void finish(char order)
  {
    if (mPid <= 0) return;
    if (::write(mOrders, &order, 1) != 1) ::kill(mPid, SIGKILL);
    ::close(mOrders);
    int status = 0;
    ::waitpid(mPid, &status, 0);
    mPid = -1;
  }

private:
  pid_t mPid = -1;
  int mOrders = -1;
  bool mOpened = false;
};

TEST_F(FileTest, ExclusiveWriterInTheSameProcess)
{
  const std::string name = inTestFolder("app.log");
  File first(name, "we");
  ASSERT_TRUE(first.isOpen());
  EXPECT_TRUE(entryExists(name + ".lock"));
  File second;
  errno = 0;
  EXPECT_FALSE(second.Open(name, "we"));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_TRUE(entryExists(name + ".lock"));
  EXPECT_TRUE(first.Close());
  EXPECT_FALSE(entryExists(name + ".lock"));
  EXPECT_TRUE(second.Open(name, "we"));
  // Without "e" nothing is locked.
  File reader(name, "r");
  EXPECT_TRUE(reader.isOpen());
}

TEST_F(FileTest, ExclusiveWriterAgainstAnotherProcess)
{
  const std::string name = inTestFolder("shared.log");
  {
    LockHolder holder(name);
    ASSERT_TRUE(holder.opened());
    File file;
    errno = 0;
    EXPECT_FALSE(file.Open(name, "ab" "e"));
    EXPECT_EQ(errno, EBUSY);
    // The failed open leaves the holder's lock file in place.
    EXPECT_TRUE(entryExists(name + ".lock"));
    holder.finish('c');
    EXPECT_FALSE(entryExists(name + ".lock"));
    EXPECT_TRUE(file.Open(name, "abe"));
  }
}

TEST_F(FileTest, LockFileOfAnEndedHolderIsTakenOver)
{
  const std::string name = inTestFolder("crashed.log");
  LockHolder holder(name);
  ASSERT_TRUE(holder.opened());
  holder.finish('k');
  ASSERT_TRUE(entryExists(name + ".lock"));
  norvale::testing::LogCapture log;
  File file(name, "we");
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(log.linesWith("took over the lock file").size(), 1u);
  // And it excludes others again.
  LockHolder late(name);
  EXPECT_FALSE(late.opened());
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(entryExists(name + ".lock"));

  // A lock file that nobody ever held is no obstacle either.
  writeFile(name + ".lock", "");
  EXPECT_TRUE(file.Open(name, "we"));
}

TEST_F(FileTest, LockIsReleasedWhenTheDataFileCannotBeOpened)
{
  const std::string name = inTestFolder("missing/app.log");
  makeFolder(inTestFolder("missing"));
  ::rmdir(inTestFolder("missing").c_str());
  File file;
  EXPECT_FALSE(file.Open(name, "we"));
  EXPECT_FALSE(entryExists(name + ".lock"));
  // A folder in place of the data file: the lock file was made, and is gone.
  makeFolder(inTestFolder("dir/app.log"));
  EXPECT_FALSE(file.Open(inTestFolder("dir/app.log"), "we"));
  EXPECT_FALSE(entryExists(inTestFolder("dir/app.log.lock")));
}

TEST_F(FileTest, LockRecordDescribesTheWholeFile)
{
  hx::platform::LockFile lock;
  const std::string name = inTestFolder("x.lock");
  ASSERT_TRUE(lock.acquire(name));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.name(), name);
  EXPECT_GE(lock.descriptor(), 0);
  EXPECT_EQ(lock.start(), 0);
  EXPECT_EQ(lock.length(), 0);
  EXPECT_EQ(lock.processId(), ::getpid());
  EXPECT_EQ(lock.type(), F_WRLCK);
  EXPECT_EQ(lock.origin(), SEEK_SET);
  lock.release();
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(entryExists(name));
}

TEST_F(FileTest, OpenModes)
{
  const std::string name = inTestFolder("data.txt");
  writeFile(name, "hello");
  File file;
  EXPECT_FALSE(file.Open(name, ""));
  EXPECT_TRUE(file.Open(name, "h"));
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(file.getName(), name);
  EXPECT_FALSE(file.Open(inTestFolder("none.txt"), "rb"));
  EXPECT_EQ(file.getName(), name);
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(file.Open(name, "rbn"));
  EXPECT_TRUE(file.Open(name, "r+b"));
  EXPECT_EQ(file.Write("J"), 1u);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(readFile(name), "Jello");
  EXPECT_FALSE(file.Open(name, "q"));
  EXPECT_TRUE(file.Open(name, hx::UserToken::CurrentUser(), "rb"));
  EXPECT_TRUE(file.Open(name, hx::UserTokenPtr(), "rb"));
}

TEST_F(FileTest, CopyMarkFallsBackToTheTemporaryFolder)
{
  const std::string name = inTestFolder("gone/asset.dat");
  const std::string cached = Path::mTempDirectory + "asset.dat";
  File file;
  EXPECT_FALSE(file.Open(name, "r#b"));
  writeFile(cached, "");
  EXPECT_TRUE(file.Open(name, "r#b"));
  EXPECT_EQ(file.getName(), cached);
  EXPECT_TRUE(file.Open(name, "h*"));
  // Only a file of the resource's size (none: 0) stands in.
  writeFile(cached, "not empty");
  EXPECT_FALSE(file.Open(name, "r#b"));
  EXPECT_FALSE(file.Open(name, "rb"));
}

TEST_F(FileTest, WritingNeverFollowsALinkAtTheName)
{
  const std::string victim = inTestFolder("victim");
  writeFile(victim, "victim");
  const std::string link = inTestFolder("log.txt");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  File file;
  for (const char* mode : {"w", "ab", "r+", "wbe"}) {
    EXPECT_FALSE(file.Open(link, mode)) << mode;
  }
  EXPECT_EQ(readFile(victim), "victim");
  EXPECT_TRUE(file.Open(link, "rb"));
}

TEST_F(FileTest, LazyOpen)
{
  norvale::testing::LogCapture log;
  File file;
  EXPECT_EQ(file.LazyOpen(inTestFolder("no/such/folder.txt"), "ab", 10, 50), hx::hx_CouldNotOpenFile);
  EXPECT_TRUE(log.linesWith("could not open").empty());
  // A folder exists but cannot be opened for writing, whoever runs this.
  const std::string folder = inTestFolder("busy");
  makeFolder(folder);
  EXPECT_EQ(file.LazyOpen(folder, "ab", 3, 0), hx::hx_CouldNotOpenFile);
  EXPECT_EQ(log.linesWith("could not open : \"" + folder + "\"").size(), 1u);
  EXPECT_EQ(file.LazyOpen(folder, "ab", 0, 0), hx::hx_CouldNotOpenFile);
  EXPECT_EQ(log.linesWith("could not open : ").size(), 2u);
  EXPECT_EQ(file.LazyOpen(inTestFolder("new.txt"), "ab", 10, 50), hx::NoError);
}

TEST_F(FileTest, TransfersWithBufferLists)
{
  const std::string name = inTestFolder("list.bin");
  std::string contents;
  for (int i = 0; i < 20000; ++i) contents += static_cast<char>('a' + i % 26);
  writeFile(name, contents);
  File file(name, "rb");
  ASSERT_TRUE(file.isOpen());
  ASSERT_EQ(file.Seek(contents.size() - 40, SEEK_MODE_BEGIN), 0);
  hx::mem::MemoryAtomList list;
  list.push_back("head", 4);
  EXPECT_EQ(file.Read(list, 100), 40u);
  EXPECT_EQ(list.size(), 44u);
  std::string back;
  list.peek(back);
  EXPECT_EQ(back, "head" + contents.substr(contents.size() - 40));

  // Across segment ends: 20000 bytes cover three blocks of 8140.
  ASSERT_EQ(file.Seek(0, SEEK_MODE_BEGIN), 0);
  hx::mem::MemoryAtomList whole;
  EXPECT_EQ(file.Read(whole, 30000), 20000u);
  std::string all;
  whole.peek(all);
  EXPECT_EQ(all, contents);

  File out(inTestFolder("copy.bin"), "wb");
  EXPECT_EQ(out.Write(whole), 20000u);
  EXPECT_EQ(whole.size(), 20000u);
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(readFile(inTestFolder("copy.bin")), contents);
}

TEST_F(FileTest, PositionLengthAndTruncation)
{
  const std::string name = inTestFolder("pos.txt");
  writeFile(name, "0123456789");
  File file(name, "r+b");
  ASSERT_EQ(file.Seek(3, SEEK_MODE_BEGIN), 0);
  EXPECT_EQ(file.Length(), 10);
  EXPECT_EQ(file.Tell(), 3);
  ASSERT_EQ(file.Seek(-2, SEEK_MODE_END), 0);
  EXPECT_EQ(file.Tell(), 8);
  ASSERT_EQ(file.Seek(-3, SEEK_MODE_CURRENT), 0);
  EXPECT_TRUE(file.Truncate());
  EXPECT_EQ(file.Length(), 5);
  EXPECT_NE(file.Seek(-100, SEEK_MODE_BEGIN), 0);
  EXPECT_FALSE(file.Eof());
  char buffer[16];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  EXPECT_TRUE(file.Eof());
  EXPECT_FALSE(file.Error());
  EXPECT_TRUE(file.Flush());
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(readFile(name), "01234");
}

TEST_F(FileTest, ClosedFileAndEmptyTransfers)
{
  norvale::testing::LogCapture log;
  File file;
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.Write("x", 1), 0u);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Length(), -1);
  EXPECT_NE(file.Seek(0, SEEK_MODE_BEGIN), 0);
  EXPECT_FALSE(file.Truncate());
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close());
  File open(inTestFolder("empty"), "wb");
  EXPECT_EQ(open.Write("x", 0), 0u);
  EXPECT_EQ(open.Write(""), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileTest, ShortReadAndWriteAreLogged)
{
  norvale::testing::LogCapture log;
  const std::string name = inTestFolder("w.txt");
  writeFile(name, "abc");
  File reader(name, "wb");
  char buffer[4];
  EXPECT_EQ(reader.Read(buffer, 4), 0u);
  EXPECT_EQ(log.linesWith("Read error on file '" + name + "'").size(), 1u);
  File full("/dev/full", "wb");
  ASSERT_TRUE(full.isOpen());
  std::string big(100000, 'x');
  EXPECT_LT(full.Write(big.data(), static_cast<unsigned>(big.size())), big.size());
  EXPECT_EQ(log.linesWith("Write error on file '/dev/full'").size(), 1u);
}

TEST_F(FileTest, ModificationDate)
{
  const std::string name = inTestFolder("dated.txt");
  File file(name, "wb");
  std::tm date{};
  date.tm_year = 99;
  date.tm_mday = 1;
  date.tm_hour = 12;
  EXPECT_EQ(file.setModificationDate(date), hx::NoError);
  EXPECT_EQ(Path(name, true).getModificationDate().tm_year, 99);
  EXPECT_EQ(Path(name, true).getModificationDate().tm_hour, 12);
  File none;
  none.Open(inTestFolder("absent/x"), "rb");
  EXPECT_NE(none.setModificationDate(date), hx::NoError);
}

TEST_F(FileTest, DetachLeavesTheStreamOpenAndReleasesTheLock)
{
  const std::string name = inTestFolder("detach.log");
  File file(name, "we");
  ASSERT_TRUE(file.isOpen());
  file.Detach();
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(entryExists(name + ".lock"));
  EXPECT_TRUE(file.Close());
}

TEST(RemoveChar, ShiftsTheRestLeft)
{
  const struct {
    int position;
    const char* after;
  } cases[] = {{0, "bcdee"}, {2, "abdee"}, {4, "abcde"}, {5, "abcde"}, {-1, "abcde"}};
  for (const auto& c : cases) {
    char buffer[] = {'a', 'b', 'c', 'd', 'e'};
    RemoveChar(buffer, c.position, 5);
    EXPECT_EQ(std::string(buffer, 5), c.after) << c.position;
  }
}

TEST(LocalFile, NoResourcesOnThisPlatform)
{
  EXPECT_EQ(LocalFile::Exists("anything"), 0u);
  LocalFile resource;
  EXPECT_EQ(resource.Open("anything"), hx::hx_CouldNotOpenFile);
  EXPECT_FALSE(resource.isOpen());
  EXPECT_EQ(LocalFile::Cache("anything", true).first, nullptr);
  EXPECT_TRUE(EnumRessources("type", "name"));
}

TEST(LocalFile, SeekKeepsThePositionOnANegativeTarget)
{
  LocalFile resource;
  EXPECT_EQ(resource.Seek(7, 0), hx::NoError);
  EXPECT_EQ(resource.Seek(-8, 1), hx::hx_InvalidOffset);
  EXPECT_EQ(resource.position(), 7);
  EXPECT_EQ(resource.Seek(-1, 2), hx::hx_InvalidOffset);
  EXPECT_EQ(resource.Seek(3, 1), hx::NoError);
  EXPECT_EQ(resource.position(), 10);
  EXPECT_EQ(resource.Seek(INT64_MAX, 1), hx::hx_InvalidOffset);
  EXPECT_EQ(resource.Seek(5, 9), hx::NoError);
  EXPECT_EQ(resource.position(), 10);
  char buffer[4];
  EXPECT_EQ(resource.Read(buffer, 4), 0u);
}

}  // namespace
