// Deflate, inflate, Base64 and checksums of the chained buffer.
#include "Crc16.h"
#include "Crc32.h"
#include "mem/Base64.h"
#include "mem/MemoryAtomList.h"

#include "BufferTesting.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using hx::mem::kMemoryBlockSize;
using hx::mem::MemoryAtom;
using hx::mem::MemoryAtomList;

using norvale::testing::sliced;

using norvale::testing::bytesOf;

// Text that compresses like the program's XML messages, with some noise.
std::string message(std::size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += "<Val type=\"int\" val=\"" + std::to_string(rng() % 100000) + "\"/>";
    if (rng() % 4 == 0) s += static_cast<char>(rng());
  }
  s.resize(n);
  return s;
}

std::size_t filledSlices(const MemoryAtomList& list)
{
  std::size_t n = 0;
  for (const MemoryAtom* a = list.first(); a; a = a->mNext.get()) n += a->mLength > 0;
  return n;
}

// zlib streams at the settings of the program's RPC messages.
struct Deflater {
  z_stream zs{};
  explicit Deflater(int level = 1) { EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY), Z_OK); }
  ~Deflater() { deflateEnd(&zs); }
};
struct Inflater {
  z_stream zs{};
  explicit Inflater(int windowBits = 14) { EXPECT_EQ(inflateInit2(&zs, windowBits), Z_OK); }
  ~Inflater() { inflateEnd(&zs); }
};

// Collects the log lines of each test.
class MemoryAtomListCompression : public ::testing::Test {
protected:
  bool logged(const std::string& text) const { return !log.linesWith(text).empty(); }
  norvale::testing::LogCapture log;
};

TEST_F(MemoryAtomListCompression, EmptyListStaysEmpty)
{
  Deflater d;
  MemoryAtomList list;
  EXPECT_EQ(list.compress(&d.zs, Z_SYNC_FLUSH), hx::NoError);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(d.zs.total_in, 0u);
  EXPECT_EQ(d.zs.total_out, 0u);
}

TEST_F(MemoryAtomListCompression, SlicedListsRoundTripWithSyncFlushTail)
{
  Deflater d;
  Inflater i;
  // One stream spans several messages, as on an RPC connection.
  for (unsigned round = 0; round < 3; ++round) {
    const std::vector<std::string> pieces = {message(300, round), message(kMemoryBlockSize, round + 10),
                                             message(40000, round + 20)};
    MemoryAtomList list = sliced(pieces);
    ASSERT_GE(filledSlices(list), 3u);
    const std::string original = bytesOf(list);
    ASSERT_EQ(list.compress(&d.zs, Z_SYNC_FLUSH), hx::NoError);
    const std::string packed = bytesOf(list);
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(packed.substr(packed.size() - 4), std::string("\x00\x00\xff\xff", 4));
    EXPECT_LT(packed.size(), original.size());
    EXPECT_TRUE(list.check_integrity_now());

    const unsigned n = list.size();
    EXPECT_EQ(list.decompress(&i.zs, static_cast<int>(n)), hx::NoError);
    EXPECT_EQ(bytesOf(list), original);
    EXPECT_TRUE(list.check_integrity_now());
  }
}

TEST_F(MemoryAtomListCompression, AppendingFormsAndFlushOnly)
{
  Deflater d;
  const std::string a = message(20000, 1), b = message(500, 2);
  const MemoryAtomList src = sliced({a.substr(0, 9000), a.substr(9000)});
  MemoryAtomList out;
  ASSERT_EQ(out.compress(&d.zs, src, false, Z_SYNC_FLUSH), hx::NoError);
  EXPECT_EQ(bytesOf(src), a);  // the source is not changed
  ASSERT_EQ(out.compress(&d.zs, b.data(), static_cast<unsigned>(b.size()), false, Z_SYNC_FLUSH), hx::NoError);
  ASSERT_EQ(out.compress(&d.zs, nullptr, 0, true, Z_FINISH), hx::NoError);

  Inflater i;
  MemoryAtomList back = out;
  EXPECT_EQ(back.decompress(&i.zs, static_cast<int>(out.size())), hx::NoError);
  EXPECT_EQ(bytesOf(back), a + b);
}

TEST_F(MemoryAtomListCompression, FlatInflateTakesOnlyWhatItUses)
{
  Deflater d;
  const std::string text = message(30000, 3);
  MemoryAtomList list(text.data(), static_cast<unsigned>(text.size()));
  ASSERT_EQ(list.compress(&d.zs, Z_SYNC_FLUSH), hx::NoError);
  const unsigned packedSize = list.size();
  Inflater i;
  std::string out(1000, '\0');
  ASSERT_EQ(list.decompress(&i.zs, out.data(), 1000, false), hx::NoError);
  EXPECT_EQ(i.zs.avail_out, 0u);
  EXPECT_EQ(out, text.substr(0, 1000));
  // Exactly the consumed input is gone from the front.
  EXPECT_GT(list.size(), 0u);
  EXPECT_EQ(list.size(), packedSize - i.zs.total_in);
  std::string rest(40000, '\0');
  ASSERT_EQ(list.decompress(&i.zs, rest.data(), 40000, false), hx::NoError);
  rest.resize(40000 - i.zs.avail_out);
  EXPECT_EQ(out + rest, text);
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(MemoryAtomListCompression, CorruptStreamsAndTrailingData)
{
  // Valid output first, then bytes that are no deflate data.
  Deflater d;
  const std::string text = message(5000, 4);
  MemoryAtomList list(text.data(), static_cast<unsigned>(text.size()));
  ASSERT_EQ(list.compress(&d.zs, Z_SYNC_FLUSH), hx::NoError);
  const std::string junk(64, '\xff');
  list.push_back(junk.data(), static_cast<unsigned>(junk.size()));
  Inflater i;
  EXPECT_EQ(list.decompress(&i.zs, 1234), hx::dl_CompressionError);
  EXPECT_EQ(bytesOf(list), text);  // what was inflated before the error
  EXPECT_TRUE(logged("while decompressing... due to: '"));
  EXPECT_TRUE(logged("bytes was not consumed! (original length: 1234)"));

  // A finished stream followed by more bytes.
  Deflater f;
  MemoryAtomList finished(text.data(), static_cast<unsigned>(text.size()));
  ASSERT_EQ(finished.compress(&f.zs, Z_FINISH), hx::NoError);
  finished.push_back("extra", 5);
  Inflater j;
  EXPECT_EQ(finished.decompress(&j.zs, 77), hx::sl_DataContentError);
  EXPECT_EQ(bytesOf(finished), text);
  EXPECT_TRUE(logged("problem within MemoryAtomList::decompress, 5 bytes was not consumed! (original length: 77)"));

  // Nothing but junk.
  MemoryAtomList garbage("not a deflate stream", 20);
  Inflater k;
  EXPECT_EQ(garbage.decompress(&k.zs, 20), hx::dl_CompressionError);
  EXPECT_EQ(garbage.size(), 0u);
}

TEST_F(MemoryAtomListCompression, InflateStopsAtItsBound)
{
  // 1 MiB of zeros deflates to about a kilobyte.
  const unsigned original = 1u << 20;
  std::string packed;
  {
    Deflater d(9);
    MemoryAtomList zeros(original);
    ASSERT_EQ(zeros.begin().fill(0, original), original);
    ASSERT_EQ(zeros.compress(&d.zs, Z_FINISH), hx::NoError);
    packed = bytesOf(zeros);
    ASSERT_LT(packed.size(), 4000u);
  }
  struct Case {
    std::uint32_t max;
    hx::ErrorID result;
    std::uint32_t size;
  } cases[] = {
      {100000, hx::dl_CompressionError, 100000},
      {original - 1, hx::dl_CompressionError, original - 1},
      {original, hx::NoError, original},
      {0, hx::dl_CompressionError, 0},
  };
  for (const auto& c : cases) {
    Inflater i(15);
    MemoryAtomList list(packed.data(), static_cast<unsigned>(packed.size()));
    EXPECT_EQ(list.decompress(&i.zs, static_cast<int>(packed.size()), c.max), c.result) << c.max;
    EXPECT_EQ(list.size(), c.size) << c.max;
    EXPECT_TRUE(list.check_integrity_now());
  }
  EXPECT_TRUE(logged("the inflated data exceeds 100000 bytes"));
}

TEST(MemoryAtomListBase64, EncodesAndDecodesAcrossSlices)
{
  MemoryAtomList abc("abc", 3);
  abc.base64();
  EXPECT_EQ(bytesOf(abc), "YWJj\n");
  abc.unbase64();
  EXPECT_EQ(bytesOf(abc), "abc");

  MemoryAtomList empty;
  empty.base64();
  EXPECT_EQ(empty.size(), 0u);

  MemoryAtomList in54(std::string(54, 'x').data(), 54);
  MemoryAtomList out;
  MemoryAtomList::base64(out, in54);
  const std::string text = bytesOf(out);
  EXPECT_EQ(text.size(), 74u);
  EXPECT_EQ(text.substr(72), "\n\n");

  // Slices of odd lengths encode as the flat bytes do.
  const std::string data = norvale::testing::noise(30000, 9);
  MemoryAtomList pieces = sliced({data.substr(0, 1), data.substr(1, 8001), data.substr(8002)});
  MemoryAtomList encoded;
  MemoryAtomList::base64(encoded, pieces);
  hx::mem::Base64 flat;
  std::string expected(hx::mem::Base64::estimate_encoded_size(30000, 72), '\0');
  expected.resize(flat.encode(data.data(), 30000, expected.data(), 72));
  EXPECT_EQ(bytesOf(encoded), expected);

  // Decoding split at positions that cut groups.
  const std::string t = bytesOf(encoded);
  MemoryAtomList textPieces = sliced({t.substr(0, 5), t.substr(5, 7), t.substr(12)});
  MemoryAtomList decoded;
  MemoryAtomList::unbase64(decoded, textPieces);
  EXPECT_EQ(bytesOf(decoded), data);
}

TEST(MemoryAtomListChecksums, SliceBySliceEqualsFlat)
{
  EXPECT_EQ(MemoryAtomList().crc16(), 0);
  EXPECT_EQ(MemoryAtomList().crc32(), 0u);
  const MemoryAtomList digits = sliced({"1234", "5", "6789"});
  EXPECT_EQ(digits.crc16(), 0xB4C8);
  EXPECT_EQ(digits.crc32(), 0xCBF43926u);

  // Chained into one checksum with other data.
  hx::Crc16 crc;
  crc.crc16_update("12", 2);
  sliced({"34", "567"}).crc16(crc);
  crc.crc16_update("89", 2);
  EXPECT_EQ(crc.value(), 0xB4C8);
  hx::Crc32 crc32;
  sliced({"123", "456"}).crc32(crc32);
  sliced({"789"}).crc32(crc32);
  EXPECT_EQ(crc32.value(), 0xCBF43926u);
}

}  // namespace
