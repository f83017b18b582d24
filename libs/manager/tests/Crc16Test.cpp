#include "Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// CRC-16/USB computed bit by bit, independent of the table.
std::uint16_t bitwiseCrc16(const unsigned char* data, std::size_t n)
{
  unsigned reg = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    reg ^= data[i];
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xA001 : reg >> 1;
  }
  return static_cast<std::uint16_t>(~reg);
}

TEST(Crc16, CheckValueAndContinuation)
{
  hx::Crc16 crc;
  EXPECT_EQ(crc.value(), 0);
  crc.crc16_update("123456789", 9);
  EXPECT_EQ(crc.value(), 0xB4C8);

  hx::Crc16 whole;
  whole.crc16_update("abc", 3);
  hx::Crc16 pieces;
  pieces.crc16_update("ab", 2);
  pieces.crc16_update("c", 1);
  EXPECT_EQ(pieces.value(), whole.value());

  hx::Crc16 unchanged(0x1234);
  unchanged.crc16_update("x", 0);
  EXPECT_EQ(unchanged.value(), 0x1234);
}

TEST(Crc16, MatchesBitwiseReferenceAndCopies)
{
  std::mt19937 rng(7);
  for (std::size_t n : {1u, 2u, 255u, 256u, 1000u}) {
    std::vector<unsigned char> in(n);
    for (auto& b : in) b = static_cast<unsigned char>(rng());
    std::vector<unsigned char> out(n, 0);
    hx::Crc16 crc;
    crc.crc16_update_and_copy(out.data(), in.data(), n);
    EXPECT_EQ(crc.value(), bitwiseCrc16(in.data(), n)) << n;
    EXPECT_EQ(out, in);
  }
}

}  // namespace
