#include "ByteArray.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

tx::ByteArray bytes(std::initializer_list<unsigned char> values)
{
  tx::ByteArray a;
  for (unsigned char v : values)
    a.push_back(static_cast<char>(v));
  return a;
}

std::string print(const tx::ByteArray& a)
{
  std::ostringstream os;
  os << a;
  return os.str();
}

TEST(TunnelByteArray, Printable)
{
  EXPECT_TRUE(bytes({0x61, 0x62, 0x00}).printable());
  EXPECT_FALSE(bytes({0x00, 0x61, 0x62}).printable());
  EXPECT_FALSE(bytes({0x61, 0x00, 0x00}).printable());
  EXPECT_TRUE(bytes({0xE9}).printable());
  EXPECT_TRUE(bytes({0x09, 0x0A, 0x0D, 0x20, 0x7F}).printable());
  EXPECT_FALSE(bytes({0x61, 0x1F}).printable());
  EXPECT_TRUE(tx::ByteArray().printable());
}

TEST(TunnelByteArray, ToStringStopsAtTheFirstNonTextByte)
{
  EXPECT_EQ(tx::toString(bytes({0x61, 0x62, 0xE9, 0x63})), "ab");
  EXPECT_EQ(tx::toString(bytes({0x61, 0x62, 0x0D, 0x0A, 0x63})), "ab");
  EXPECT_EQ(tx::toString(bytes({0x61, 0x7F, 0x62})), "a\x7F" "b");
  EXPECT_EQ(tx::toString(tx::ByteArray()), "");
}

TEST(TunnelByteArray, StreamOutput)
{
  EXPECT_EQ(print(tx::ByteArray(300, 'a')), "ByteArray [size: 300] " + std::string(256, 'a') + "...");
  EXPECT_EQ(print(tx::ByteArray(256, 'a')), "ByteArray [size: 256] " + std::string(256, 'a'));
  EXPECT_EQ(print(bytes({0x61, 0x01, 0x62})), "ByteArray [size: 3] a[BNR...]");
  tx::ByteArray mixed(300, 'a');
  mixed[10] = static_cast<char>(0xC3);
  EXPECT_EQ(print(mixed), "ByteArray [size: 300] " + std::string(10, 'a') + "[BNR...]");
  EXPECT_EQ(print(bytes({'x', '\t', 'y', '\r', '\n', 'z'})), "ByteArray [size: 6] x<tab>y\nz");
}

TEST(TunnelByteArray, LeftTruncate)
{
  tx::ByteArray a = bytes({1, 2, 3, 4});
  a.l_truncate(1);
  EXPECT_EQ(a, bytes({2, 3, 4}));
  a.l_truncate(3);
  EXPECT_TRUE(a.empty());
}

}  // namespace
