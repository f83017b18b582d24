// One format's bytes as a read-only device.
#include "clipboard/ClipboardStream.h"

#include <gtest/gtest.h>

namespace {

using namespace service;

constexpr auto cRead = hx::io::File::AccessMode(1);

DataList hundredBytes()
{
  std::string text(100, '\0');
  for (int i = 0; i < 100; ++i) text[i] = static_cast<char>('0' + i % 10);
  return DataList{{"air:html", hx::mem::MemoryAtomList("x", 1)},
                  {"air:text", hx::mem::MemoryAtomList(text.data(), 100)},
                  {"air:text", hx::mem::MemoryAtomList("second", 6)}};
}

std::string readAll(ClipboardStream& stream, unsigned n)
{
  hx::mem::MemoryAtomList out;
  const unsigned got = stream.read(out, n);
  std::string bytes;
  out.peek(bytes);
  EXPECT_EQ(got, bytes.size());
  return bytes;
}

TEST(ClipboardStream, ServesTheFirstEntryOfItsFormat)
{
  ClipboardStream stream(hundredBytes(), "air:text");
  EXPECT_EQ(stream.format(), "air:text");
  EXPECT_EQ(stream.length(), 100u);
  ASSERT_EQ(stream.open(cRead), hx::NoError);
  const std::string all = readAll(stream, 65536);
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all.substr(0, 12), "012345678901");
}

TEST(ClipboardStream, AMissingFormatIsAnEmptyStreamThatOpensAndReadsNothing)
{
  ClipboardStream stream(hundredBytes(), "air:rtf");
  EXPECT_EQ(stream.format(), "");
  EXPECT_EQ(stream.length(), 0u);
  EXPECT_EQ(stream.open(cRead), hx::NoError);
  EXPECT_EQ(readAll(stream, 10), "");
}

TEST(ClipboardStream, OnlyReadingAloneOpens)
{
  ClipboardStream stream(hundredBytes(), "air:text");
  for (int mode : {2, 3, 2 | 4, 0}) {
    EXPECT_EQ(stream.open(hx::io::File::AccessMode(mode)), hx::hx_NotSupportedFeature) << mode;
    EXPECT_FALSE(stream.isOpened()) << mode;
  }
  ASSERT_EQ(stream.open(cRead), hx::NoError);
  ASSERT_EQ(stream.seek(30, hx::io::SEEK_MODE_BEGIN), hx::NoError);
  EXPECT_EQ(stream.open(cRead), hx::NoError);
  EXPECT_EQ(stream.position(), 0u);
  EXPECT_TRUE(stream.isOpened());
  EXPECT_EQ(stream.close(), hx::NoError);
  EXPECT_EQ(stream.close(), hx::hx_FileNotOpen);
}

TEST(ClipboardStream, ReadsFromTheSoughtPositionToTheEnd)
{
  ClipboardStream stream(hundredBytes(), "air:text");
  ASSERT_EQ(stream.open(cRead), hx::NoError);
  ASSERT_EQ(stream.seek(95, hx::io::SEEK_MODE_BEGIN), hx::NoError);
  EXPECT_EQ(readAll(stream, 65536), "56789");
  EXPECT_EQ(readAll(stream, 65536), "");
}

TEST(ClipboardStream, SeeksAreClampedAndAnUnknownModeIsRefused)
{
  ClipboardStream stream(hundredBytes(), "air:text");
  struct Step {
    int offset;
    int mode;
    hx::ErrorID result;
    unsigned position;
  };
  for (const Step& s : {Step{3, 0, hx::NoError, 3}, Step{-10, 1, hx::NoError, 0}, Step{10, 2, hx::NoError, 100},
                        Step{-1, 2, hx::NoError, 99}, Step{500, 0, hx::NoError, 100}, Step{-500, 2, hx::NoError, 0},
                        Step{20, 0, hx::NoError, 20}, Step{5, 7, hx::hx_WrongParameter, 20}}) {
    EXPECT_EQ(stream.seek(s.offset, hx::io::SEEK_MODE(s.mode)), s.result) << s.offset << " " << s.mode;
    EXPECT_EQ(stream.position(), s.position) << s.offset << " " << s.mode;
  }
}

TEST(ClipboardStream, TruncationCutsOnlyThisStream)
{
  const DataList data = hundredBytes();
  ClipboardStream stream(data, "air:text");
  ASSERT_EQ(stream.seek(40, hx::io::SEEK_MODE_BEGIN), hx::NoError);
  EXPECT_EQ(stream.truncate(), hx::NoError);
  EXPECT_EQ(stream.length(), 40u);
  ASSERT_EQ(stream.seek(0, hx::io::SEEK_MODE_END), hx::NoError);
  EXPECT_EQ(stream.position(), 40u);
  ClipboardStream other(data, "air:text");
  EXPECT_EQ(other.length(), 100u);
  EXPECT_EQ(findFormat(data, "air:text")->second.size(), 100u);
}

TEST(ClipboardStream, WritesStoreNothing)
{
  ClipboardStream stream(hundredBytes(), "air:text");
  ASSERT_EQ(stream.open(cRead), hx::NoError);
  ASSERT_EQ(stream.seek(7, hx::io::SEEK_MODE_BEGIN), hx::NoError);
  EXPECT_EQ(stream.write(hx::mem::MemoryAtomList("abcdefghij", 10)), 0u);
  EXPECT_EQ(stream.position(), 7u);
  EXPECT_EQ(stream.length(), 100u);
  EXPECT_EQ(readAll(stream, 3), "789");
}

}  // namespace
