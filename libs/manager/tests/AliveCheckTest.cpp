#include "AliveCheck.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(AliveCheck, CopiesWatchTheOwnersTokenWithoutKeepingIt)
{
  std::optional<hx::AliveCheck> owner(std::in_place);
  const hx::AliveCheck copy(*owner);
  const hx::AliveCheck copyOfCopy(copy);
  EXPECT_TRUE(owner->isOwner());
  EXPECT_FALSE(copy.isOwner());
  EXPECT_FALSE(copyOfCopy.isOwner());
  EXPECT_TRUE(copy.isAlive());
  EXPECT_TRUE(copyOfCopy.isAlive());
  owner.reset();
  EXPECT_FALSE(copy.isAlive());
  EXPECT_FALSE(copyOfCopy.isAlive());
  EXPECT_FALSE(copy.lock());
}

}  // namespace
