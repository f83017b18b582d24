// The in-memory file under minizip: reads, writes and seeks at its ends.
#include "deflate/MemUnZip.h"
#include "mem/MemoryAtomList.h"

#include "BufferTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hx::deflate::MemUnZip;
using norvale::testing::bytesOf;

TEST(MemUnZip, TableCallsBackIntoTheObject)
{
  MemUnZip m(std::string("abc"));
  zlib_filefunc_def* table = m.table();
  EXPECT_EQ(table->opaque, &m);
  void* stream = table->zopen_file(table->opaque, "fromMemory", 0);
  EXPECT_EQ(stream, &m);
  char buffer[2];
  EXPECT_EQ(table->zread_file(table->opaque, stream, buffer, 2), 2u);
  EXPECT_EQ(table->ztell_file(table->opaque, stream), 2);
  EXPECT_EQ(table->zclose_file(table->opaque, stream), 0);
  EXPECT_EQ(table->zerror_file(table->opaque, stream), 0);
}

TEST(MemUnZip, ReadsStopAtTheEnd)
{
  MemUnZip m(std::string("0123456789"));
  char buffer[16] = {};
  EXPECT_EQ(MemUnZip::seek_file(&m, &m, 7, ZLIB_FILEFUNC_SEEK_SET), 0);
  EXPECT_EQ(MemUnZip::read_file(&m, &m, buffer, 16), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(m.position, 10u);
  EXPECT_EQ(MemUnZip::read_file(&m, &m, buffer, 16), 0u);
  // Beyond the end nothing is read and the position stays.
  EXPECT_EQ(MemUnZip::seek_file(&m, &m, 20, ZLIB_FILEFUNC_SEEK_SET), -1);
  EXPECT_EQ(m.position, 20u);
  EXPECT_EQ(MemUnZip::read_file(&m, &m, buffer, 16), 0u);
  EXPECT_EQ(m.position, 20u);
}

TEST(MemUnZip, SeekOrigins)
{
  struct Case {
    std::uint32_t start;
    unsigned long offset;
    int origin;
    long result;
    std::uint32_t position;
  } cases[] = {
      {5, 2, ZLIB_FILEFUNC_SEEK_SET, 0, 2},
      {5, 3, ZLIB_FILEFUNC_SEEK_CUR, 0, 8},
      {5, 0, ZLIB_FILEFUNC_SEEK_END, 0, 10},
      {5, 1, ZLIB_FILEFUNC_SEEK_END, -1, 11},
      {5, 6, ZLIB_FILEFUNC_SEEK_CUR, -1, 11},
      {5, 2, 7, -1, 5},  // an unknown origin moves nothing
  };
  for (const Case& c : cases) {
    MemUnZip m(std::string(10, 'x'));
    m.position = c.start;
    EXPECT_EQ(MemUnZip::seek_file(&m, &m, c.offset, c.origin), c.result) << c.origin << " " << c.offset;
    EXPECT_EQ(m.position, c.position) << c.origin << " " << c.offset;
  }
}

TEST(MemUnZip, WritesGrowWithZeros)
{
  MemUnZip m{std::string()};
  EXPECT_EQ(m.bytes.size(), 0u);
  m.position = 4;
  EXPECT_EQ(MemUnZip::write_file(&m, &m, "ab", 2), 2u);
  EXPECT_EQ(bytesOf(m), std::string("\0\0\0\0ab", 6));
  EXPECT_EQ(m.position, 6u);
  // Overwriting inside keeps the size.
  m.position = 1;
  EXPECT_EQ(MemUnZip::write_file(&m, &m, "XY", 2), 2u);
  EXPECT_EQ(bytesOf(m), std::string("\0XY\0ab", 6));
  // A write that would pass 4 GiB is refused.
  m.position = 0xFFFFFFF0u;
  EXPECT_EQ(MemUnZip::write_file(&m, &m, "0123456789abcdefgh", 18), 0u);
  EXPECT_EQ(m.bytes.size(), 6u);
}

TEST(MemUnZip, CopiesAChainedBuffer)
{
  const std::string a = norvale::testing::noise(9000, 3), b = norvale::testing::noise(100, 4);
  const hx::mem::MemoryAtomList list = norvale::testing::sliced({a, b});
  MemUnZip m(list);
  EXPECT_EQ(bytesOf(m), a + b);
  EXPECT_EQ(m.position, 0u);
}

}  // namespace
