#include "mem/MemoryAtomList.h"
#include "transport/Channels/BinaryWireFormat.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sl::BinaryWireFormat;

using sl::testing::bytesOf;
using sl::testing::listOf;

TEST(BinaryWireFormat, HeaderWordsDecode)
{
  struct Case {
    std::uint32_t word;
    unsigned version, command, size;
    bool known;
  };
  const Case cases[] = {
      {0x00FFFFFFu, 0, 0, 0xFFFFFF, true},
      {0x01050000u | 256, 1, 5, 256, true},
      {0x01040800u, 1, 4, 2048, true},
      {0x01000010u, 1, 0, 16, true},
      {0x01010000u, 1, 1, 0, false},
      {0x01070000u, 1, 7, 0, false},
      {0x02050000u, 2, 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(BinaryWireFormat::versionFrom(c.word), c.version);
    EXPECT_EQ(BinaryWireFormat::commandFrom(c.word), c.command);
    EXPECT_EQ(BinaryWireFormat::packageSizeFrom(c.word), c.size);
    EXPECT_EQ(BinaryWireFormat::isKnownPackage(c.word), c.known);
  }
}

TEST(BinaryWireFormat, HeadersAreBigEndian)
{
  hx::mem::MemoryAtomList v1;
  BinaryWireFormat::appendHeader_v1(v1, 5, 256, 0x1234);
  EXPECT_EQ(bytesOf(v1), std::string("\x01\x05\x01\x00\x12\x34", 6));

  hx::mem::MemoryAtomList v0 = listOf("abc");
  BinaryWireFormat::prependHeader_v0(v0, 0x00ABCDEF);
  EXPECT_EQ(bytesOf(v0), std::string("\x00\xAB\xCD\xEF" "abc", 7));
  EXPECT_EQ(BinaryWireFormat::readBigEndian32(v0), 0x00ABCDEFu);
}

TEST(BinaryWireFormat, AnswersAreLittleEndianAndReadBack)
{
  const hx::time::DateTime stamp(0x0102030405060708LL, 999);
  hx::mem::MemoryAtomList ack;
  BinaryWireFormat::appendAcknowledge(ack, 0x1234, stamp);
  ASSERT_EQ(ack.size(), 12u);
  EXPECT_EQ(bytesOf(ack), std::string("\x34\x12\x08\x07\x06\x05\x04\x03\x02\x01\xE7\x03", 12));
  BinaryWireFormat::Receipt receipt;
  ASSERT_EQ(BinaryWireFormat::takeAcknowledge(ack, &receipt), hx::NoError);
  EXPECT_EQ(receipt.packageId, 0x1234);
  EXPECT_EQ(receipt.stamp.seconds(), stamp.seconds());
  EXPECT_EQ(receipt.stamp.milliseconds(), 999u);

  hx::mem::MemoryAtomList greeting;
  BinaryWireFormat::appendGreetingResponse(greeting, 0xABCD, stamp);
  ASSERT_EQ(greeting.size(), 13u);
  EXPECT_EQ(bytesOf(greeting).substr(0, 3), std::string("\xCD\xAB\x01", 3));
  ASSERT_EQ(BinaryWireFormat::takeGreetingResponse(greeting, &receipt), hx::NoError);
  EXPECT_EQ(receipt.packageId, 0xABCD);
  EXPECT_EQ(receipt.stamp.seconds(), stamp.seconds());
}

TEST(BinaryWireFormat, ShortAnswersAreRefused)
{
  BinaryWireFormat::Receipt receipt;
  hx::mem::MemoryAtomList ack = listOf(std::string(11, '\1'));
  EXPECT_EQ(BinaryWireFormat::takeAcknowledge(ack, &receipt), hx::sl_DataContentError);
  hx::mem::MemoryAtomList greeting = listOf(std::string(12, '\1'));
  EXPECT_EQ(BinaryWireFormat::takeGreetingResponse(greeting, &receipt), hx::sl_DataContentError);
  EXPECT_EQ(receipt.packageId, BinaryWireFormat::cNoPackageId);
}

TEST(BinaryWireFormat, BodyHeaderRoundTrip)
{
  hx::mem::MemoryAtomList body;
  BinaryWireFormat::appendBodyHeader(body, {40, 5, 8});
  EXPECT_EQ(bytesOf(body), std::string("\x28\0\0\0\x05\0\0\0\x08", 9));
  body.write("12345tail");
  BinaryWireFormat::BodyHeader header;
  ASSERT_EQ(BinaryWireFormat::takeBodyHeader(body, true, &header), hx::NoError);
  EXPECT_EQ(header.xmlSize, 40u);
  EXPECT_EQ(header.storedSize, 5u);
  EXPECT_EQ(header.priority, 8);
  EXPECT_EQ(bytesOf(body), "12345tail");
}

TEST(BinaryWireFormat, InconsistentBodiesAreRefusedUntouched)
{
  struct Case {
    const char* what;
    std::string body;
    bool inflates;
  };
  const Case cases[] = {
      {"under 9 bytes", std::string("\x03\0\0\0\x03\0\0\0", 8), false},
      {"stored part past the end", std::string("\x04\0\0\0\x04\0\0\0\0abc", 12), false},
      {"priority 9", std::string("\x01\0\0\0\x01\0\0\0\x09x", 10), false},
      {"stored size differs uncompressed", std::string("\x02\0\0\0\x01\0\0\0\0x", 10), false},
      {"stored size differs below the threshold", std::string("\x23\0\0\0\x01\0\0\0\0x", 10), true},
      {"announced size at the limit", std::string("\0\0\0\x04\x01\0\0\0\0x", 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hx::mem::MemoryAtomList body = listOf(c.body);
    BinaryWireFormat::BodyHeader header;
    EXPECT_EQ(BinaryWireFormat::takeBodyHeader(body, c.inflates, &header), hx::sl_DataContentError);
    EXPECT_EQ(bytesOf(body), c.body);
  }
}

TEST(BinaryWireFormat, CompressionPaysOffAbove35Bytes)
{
  EXPECT_FALSE(BinaryWireFormat::compressionPaysOff(35));
  EXPECT_TRUE(BinaryWireFormat::compressionPaysOff(36));
}

}  // namespace
