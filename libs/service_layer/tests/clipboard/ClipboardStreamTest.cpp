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

// A format held in many slices, read piece after piece as a stream server
// reads it, with seeks back and forth, a truncation, and a close between.
TEST(ClipboardStream, ReadsInTurnSeeksAndTruncationsYieldExactlyTheBytes)
{
  std::string text;
  hx::mem::MemoryAtomList bytes;
  for (int i = 0; i < 300; ++i) {
    const std::string piece = std::to_string(1000 + i) + "abc";
    hx::mem::MemoryAtomList slice(piece.data(), static_cast<unsigned>(piece.size()));
    bytes.push_back(slice);
    text += piece;
  }
  ClipboardStream stream(DataList{{"air:text", bytes}}, "air:text");
  ASSERT_EQ(stream.open(cRead), hx::NoError);
  std::string truncated = text;
  struct Step {
    int seek;        // a position to seek to first, or -1
    bool truncate;   // cut the stream at the position first
    bool reopen;     // close and open first
    unsigned read;
  };
  for (const Step& s : {Step{-1, false, false, 5}, Step{-1, false, false, 600}, Step{-1, false, false, 1},
                        Step{3, false, false, 700}, Step{2000, false, false, 100}, Step{-1, false, false, 50},
                        Step{0, false, false, 10}, Step{-1, false, true, 25}, Step{1500, true, false, 10},
                        Step{1000, false, false, 65536}, Step{-1, false, false, 10}}) {
    if (s.reopen) {
      ASSERT_EQ(stream.close(), hx::NoError);
      ASSERT_EQ(stream.open(cRead), hx::NoError);
    }
    if (s.seek >= 0) ASSERT_EQ(stream.seek(s.seek, hx::io::SEEK_MODE_BEGIN), hx::NoError);
    if (s.truncate) {
      ASSERT_EQ(stream.truncate(), hx::NoError);
      truncated = truncated.substr(0, stream.position());
    }
    const std::uint32_t at = stream.position();
    const std::string expected = at < truncated.size() ? truncated.substr(at, s.read) : "";
    EXPECT_EQ(readAll(stream, s.read), expected) << at << " " << s.read;
    EXPECT_EQ(stream.position(), at + expected.size());
  }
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
