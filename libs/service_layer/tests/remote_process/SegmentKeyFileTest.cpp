// The key file of the change counter's segment: a fresh file whose key
// already names a segment must not lead onto that segment.
#include "TestFolders.h"
#include "remote_process/unix/SegmentKeyFile.h"

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

using service::unix::claimKeyFile;

// What the seam answers: the keys in turn (the last one repeated), and the
// inode the file had at each call.
struct KeyScript {
  std::vector<key_t> keys;
  std::vector<ino_t> inodes;
};
KeyScript gScript;

ino_t inodeOf(const std::string& path)
{
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

key_t scriptedKey(const char* path)
{
  gScript.inodes.push_back(inodeOf(path));
  const std::size_t call = gScript.inodes.size() - 1;
  return gScript.keys.at(std::min(call, gScript.keys.size() - 1));
}

class SegmentKeyFileTest : public ::testing::Test {
protected:
  void SetUp() override { gScript = KeyScript{}; }
  void TearDown() override
  {
    for (void* at : mAttached) ::shmdt(at);
    for (int id : mSegments) ::shmctl(id, IPC_RMID, nullptr);
  }

  // A segment under a key nobody uses; attached by this test when asked.
  key_t makeSegment(std::size_t size, bool attached, int* idOut = nullptr)
  {
    std::mt19937 random(std::random_device{}());
    for (int tries = 0; tries < 1000; ++tries) {
      const key_t key = static_cast<key_t>(0x5a000000u | (random() & 0xffffffu));
      const int id = ::shmget(key, size, 0600 | IPC_CREAT | IPC_EXCL);
      if (id == -1) continue;
      mSegments.push_back(id);
      if (attached) mAttached.push_back(::shmat(id, nullptr, 0));
      if (idOut) *idOut = id;
      return key;
    }
    ADD_FAILURE() << "no free key";
    return -1;
  }
  // A key that names no segment.
  key_t freeKey()
  {
    int id = -1;
    const key_t key = makeSegment(8, false, &id);
    ::shmctl(id, IPC_RMID, nullptr);
    return key;
  }
  static bool exists(int id)
  {
    struct shmid_ds state {};
    return ::shmctl(id, IPC_STAT, &state) == 0;
  }
  std::string path() const { return norvale::testing::testFolder() + "/data/key"; }

  std::vector<int> mSegments;
  std::vector<void*> mAttached;
};

TEST_F(SegmentKeyFileTest, AFreshFileWithAFreeKeyIsMadeOnce)
{
  gScript.keys = {freeKey()};
  ASSERT_TRUE(claimKeyFile(path(), 8, &scriptedKey));
  EXPECT_TRUE(std::filesystem::is_regular_file(path()));
  EXPECT_EQ(1u, gScript.inodes.size());
}

TEST_F(SegmentKeyFileTest, AnExistingFileIsTheRunningProcessesOwnAndStaysAsItIs)
{
  std::ofstream(path()) << "";
  const ino_t before = inodeOf(path());
  ASSERT_NE(0u, before);
  int id = -1;
  gScript.keys = {makeSegment(8, false, &id)};
  ASSERT_TRUE(claimKeyFile(path(), 8, &scriptedKey));
  EXPECT_TRUE(gScript.inodes.empty()) << "an existing file's key is not looked at";
  EXPECT_TRUE(exists(id)) << "the segment under an existing file's key is the processes' own";
  EXPECT_EQ(before, inodeOf(path()));
}

TEST_F(SegmentKeyFileTest, ALeftOverCounterUnderAFreshKeyIsRemovedAndTheFileKept)
{
  int id = -1;
  gScript.keys = {makeSegment(8, false, &id)};
  ASSERT_TRUE(claimKeyFile(path(), 8, &scriptedKey));
  EXPECT_FALSE(exists(id));
  EXPECT_EQ(1u, gScript.inodes.size());
  EXPECT_TRUE(std::filesystem::is_regular_file(path()));
}

// Segments that are not a left-over counter stay; the file is replaced by
// one with another inode, whose key is looked at again.
TEST_F(SegmentKeyFileTest, ASegmentInUseOrOfAnotherSizeStaysAndTheFileIsReplaced)
{
  struct Case {
    const char* what;
    std::size_t size;
    bool attached;
  };
  for (const Case& c : {Case{"attached counter", 8, true}, Case{"left-over of another size", 4, false},
                        Case{"attached of another size", 4096, true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path());
    int id = -1;
    gScript = KeyScript{};
    gScript.keys = {makeSegment(c.size, c.attached, &id), freeKey()};
    ASSERT_TRUE(claimKeyFile(path(), 8, &scriptedKey));
    EXPECT_TRUE(exists(id));
    ASSERT_EQ(2u, gScript.inodes.size());
    EXPECT_NE(0u, gScript.inodes[1]);
    EXPECT_NE(gScript.inodes[0], gScript.inodes[1]);
    EXPECT_TRUE(std::filesystem::is_regular_file(path()));
    EXPECT_FALSE(std::filesystem::exists(path() + ".fresh"));
  }
}

TEST_F(SegmentKeyFileTest, WhenEveryFreshKeyIsTakenItGivesUpAfterItsAttempts)
{
  int id = -1;
  gScript.keys = {makeSegment(8, true, &id)};
  ASSERT_TRUE(claimKeyFile(path(), 8, &scriptedKey));
  EXPECT_EQ(static_cast<std::size_t>(service::unix::cKeyFileAttempts), gScript.inodes.size());
  EXPECT_TRUE(exists(id));
  EXPECT_TRUE(std::filesystem::is_regular_file(path()));
}

TEST_F(SegmentKeyFileTest, AFolderThatCannotHoldTheFileAnswersFalse)
{
  gScript.keys = {freeKey()};
  EXPECT_FALSE(claimKeyFile(norvale::testing::testFolder() + "/missing/key", 8, &scriptedKey));
  EXPECT_TRUE(gScript.inodes.empty());
}

}  // namespace
