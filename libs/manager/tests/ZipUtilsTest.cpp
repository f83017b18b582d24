// Zip archives: extraction into folders and buffers, names that would leave
// the target folder, adding files, comments. The archives are made in the
// tests with minizip (and one with Python's zipfile) and held in memory.
#include "deflate/MemUnZip.h"
#include "deflate/ZipUtils.h"
#include "mem/MemoryAtomList.h"

#include "BufferTesting.h"
#include "support/FileTesting.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hx::deflate::MemUnZip;
using hx::mem::MemoryAtomList;
using norvale::testing::bytesOf;

struct Item {
  std::string name;
  std::string data;
  unsigned mode = 0100644;
  int method = Z_DEFLATED;
};

std::string makeArchive(const std::vector<Item>& items, const char* comment = nullptr)
{
  MemUnZip mem{std::string()};
  ::zipFile zf = zipOpen2("fromMemory", APPEND_STATUS_CREATE, nullptr, mem.table());
  EXPECT_NE(zf, nullptr);
  for (const Item& item : items) {
    zip_fileinfo info{};
    info.external_fa = static_cast<uLong>(item.mode) << 16;
    EXPECT_EQ(zipOpenNewFileInZip(zf, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, item.method,
                                  item.method ? Z_DEFAULT_COMPRESSION : 0),
              ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zf, item.data.data(), static_cast<unsigned>(item.data.size())), ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  EXPECT_EQ(zipClose(zf, comment), ZIP_OK);
  return bytesOf(mem);
}

// An archive opened for reading from memory.
class Archive {
public:
  explicit Archive(const std::string& bytes) : mMem(bytes), handle(unzOpen2("fromMemory", mMem.table())) {}
  ~Archive()
  {
    if (handle) unzClose(handle);
  }

private:
  MemUnZip mMem;

public:
  unzFile handle;
};

using norvale::testing::readFile;

using norvale::testing::writeFile;

using norvale::testing::permissionsOf;

// Every path below the folder, relative to it.
std::set<std::string> tree(const std::string& folder)
{
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(e.path(), folder).string());
  return names;
}

class ZipUtils : public ::testing::Test {
protected:
  void SetUp() override
  {
    work = norvale::testing::testFolder() + "/work/";
    target = work + "out/";
    fs::create_directories(target);
  }
  std::string work;
  std::string target;
};

TEST(ZipContainer, RecognisedByTheLocalHeaderSignature)
{
  const struct {
    std::string bytes;
    bool zip;
  } cases[] = {
      {"", false},
      {std::string("PK\3", 3), false},
      {std::string("PK\3\4", 4), true},
      {std::string("PK\3\4 anything at all", 20), true},
      {std::string("PK\5\6\0\0", 6), false},
      {std::string("\4\3KP", 4), false},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::deflate::isZipContainer(c.bytes), c.zip) << c.bytes.size();
  EXPECT_TRUE(hx::deflate::isZipContainer(makeArchive({{"a.txt", "x"}})));
}

TEST_F(ZipUtils, ExtractsFoldersAndFilesAndKeepsExistingOnes)
{
  const std::string archive = makeArchive({{"a/", "", 040755}, {"a/b.txt", "hello"}, {"c/d/e.txt", "deep"}});
  {
    Archive a(archive);
    ASSERT_NE(a.handle, nullptr);
    EXPECT_EQ(hx::deflate::unzip(target, a.handle, false, false), hx::NoError);
  }
  EXPECT_TRUE(fs::is_directory(target + "a"));
  EXPECT_EQ(readFile(target + "a/b.txt"), "hello");
  EXPECT_EQ(readFile(target + "c/d/e.txt"), "deep");
  EXPECT_EQ(tree(target), (std::set<std::string>{"a", "a/b.txt", "c", "c/d", "c/d/e.txt"}));

  // Overwrite off: an existing file stays as it is, and that is a success.
  writeFile(target + "a/b.txt", "changed");
  {
    Archive a(archive);
    EXPECT_EQ(hx::deflate::unzip(target, a.handle, false, false), hx::NoError);
  }
  EXPECT_EQ(readFile(target + "a/b.txt"), "changed");
  // Overwrite on replaces it.
  {
    Archive a(archive);
    EXPECT_EQ(hx::deflate::unzip(target, a.handle, false, true), hx::NoError);
  }
  EXPECT_EQ(readFile(target + "a/b.txt"), "hello");
}

TEST_F(ZipUtils, ExtractsIntoAMissingTargetFolder)
{
  const std::string missing = work + "new/folder/";
  Archive a(makeArchive({{"f.txt", "data"}}));
  EXPECT_EQ(hx::deflate::unzip(missing, a.handle, false, false), hx::NoError);
  EXPECT_EQ(readFile(missing + "f.txt"), "data");
}

TEST_F(ZipUtils, ExecuteBitsOfTheEntryMode)
{
  Archive a(makeArchive({{"tool", "#!/bin/sh\n", 0100755}, {"plain", "text", 0100644}, {"user-x", "x", 0100700}}));
  ASSERT_EQ(hx::deflate::unzip(target, a.handle, false, false), hx::NoError);
  EXPECT_EQ(permissionsOf(target + "tool"), 0755u);
  EXPECT_EQ(permissionsOf(target + "user-x"), 0755u);
  EXPECT_EQ(permissionsOf(target + "plain") & 0111, 0u);
}

TEST_F(ZipUtils, EmptyEntry)
{
  Archive a(makeArchive({{"empty.txt", ""}}));
  ASSERT_EQ(unzGoToFirstFile(a.handle), UNZ_OK);
  MemoryAtomList list("kept", 4);
  EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), hx::NoError);
  EXPECT_EQ(bytesOf(list), "kept");
  EXPECT_EQ(hx::deflate::unzipFile(target, a.handle, true, false), hx::NoError);
  EXPECT_TRUE(fs::is_regular_file(target + "empty.txt"));
  EXPECT_EQ(fs::file_size(target + "empty.txt"), 0u);
}

TEST_F(ZipUtils, EntryIntoBuffer)
{
  const std::string big = norvale::testing::noise(200000, 9);
  Archive a(makeArchive({{"small", "abc"}, {"big", big}}));
  MemoryAtomList list("x", 1);
  ASSERT_EQ(unzGoToFirstFile(a.handle), UNZ_OK);
  EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), hx::NoError);
  ASSERT_EQ(unzGoToNextFile(a.handle), UNZ_OK);
  EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), hx::NoError);
  EXPECT_EQ(bytesOf(list), "xabc" + big);
}

TEST_F(ZipUtils, NamesLeavingTheTargetAreRefused)
{
  const std::string outside = work + "escaped";
  const std::string archive = makeArchive({
      {"../escaped", "1"},
      {outside, "2"},  // absolute
      {"a/../../escaped", "3"},
      {"a/..", "4"},
      {"good.txt", "fine"},
  });
  Archive a(archive);
  // The first failure is the result, although the last entry succeeds.
  EXPECT_EQ(hx::deflate::unzip(target, a.handle, false, true), hx::hx_WrongName);
  EXPECT_EQ(readFile(target + "good.txt"), "fine");
  EXPECT_EQ(tree(work), (std::set<std::string>{"out", "out/good.txt"}));
}

TEST_F(ZipUtils, LinksInTheTargetAreNotFollowed)
{
  const std::string outside = work + "outside/";
  fs::create_directories(outside);
  writeFile(outside + "victim.txt", "original");
  fs::create_directory_symlink(outside, target + "link");
  fs::create_symlink(outside + "victim.txt", target + "victim.txt");

  Archive a(makeArchive({{"link/evil.txt", "evil"}, {"link/victim.txt", "evil"}, {"victim.txt", "new"}}));
  EXPECT_NE(hx::deflate::unzip(target, a.handle, false, true), hx::NoError);
  EXPECT_EQ(tree(outside), (std::set<std::string>{"victim.txt"}));
  EXPECT_EQ(readFile(outside + "victim.txt"), "original");
  // The link in the target was replaced by a file of its own.
  EXPECT_FALSE(fs::is_symlink(target + "victim.txt"));
  EXPECT_EQ(readFile(target + "victim.txt"), "new");
}

TEST_F(ZipUtils, SingleEntryExtractionFlags)
{
  Archive a(makeArchive({{"sub/file.txt", "content"}, {"dir/", "", 040755}}));
  ASSERT_EQ(unzGoToFirstFile(a.handle), UNZ_OK);
  // Without creating folders a file in a missing folder cannot be written.
  EXPECT_EQ(hx::deflate::unzipFile(target, a.handle, false, false), hx::hx_CouldNotWriteFile);
  EXPECT_FALSE(fs::exists(target + "sub"));
  EXPECT_EQ(hx::deflate::unzipFile(target, a.handle, true, false), hx::NoError);
  EXPECT_EQ(readFile(target + "sub/file.txt"), "content");
  // A folder entry without creating folders succeeds and does nothing.
  ASSERT_EQ(unzGoToNextFile(a.handle), UNZ_OK);
  EXPECT_EQ(hx::deflate::unzipFile(target, a.handle, false, false), hx::NoError);
  EXPECT_FALSE(fs::exists(target + "dir"));
  // The folder text may lack its final separator.
  EXPECT_EQ(hx::deflate::unzipFile(target.substr(0, target.size() - 1), a.handle, true, false), hx::NoError);
  EXPECT_TRUE(fs::is_directory(target + "dir"));
}

TEST_F(ZipUtils, ChecksumMismatchWritesNothing)
{
  std::string archive = makeArchive({{"data.txt", "hello checksum", 0100644, 0}});
  const auto at = archive.find("hello checksum");
  ASSERT_NE(at, std::string::npos);
  archive[at] = 'J';
  {
    Archive a(archive);
    ASSERT_EQ(unzGoToFirstFile(a.handle), UNZ_OK);
    EXPECT_EQ(hx::deflate::unzipFile(target, a.handle, true, true), static_cast<hx::ErrorID>(UNZ_CRCERROR));
    EXPECT_FALSE(fs::exists(target + "data.txt"));
    // The buffer form reports the mismatch with the bytes appended.
    MemoryAtomList list;
    EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), static_cast<hx::ErrorID>(UNZ_CRCERROR));
    EXPECT_EQ(bytesOf(list), "Jello checksum");
  }
}

TEST_F(ZipUtils, EntryShorterThanAnnouncedIsAnError)
{
  // A stored entry of 3 bytes that claims to hold 10.
  MemUnZip mem{std::string()};
  ::zipFile zf = zipOpen2("fromMemory", APPEND_STATUS_CREATE, nullptr, mem.table());
  zip_fileinfo info{};
  ASSERT_EQ(zipOpenNewFileInZip2(zf, "short.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1), ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zf, "abc", 3), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZipRaw(zf, 10, crc32(0, reinterpret_cast<const Bytef*>("abc"), 3)), ZIP_OK);
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);

  Archive a(bytesOf(mem));
  ASSERT_EQ(unzGoToFirstFile(a.handle), UNZ_OK);
  MemoryAtomList list;
  EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), static_cast<hx::ErrorID>(UNZ_BADZIPFILE));
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(hx::deflate::unzipFile(target, a.handle, true, true), static_cast<hx::ErrorID>(UNZ_BADZIPFILE));
  EXPECT_FALSE(fs::exists(target + "short.txt"));
}

TEST_F(ZipUtils, LongNamesAreRefused)
{
  const std::string longName(300, 'n');
  Archive a(makeArchive({{longName, "x"}}));
  EXPECT_EQ(hx::deflate::unzip(target, a.handle, false, false), hx::hx_PathNameToLong);
  EXPECT_TRUE(tree(target).empty());
  EXPECT_FALSE(hx::deflate::contains(a.handle, longName.substr(0, 255)));
}

TEST_F(ZipUtils, ContainsIsExactAndStandsOnTheEntry)
{
  Archive a(makeArchive({{"one.txt", "1"}, {"Two.txt", "2"}, {"three.txt", "3"}}));
  EXPECT_FALSE(hx::deflate::contains(a.handle, "two.txt"));
  EXPECT_FALSE(hx::deflate::contains(a.handle, "Two"));
  ASSERT_TRUE(hx::deflate::contains(a.handle, "Two.txt"));
  MemoryAtomList list;
  EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), hx::NoError);
  EXPECT_EQ(bytesOf(list), "2");
}

TEST_F(ZipUtils, EmptyArchiveIsASuccess)
{
  // minizip cannot find the directory of an empty archive at offset 0; a
  // prefix (as in a self-extracting archive) moves it.
  Archive a("prefix" + makeArchive({}));
  ASSERT_NE(a.handle, nullptr);
  EXPECT_EQ(hx::deflate::unzip(target, a.handle, false, false), hx::NoError);
  EXPECT_FALSE(hx::deflate::contains(a.handle, "x"));
}

TEST_F(ZipUtils, GlobalComment)
{
  unzFile none = nullptr;
  EXPECT_EQ(hx::deflate::getCommentString(none), "");
  {
    Archive a(makeArchive({{"a", "b"}}, "version 4.5.6"));
    EXPECT_EQ(hx::deflate::getCommentString(a.handle), "version 4.5.6");
  }
  {
    Archive a(makeArchive({{"a", "b"}}));
    EXPECT_EQ(hx::deflate::getCommentString(a.handle), "");
  }
  const std::string longComment = norvale::testing::noise(1500, 5);
  std::string printable;
  for (char c : longComment) printable += static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  Archive a(makeArchive({{"a", "b"}}, printable.c_str()));
  EXPECT_EQ(hx::deflate::getCommentString(a.handle), printable.substr(0, 1024));
}

TEST_F(ZipUtils, AddsAFileUnderAPrefixWithItsDate)
{
  fs::create_directories(work + "folder");
  const std::string path = work + "folder/z.dat";
  const std::string data = norvale::testing::noise(150000, 2) + std::string(50000, 'z');
  writeFile(path, data);
  std::tm when{};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 12;
  when.tm_min = 34;
  when.tm_sec = 56;
  when.tm_isdst = -1;
  const timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);

  MemUnZip mem{std::string()};
  ::zipFile zf = zipOpen2("fromMemory", APPEND_STATUS_CREATE, nullptr, mem.table());
  EXPECT_EQ(hx::deflate::zipFile(zf, "tools/", path), hx::NoError);
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);

  Archive a(bytesOf(mem));
  ASSERT_TRUE(hx::deflate::contains(a.handle, "tools/z.dat"));
  unz_file_info info{};
  ASSERT_EQ(unzGetCurrentFileInfo(a.handle, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED));
  EXPECT_EQ(info.tmu_date.tm_year, 2021u);
  EXPECT_EQ(info.tmu_date.tm_mon, 5u);
  EXPECT_EQ(info.tmu_date.tm_mday, 15u);
  EXPECT_EQ(info.tmu_date.tm_hour, 12u);
  EXPECT_EQ(info.tmu_date.tm_min, 34u);
  EXPECT_EQ(info.tmu_date.tm_sec, 56u);
  EXPECT_FALSE(hx::deflate::isExecutable(info));
  MemoryAtomList list;
  EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), hx::NoError);
  EXPECT_EQ(bytesOf(list), data);
}

TEST_F(ZipUtils, AddingFailures)
{
  MemUnZip mem{std::string()};
  ::zipFile zf = zipOpen2("fromMemory", APPEND_STATUS_CREATE, nullptr, mem.table());
  EXPECT_EQ(hx::deflate::zipFile(zf, "", work + "missing.txt"), hx::hx_FileDoesNotExists);
  EXPECT_EQ(hx::deflate::zipFile(zf, "", target), hx::hx_FileDoesNotExists);
  // A file whose reading fails: the entry is reported, not passed as complete.
  EXPECT_EQ(hx::deflate::zipFile(zf, "", "/proc/self/mem"), hx::hx_CouldNotReadFile);
  writeFile(work + "ok.txt", "ok");
  EXPECT_EQ(hx::deflate::zipFile(zf, "", work + "ok.txt"), hx::NoError);
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
  Archive a(bytesOf(mem));
  EXPECT_FALSE(hx::deflate::contains(a.handle, "missing.txt"));
  ASSERT_TRUE(hx::deflate::contains(a.handle, "ok.txt"));
  MemoryAtomList list;
  EXPECT_EQ(hx::deflate::unzipFile(list, a.handle), hx::NoError);
  EXPECT_EQ(bytesOf(list), "ok");
}

// An archive whose writes fail once it holds `limit` bytes.
struct FailingArchive {
  static uLong ZCALLBACK write(voidpf opaque, voidpf stream, const void* buffer, uLong size)
  {
    const MemUnZip& m = *static_cast<MemUnZip*>(opaque);
    if (m.position + size > limit) return 0;
    return MemUnZip::write_file(opaque, stream, buffer, size);
  }
  static inline std::uint32_t limit = 0;
};

TEST_F(ZipUtils, WriteErrorOfTheEntryIsReturned)
{
  const std::string path = work + "big.bin";
  writeFile(path, norvale::testing::noise(300000, 7));
  MemUnZip mem{std::string()};
  zlib_filefunc_def table = *mem.table();
  table.zwrite_file = &FailingArchive::write;
  FailingArchive::limit = 1000;
  ::zipFile zf = zipOpen2("fromMemory", APPEND_STATUS_CREATE, nullptr, &table);
  ASSERT_NE(zf, nullptr);
  EXPECT_EQ(hx::deflate::zipFile(zf, "", path), static_cast<hx::ErrorID>(ZIP_ERRNO));
  zipClose(zf, nullptr);
}

TEST_F(ZipUtils, ArchiveMadeByPython)
{
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string script = work + "make.py", zip = work + "py.zip";
  writeFile(script,
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    d = zipfile.ZipInfo('bin/'); d.external_attr = (0o40755 << 16) | 0x10; z.writestr(d, b'')\n"
            "    i = zipfile.ZipInfo('bin/tool.sh'); i.external_attr = 0o100755 << 16\n"
            "    z.writestr(i, b'#!/bin/sh\\necho hi\\n' * 50, zipfile.ZIP_DEFLATED)\n"
            "    i = zipfile.ZipInfo('bin/readme.txt'); i.external_attr = 0o100644 << 16\n"
            "    z.writestr(i, b'read me', zipfile.ZIP_STORED)\n"
            "    z.comment = b'version 1.2.3'\n");
  ASSERT_EQ(std::system(("python3 '" + script + "' '" + zip + "'").c_str()), 0);

  Archive a(readFile(zip));
  ASSERT_NE(a.handle, nullptr);
  EXPECT_EQ(hx::deflate::getCommentString(a.handle), "version 1.2.3");
  ASSERT_EQ(hx::deflate::unzip(target, a.handle, false, false), hx::NoError);
  std::string tool;
  for (int i = 0; i < 50; ++i) tool += "#!/bin/sh\necho hi\n";
  EXPECT_EQ(readFile(target + "bin/tool.sh"), tool);
  EXPECT_EQ(permissionsOf(target + "bin/tool.sh"), 0755u);
  EXPECT_EQ(readFile(target + "bin/readme.txt"), "read me");
  EXPECT_EQ(permissionsOf(target + "bin/readme.txt") & 0111, 0u);
}

}  // namespace
