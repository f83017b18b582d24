// The client's registry of start templates, as the program fills it before
// main: each mode gets its own template, in the registry's order (a mode
// with two bits gets the earlier entry).
#include "startup/AsClient.h"
#include "startup/IStartupTemplate.h"
#include "startup/StartupStrategies.h"
#include "startup/Templates/AsPsExec.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"

#include <gtest/gtest.h>

namespace {

using namespace application::controller;

template <class T>
bool makes(unsigned int mode)
{
  const SmartPtr<IStartupTemplate> made = createStartupTemplate(static_cast<norvale::TiremStartMode>(mode));
  return dynamic_cast<T*>(made.get()) != nullptr;
}

TEST(ClientStartupTemplates, EachHelperModeGetsItsTemplateInTheRegistrysOrder)
{
  EXPECT_TRUE(makes<AsPsExec>(norvale::AsPsExec));
  EXPECT_TRUE(makes<AsClient>(norvale::AsPsExec | 0x8u));
  EXPECT_TRUE(makes<AsPsExec>(norvale::AsPsExec | norvale::AsRemoteHostConfigurator));
  EXPECT_TRUE(makes<AsRemoteHostConfigurator>(norvale::AsRemoteHostConfigurator));
  EXPECT_TRUE(makes<AsServiceRestarter>(norvale::AsServiceRestarter));
  EXPECT_TRUE(makes<AsRemoteHostConfigurator>(norvale::AsRemoteHostConfigurator | norvale::AsServiceRestarter));
  EXPECT_FALSE(makes<AsServiceRestarter>(norvale::AsRemoteHostConfigurator));
}

}  // namespace
