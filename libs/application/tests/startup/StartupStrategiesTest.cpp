// The registry picks the first template of its list whose mask shares a bit
// with the start mode, and the fallback otherwise; the base's steps report
// through the calling thread's queue, once, never from inside the step.
#include "startup/StartupStrategies.h"

#include "support/MainThreadQueue.h"
#include "support/RecordingTemplates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using application::controller::createStartupTemplate;
using application::controller::gStartupStrategies;
using application::controller::OnResult;
using application::testing::MainThreadQueue;
using application::testing::RecordingTemplate;

class StartupStrategiesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RecordingTemplate::journal().clear();
    application::testing::fillWithRecordingTemplates(gStartupStrategies);
  }
  void TearDown() override { gStartupStrategies.clear(); }

  MainThreadQueue mQueue;
};

std::string nameOf(const SmartPtr<application::controller::IStartupTemplate>& made)
{
  const auto* recording = dynamic_cast<const RecordingTemplate*>(made.get());
  return recording ? recording->name() : "none";
}

TEST_F(StartupStrategiesTest, EachModeGetsItsTemplateAndTheRestTheFallback)
{
  const struct {
    unsigned mode;
    const char* name;
  } cases[] = {
      {0x8, "AsClient"},
      {0x20000, "AsPsExec"},
      {0x2000, "AsRemoteHostConfigurator"},
      {0x400000, "AsServiceRestarter"},
      {0x20008, "AsClient"},            // several bits: the earliest entry of the list
      {0x402000, "AsRemoteHostConfigurator"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nameOf(createStartupTemplate(static_cast<norvale::TiremStartMode>(c.mode))), c.name) << c.mode;

  // The fallback is told apart from the AsClient entry by a fallback of its own.
  gStartupStrategies.setFallback(&application::testing::Recording<norvale::AsService>::create);
  for (unsigned mode : {0x1u, 0x10000u, 0x0u, 0x800000u})
    EXPECT_EQ(nameOf(createStartupTemplate(static_cast<norvale::TiremStartMode>(mode))), "AsService") << mode;
}

TEST_F(StartupStrategiesTest, WithoutAMatchOrAFallbackThereIsNoTemplate)
{
  gStartupStrategies.setFallback(nullptr);
  EXPECT_FALSE(createStartupTemplate(norvale::AsApplication));
  EXPECT_TRUE(createStartupTemplate(norvale::AsPsExec));
}

TEST_F(StartupStrategiesTest, AnEmptyResultFunctionPostsNothing)
{
  application::controller::StartupTemplateBase::postResult(hx::hx_FileNotOpen, OnResult());
  EXPECT_EQ(mQueue.pending(), 0u);
}

// A template of the base class alone: every step is the default one.
class PlainTemplate : public application::controller::StartupTemplateBase {};

TEST_F(StartupStrategiesTest, EveryDefaultStepReportsOnceThroughTheQueue)
{
  const SmartPtr<PlainTemplate> plain(new PlainTemplate());
  const SmartPtr<application::controller::StartupModel> model(
      new application::controller::StartupModel("--x", norvale::AsPsExec));
  using Step = void (*)(PlainTemplate&, hx::ErrorID, const OnResult&,
                        const SmartPtr<application::controller::StartupModel>&);
  const Step steps[] = {
      [](PlainTemplate& t, hx::ErrorID r, const OnResult& f, const SmartPtr<application::controller::StartupModel>& m) {
        t.onAppPreInit(r, m, f);
      },
      [](PlainTemplate& t, hx::ErrorID r, const OnResult& f, const SmartPtr<application::controller::StartupModel>&) {
        t.onAppInit(r, f);
      },
      [](PlainTemplate& t, hx::ErrorID r, const OnResult& f, const SmartPtr<application::controller::StartupModel>&) {
        t.onAppRun(r, f);
      },
      [](PlainTemplate& t, hx::ErrorID r, const OnResult& f, const SmartPtr<application::controller::StartupModel>&) {
        t.onAppExit(r, f);
      },
  };
  const hx::ErrorID given[] = {hx::hx_FileNotOpen, hx::NoError, hx::hx_Quit, hx::hx_UserCanceldAction};
  for (int i = 0; i < 4; ++i) {
    std::vector<hx::ErrorID> reported;
    steps[i](*plain, given[i], [&reported](hx::ErrorID r) { reported.push_back(r); }, model);
    EXPECT_TRUE(reported.empty()) << "step " << i << " reported from inside the step";
    EXPECT_EQ(mQueue.pending(), 1u) << "step " << i;
    mQueue.drain();
    EXPECT_EQ(reported, std::vector<hx::ErrorID>{given[i]}) << "step " << i;
  }
  EXPECT_FALSE(plain->shouldShowConsole(model));
}

}  // namespace
