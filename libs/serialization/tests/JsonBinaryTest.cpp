#include "presentation/JsonBinary.h"

#include "mem/MemoryAtomList.h"
#include "presentation/JsonError.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

using hx::mem::MemoryAtomList;
using sl::JsonBinary;

using sl::testing::bytesOf;
using sl::testing::listOf;

// A zlib stream of `size` zero bytes, made piece by piece at level 9.
std::string deflatedZeros(std::size_t size)
{
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, 14, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  const std::string zeros(1 << 16, '\0');
  char buffer[1 << 14];
  for (std::size_t left = size;;) {
    const std::size_t n = std::min(left, zeros.size());
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = static_cast<uInt>(n);
    left -= n;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      rc = deflate(&zs, flush);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&zs);
  return out;
}

std::string base64Of(const std::string& bytes)
{
  MemoryAtomList text;
  MemoryAtomList::base64(text, listOf(bytes));
  return bytesOf(text);
}

TEST(JsonBinary, WritesOneLevelOneZlibStreamInBase64)
{
  EXPECT_EQ(JsonBinary::encode(listOf("abc")), "aAVLTEoGAAJNASc=\n");
  EXPECT_EQ(bytesOf(JsonBinary::decode("aAVLTEoGAAJNASc=\n")), "abc");
  EXPECT_EQ(JsonBinary::encode(MemoryAtomList()), "");
  EXPECT_TRUE(JsonBinary::decode("").empty());
}

TEST(JsonBinary, RoundTripsBlocksOfManySlicesAndLeavesTheSourceAlone)
{
  std::mt19937 random(7);
  std::string bytes(100000, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 7);  // compressible, not trivially
  MemoryAtomList block;
  for (std::size_t at = 0; at < bytes.size(); at += 3000)
    block.push_back(bytes.data() + at, static_cast<unsigned>(std::min<std::size_t>(3000, bytes.size() - at)));
  const std::string text = JsonBinary::encode(block);
  EXPECT_EQ(bytesOf(block), bytes);
  EXPECT_EQ(text.find_first_of("\n"), 72u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(bytesOf(JsonBinary::decode(text)), bytes);
}

TEST(JsonBinary, RefusesTextsThatHoldNoCompleteStream)
{
  const std::string good = JsonBinary::encode(listOf(std::string(5000, 'q') + "tail"));
  std::string flipped = good;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  const std::string deflated = deflatedZeros(1000);
  const char* cases[] = {
      "aAVLTEoGAA==\n",   // "abc" cut short
      "aAVLTEoGAAJNAic=\n", // wrong checksum
      "!!!!abcd",         // no zlib header
      "eA==",             // header only
  };
  for (const char* text : cases) EXPECT_THROW(JsonBinary::decode(text), sl::JsonDecodeError) << text;
  EXPECT_THROW(JsonBinary::decode(flipped), sl::JsonDecodeError);
  EXPECT_THROW(JsonBinary::decode(base64Of(deflated.substr(0, deflated.size() - 1))), sl::JsonDecodeError);
}

TEST(JsonBinary, KeepsACompleteStreamFollowedByMoreBytes)
{
  EXPECT_EQ(bytesOf(JsonBinary::decode(base64Of(deflatedZeros(10) + "junk"))), std::string(10, '\0'));
}

TEST(JsonBinary, StopsAtTheInflatedSizeLimit)
{
  constexpr std::uint32_t kLimit = 100000;
  EXPECT_EQ(JsonBinary::decode(base64Of(deflatedZeros(kLimit)), kLimit).size(), kLimit);
  EXPECT_THROW(JsonBinary::decode(base64Of(deflatedZeros(kLimit + 1)), kLimit), sl::JsonDecodeError);
}

}  // namespace
