#include "Crc32.h"

#include <gtest/gtest.h>

namespace {

TEST(Crc32, ValueBigEndianFormAndContinuation)
{
  hx::Crc32 crc;
  EXPECT_EQ(crc.value(), 0u);
  crc.crc32_update("abc", 3);
  EXPECT_EQ(crc.value(), 0x352441C2u);
  EXPECT_EQ(crc.crc32_final_big(), 0xC2412435u);
  crc.crc32_update("abc", 0);
  EXPECT_EQ(crc.value(), 0x352441C2u);

  hx::Crc32 pieces;
  pieces.crc32_update("1234", 4);
  pieces.crc32_update("56789", 5);
  EXPECT_EQ(pieces.value(), 0xCBF43926u);  // the standard check value
}

}  // namespace
