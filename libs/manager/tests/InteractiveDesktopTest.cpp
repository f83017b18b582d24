#include "threading/InteractiveDesktop.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using hx::threading::InteractiveDesktop;

TEST(InteractiveDesktop, OneValidDefaultRecordPerThread)
{
  InteractiveDesktop* mine = InteractiveDesktop::createInteractiveDesktopObj(pthread_self());
  EXPECT_EQ(InteractiveDesktop::createInteractiveDesktopObj(pthread_self()), mine);
  EXPECT_EQ(hx::threading::InteractiveDesktopLCI::gGetSingletonFoo(pthread_self()), mine);
  InteractiveDesktop* other = nullptr;
  std::thread([&] { other = InteractiveDesktop::createInteractiveDesktopObj(pthread_self()); }).join();
  EXPECT_NE(other, mine);
  EXPECT_EQ(mine->getCurrentDesktopName(), "Default");
  EXPECT_TRUE(mine->isInputDesktopValid());
  EXPECT_TRUE(mine->switchToInputDesktop());
  EXPECT_TRUE(mine->responsibleForInteractiveDesktop());
  EXPECT_TRUE(mine->isWithinCorrectSession());
  EXPECT_FALSE(mine->responsibleForSecuredDesktops());
}

}  // namespace
