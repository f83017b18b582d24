#include "io/Console.h"

#include <gtest/gtest.h>

namespace {

TEST(Console, NothingIsDoneAndCallersSeeIt)
{
  // The start-up's pattern: attach, and when that is not done, alloc.
  int result = hx::io::Console::attach(1);
  EXPECT_EQ(result, 2);
  if (result != 0)
    result = hx::io::Console::alloc();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(hx::io::Console::detach(), 2);
}

}  // namespace
