#include "RecordingTestSupport.h"
#include "ThreadSupport.h"

#include "deflate/CompressState.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "io/Path.h"
#include "recording/RecorderWorkerThread.h"
#include "recording/flash/MATRIX.h"
#include "recording/flash/SwfActionEncoder.h"
#include "recording/flash/SwfBinaryData.h"
#include "recording/flash/SwfBitset.h"
#include "recording/flash/SwfFileOutStream.h"
#include "recording/flash/SwfMovieClip.h"
#include "recording/flash/SwfTags.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace recordingtest;

std::string tempFile(const char* name)
{
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

TEST(SwfRecords, RectChoosesTheSmallestWidth)
{
  struct Case {
    hx::Rect rect;
    Bytes expected;
  };
  const Case cases[] = {
      {hx::Rect(0, 0, 0, 0), {0x08, 0x00}},
      {hx::Rect(0, 0, 20480, 15360), {0x80, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0, 0x00}},
      // NBits 2 holds -2..1: -2 as 10.
      {hx::Rect(-2, 0, 1, 0), {0x14, 0x80}},
  };
  for (const Case& c : cases) EXPECT_EQ(flash::RECT(c.rect).bytes(), c.expected);

  const auto nbits = [](std::int32_t largest) { return flash::RECT(hx::Rect(0, 0, largest, 0)).bytes()[0] >> 3; };
  EXPECT_EQ(nbits(16384), 16);
  EXPECT_EQ(nbits(16383), 15);
  EXPECT_EQ(flash::RECT(hx::Rect(0, 0, 16384, 0)).bitCount(), 5u + 4 * 16);
}

TEST(SwfRecords, MatrixWritesOnlyThePresentFields)
{
  hx::mem::MemoryAtomList list;
  flash::MATRIX none;
  none.serialize(list);
  EXPECT_EQ(bytesOf(list), (Bytes{0x00}));  // no scale, no rotate, NTranslateBits 0

  flash::MATRIX moved;
  moved.hasTranslate = true;
  moved.translateX = 1;
  moved.translateY = -1;
  list = hx::mem::MemoryAtomList();
  moved.serialize(list);
  // 0, 0, NTranslateBits 00010, 01, 11 -> 0000 0100 1110 0000
  EXPECT_EQ(bytesOf(list), (Bytes{0x04, 0xE0}));

  flash::MATRIX scaled;
  scaled.hasScale = true;
  scaled.scaleX = 1.0f;   // 0x10000: 18 bits signed
  scaled.scaleY = 0.5f;   // 0x8000
  list = hx::mem::MemoryAtomList();
  scaled.serialize(list);
  flash::SwfBitset expected;
  expected.PushBits(1, 1);
  expected.PushBits(18, 5);
  expected.PushBits(0x10000, 18);
  expected.PushBits(0x8000, 18);
  expected.PushBits(0, 1);
  expected.PushBits(0, 5);
  EXPECT_EQ(bytesOf(list), expected.bytes());
}

TEST(SwfTags, FixedTagsHaveTheirBytes)
{
  CaptureStream stream;
  stream.Create(-1);
  flash::EncodeBackgroundColor(stream, 0x91A7B2);
  flash::EncodeFileAttributes(stream, true, true, false, true, false);
  flash::SwfActionEncoder encoder;
  encoder.EncodeSymbolLinks(stream);
  stream << flash::SwfMetaData{"<a/>"};
  stream.Flush(true);
  const Bytes b = stream.bytes();
  ASSERT_EQ(b.size(), 5u + 6 + 28 + 2 + 5);
  EXPECT_EQ(slice(b, 0, 5), (Bytes{0x43, 0x02, 0x91, 0xA7, 0xB2}));
  EXPECT_EQ(slice(b, 5, 6), (Bytes{0x44, 0x11, 0x1A, 0, 0, 0}));
  EXPECT_EQ(le16(b, 11), 0x131A);  // SymbolClass, length 26
  EXPECT_EQ(le16(b, 13), 1);
  EXPECT_EQ(le16(b, 15), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[17])), "flash_player_bootcamp");
  EXPECT_EQ(le16(b, 39), 77 * 64 + 5);  // Metadata, text and zero
  EXPECT_EQ(slice(b, 41, 5), (Bytes{'<', 'a', '/', '>', 0}));

  // A text of 62 bytes and more takes the long header.
  CaptureStream longer;
  longer.Create(-1);
  longer << flash::SwfMetaData{std::string(62, 'x')};
  longer.Flush(true);
  const Bytes l = longer.bytes();
  EXPECT_EQ(le16(l, 0), 0x137F);
  EXPECT_EQ(le32(l, 2), 63u);
}

TEST(SwfTags, LoaderBlockIsOneDoABCTagWithTheMainClass)
{
  ASSERT_GT(flash::mEncodeSetupCommandSize, 17u);
  const Bytes block(flash::mEncodeSetupCommand, flash::mEncodeSetupCommand + flash::mEncodeSetupCommandSize);
  EXPECT_EQ(le16(block, 0), 0x14BF);
  EXPECT_EQ(le32(block, 2), block.size() - 6);
  EXPECT_EQ(le32(block, 6), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[10])), "frame1");
  const std::string abc(block.begin(), block.end());
  for (const char* name : {"flash_player_bootcamp", "flash_player_bootcamp_RawBytes0", "flash_player_bootcamp_RawBytes1",
                           "flash_player_bootcamp_RawBytes2", "flash_player_bootcamp_RawBytes3"})
    EXPECT_NE(abc.find(name), std::string::npos) << name;
}

// The prefix a clip writes at Create: header (8), RECT (9), rate and count
// (4), FileAttributes (6), SetBackgroundColor (5).
constexpr std::size_t kClipPrefix = 32;

TEST(SwfStreams, AssetsChooseTheirHeaders)
{
  for (auto [n, word, length] : {std::tuple{56u, 0x15FEu, 62u}, std::tuple{57u, 0x15FFu, 63u}}) {
    CaptureStream out;
    out.Create(-1);
    flash::SwfMovieClip clip;
    clip.Create(&out, 10, 20, -1, true, true, false, true, false, hx::Point(1024, 768), 0x91A7B2, false);
    flash::SwfBinaryData asset;
    asset.Create(clip, -1, false);
    const Bytes data(n, 0xAB);
    asset.AppendContent(data.data(), n);
    hx::mem::MemoryAtomList copy;
    asset.GetContent(copy);
    EXPECT_EQ(bytesOf(copy), data);
    asset.Close();
    clip.Flush(true);
    const Bytes b = out.bytes();
    ASSERT_GE(b.size(), kClipPrefix + 8 + n);
    EXPECT_EQ(le16(b, kClipPrefix), word) << n;
    const std::size_t body = word == 0x15FFu ? kClipPrefix + 6 : kClipPrefix + 2;
    if (word == 0x15FFu) EXPECT_EQ(le32(b, kClipPrefix + 2), length);
    EXPECT_EQ(le16(b, body), 1) << "the first asset is character 1";
    EXPECT_EQ(le32(b, body + 2), 0u);
    EXPECT_EQ(slice(b, body + 6, n), data);
    EXPECT_EQ(b.size(), body + 6 + n);
  }
}

TEST(SwfStreams, TopLevelClipAndStreamingAssetFillInTheirLengths)
{
  const std::string path = tempFile("clip.swf");
  flash::SwfFileOutStream file;
  ASSERT_EQ(file.Create(path, -1), hx::NoError);
  flash::SwfMovieClip clip;
  clip.Create(&file, 10, 20, -1, true, true, false, true, false, hx::Point(1024, 768), 0x91A7B2, true);
  EXPECT_EQ(clip.movieStartOffset(), 0u);
  EXPECT_EQ(clip.lengthFieldOffset(), 4u);

  flash::SwfBinaryData empty;
  empty.Create(clip, -1, true);
  const std::uint32_t emptyHeader = empty.headerOffset();
  EXPECT_EQ(emptyHeader, kClipPrefix);
  empty.Close();

  flash::SwfBinaryData streaming;
  streaming.Create(clip, -1, true);
  EXPECT_EQ(streaming.characterId(), 2);
  const std::uint32_t header = streaming.headerOffset();
  const Bytes data(40000, 0x5A);
  streaming.AppendContent(data.data(), static_cast<unsigned>(data.size()));
  streaming.Flush(true);
  streaming.Close();
  clip.Close();
  file.Close();

  const Bytes b = fileBytes(path);
  ASSERT_EQ(b.size(), kClipPrefix + 12 + 12 + data.size() + 2);
  EXPECT_EQ(le32(b, 4), b.size());
  EXPECT_EQ(le16(b, emptyHeader), 0x15FF);
  EXPECT_EQ(le32(b, emptyHeader + 2), 6u);
  EXPECT_EQ(le16(b, header), 0x15FF);
  EXPECT_EQ(le32(b, header + 2), data.size() + 6);
  EXPECT_EQ(le16(b, header + 6), 2);
  EXPECT_EQ(slice(b, header + 12, data.size()), data);
  EXPECT_EQ(slice(b, b.size() - 2, 2), (Bytes{0, 0}));
}

TEST(SwfStreams, FileGetsWholeWriteUnitsUnlessForced)
{
  SerializationStarted serialization;
  constexpr unsigned unit = flash::SwfFileOutStream::cWriteUnit;
  for (auto [waiting, handed] : {std::pair{unit - 1, 0u}, std::pair{unit, unit}, std::pair{2 * unit + 1000, 2 * unit}}) {
    const std::string path = tempFile("units.swf");
    flash::SwfFileOutStream file;
    ASSERT_EQ(file.Create(path, -1), hx::NoError);
    const Bytes chunk(waiting, 0x11);
    file.AppendContent(chunk.data(), waiting);
    file.Flush(false);
    EXPECT_EQ(file.bytesHandedToFile(), handed) << waiting;
    EXPECT_EQ(file.GetOutputOffset(), waiting);
    EXPECT_EQ(file.WaitForPendingOperations(hx::testsupport::cLimitMs), hx::NoError);
    EXPECT_EQ(file.pendingOperations(), 0);
    EXPECT_EQ(fileBytes(path).size(), handed) << "what was handed over is on disk";
    file.Flush(true);
    EXPECT_EQ(file.bytesHandedToFile(), waiting);
    file.Close();
    EXPECT_EQ(fileBytes(path).size(), waiting);
  }
}

TEST(SwfStreams, InsertContentReachesFileAndMemory)
{
  SerializationStarted serialization;
  const std::string path = tempFile("insert.swf");
  flash::SwfFileOutStream file;
  ASSERT_EQ(file.Create(path, -1), hx::NoError);
  Bytes expected(200000);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i * 7);
  file.AppendContent(expected.data(), static_cast<unsigned>(expected.size()));
  file.Flush(false);
  const std::uint32_t handed = file.bytesHandedToFile();
  ASSERT_EQ(handed, flash::SwfFileOutStream::cWriteUnit);

  const auto overwrite = [&](std::uint32_t offset, std::size_t n, std::uint8_t value) {
    const Bytes patch(n, value);
    hx::mem::MemoryAtomList list(patch.data(), static_cast<unsigned>(n));
    file.InsertContent(offset, list);
    std::fill(expected.begin() + offset, expected.begin() + static_cast<long>(offset + n), value);
  };
  overwrite(100, 10, 0xA1);                 // in the file
  overwrite(handed + 50, 10, 0xA2);         // in memory only
  overwrite(handed - 4, 12, 0xA3);          // across the boundary
  EXPECT_EQ(file.bytesHandedToFile(), handed) << "an insert hands no appended bytes over";
  file.Close();
  EXPECT_EQ(fileBytes(path), expected);
}

TEST(SwfStreams, MemoryOnlyInsertQueuesNothing)
{
  // Without the worker thread the disk work runs at once, so the count of
  // pending operations stays 0 and only the file content tells.
  const std::string path = tempFile("memory.swf");
  flash::SwfFileOutStream file;
  ASSERT_EQ(file.Create(path, -1), hx::NoError);
  const Bytes data(1000, 1);
  file.AppendContent(data.data(), 1000);
  const Bytes patch(4, 9);
  hx::mem::MemoryAtomList list(patch.data(), 4);
  file.InsertContent(10, list);
  EXPECT_EQ(file.bytesHandedToFile(), 0u);
  file.Close();
  Bytes expected = data;
  std::fill(expected.begin() + 10, expected.begin() + 14, 9);
  EXPECT_EQ(fileBytes(path), expected);
}

TEST(SwfStreams, CloseOnTheWorkerThreadCompletes)
{
  SerializationStarted serialization;
  auto* worker = service::recording::RecorderWorkerThread::getSingleton();
  ASSERT_NE(worker, nullptr);
  const std::string path = tempFile("worker.swf");
  bool created = false;
  ASSERT_TRUE(hx::testsupport::runOn(*worker, [&] {
    flash::SwfFileOutStream file;
    created = file.Create(path, -1) == hx::NoError;
    const Bytes data(300000, 0x44);
    file.AppendContent(data.data(), static_cast<unsigned>(data.size()));
    file.Flush(false);
    hx::mem::MemoryAtomList patch(data.data(), 2);
    file.InsertContent(0, patch);
    file.Close();
  }));
  EXPECT_TRUE(created);
  EXPECT_EQ(fileBytes(path).size(), 300000u);
}

TEST(SwfStreams, UncreatableFileIsRefused)
{
  flash::SwfFileOutStream file;
  EXPECT_EQ(file.Create(tempFile("missing/folder/x.swf"), -1), hx::hx_CouldNotCreateFile);
  EXPECT_EQ(file.lastError(), hx::hx_CouldNotCreateFile);
  EXPECT_FALSE(file.isOpen());
  file.Close();
}

TEST(SwfStreams, CompressedStreamInflatesToWhatWasAppended)
{
  CaptureStream stream;
  stream.Create(6);
  ASSERT_TRUE(stream.isCompressing());
  Bytes data(30000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
  stream.AppendContent(data.data(), 100);
  stream.AppendContent(data.data() + 100, static_cast<unsigned>(data.size() - 100));
  stream.Close();
  hx::mem::MemoryAtomList out(stream.bytes().data(), static_cast<unsigned>(stream.bytes().size()));
  EXPECT_LT(out.size(), data.size());
  hx::CompressState inflater;
  ASSERT_EQ(inflater.initializeDecompressionStates(14), 0);
  ASSERT_EQ(out.decompress(inflater.stream, static_cast<int>(out.size())), hx::NoError);
  EXPECT_EQ(bytesOf(out), data);
  EXPECT_EQ(stream.bytesAppended(), data.size());
}

}  // namespace
