// The start-up model parses its text (an empty one as the options file
// "CommandLine.txt" of the working folder) and, on first use only, reads the
// start-mode configuration and picks the template of the configured mode.
#include "startup/StartupModel.h"

#include "TestFolders.h"
#include "command_line/commandLineInterface.h"
#include "startup/TiremStartModeConfig.h"
#include "support/MainThreadQueue.h"
#include "support/RecordingTemplates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using application::controller::gStartupStrategies;
using application::controller::StartupModel;
using application::testing::RecordingTemplate;

constexpr auto cFromCommandLine = tirem::TiremStartModeConfig::cNoStartMode;

class StartupModelTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RecordingTemplate::journal().clear();
    application::testing::fillWithRecordingTemplates(gStartupStrategies);
    ASSERT_NE(::getcwd(mBefore, sizeof mBefore), nullptr);
    ASSERT_EQ(::chdir(norvale::testing::testFolder().c_str()), 0);
  }
  void TearDown() override
  {
    ASSERT_EQ(::chdir(mBefore), 0);
    gStartupStrategies.clear();
  }

  static std::string templateOf(StartupModel& model)
  {
    const auto* recording = dynamic_cast<const RecordingTemplate*>(model.startupTemplate().get());
    return recording ? recording->name() : "none";
  }

  application::testing::MainThreadQueue mQueue;
  char mBefore[4096] = {};
};

TEST_F(StartupModelTest, AnEmptyOrBlankTextReadsTheOptionsFileOfTheWorkingFolder)
{
  std::ofstream("CommandLine.txt") << "--StartMode AsPsExec\n";
  for (const char* text : {"", "   "}) {
    EXPECT_EQ(StartupModel::getDefaultCommandLine(text), " -I CommandLine.txt");
    const SmartPtr<StartupModel> model(new StartupModel(text, cFromCommandLine));
    EXPECT_EQ(model->commandLine().getWords(), (std::vector<std::string>{"-I", "CommandLine.txt"}));
    EXPECT_TRUE(model->runAs(0x20000)) << "[" << text << "]";
    EXPECT_EQ(templateOf(*model), "AsPsExec");
  }
}

TEST_F(StartupModelTest, SurroundingBlanksGoAndInnerOnesStay)
{
  EXPECT_EQ(StartupModel::getDefaultCommandLine("  --a  1   --b 2  "), "--a  1   --b 2");
  EXPECT_EQ(StartupModel::getDefaultCommandLine(nullptr), " -I CommandLine.txt");
  const SmartPtr<StartupModel> model(new StartupModel("  --a  \"x  y\" ", cFromCommandLine));
  EXPECT_EQ(model->commandLine().getWords(), (std::vector<std::string>{"--a", "\"x  y\""}));
}

TEST_F(StartupModelTest, TheStartModeChoosesTheTemplate)
{
  const struct {
    const char* text;
    norvale::TiremStartMode requested;
    int mode;
    const char* name;
  } cases[] = {
      {"--x 1", cFromCommandLine, 1, "AsClient"},  // no "StartMode": AsApplication, the fallback
      {"--StartMode AsServiceRestarter", cFromCommandLine, 0x400000, "AsServiceRestarter"},
      {"--StartMode AsPsExec", cFromCommandLine, 0x20000, "AsPsExec"},
      {"--StartMode AsRemoteHostConfigurator", cFromCommandLine, 0x2000, "AsRemoteHostConfigurator"},
      // A requested mode replaces the one of the command line.
      {"--StartMode AsPsExec", norvale::AsServiceRestarter, 0x400000, "AsServiceRestarter"},
  };
  for (const auto& c : cases) {
    const SmartPtr<StartupModel> model(new StartupModel(c.text, c.requested));
    EXPECT_EQ(static_cast<int>(model->config()->mStartMode), c.mode) << c.text;
    EXPECT_EQ(templateOf(*model), c.name) << c.text;
  }
}

TEST_F(StartupModelTest, RunAsTestsTheConfiguredModeAgainstTheMask)
{
  const SmartPtr<StartupModel> psExec(new StartupModel("--StartMode AsPsExec", cFromCommandLine));
  const SmartPtr<StartupModel> client(new StartupModel("--StartMode AsClient", cFromCommandLine));
  EXPECT_TRUE(psExec->runAs(0x20000));
  EXPECT_TRUE(psExec->runAs(0x20008));
  EXPECT_FALSE(client->runAs(0x20000));
  EXPECT_TRUE(client->runAs(0x8));
}

TEST_F(StartupModelTest, LazyInitMakesConfigurationAndTemplateOnceAndSignalsTwice)
{
  const SmartPtr<StartupModel> model(new StartupModel("--StartMode AsPsExec", cFromCommandLine));
  struct Counter : hx::delegate::CallBack {
    int changes = 0;
    void onChange() { ++changes; }
  } counter;
  model->changed().connect(&counter, &Counter::onChange);
  EXPECT_TRUE(RecordingTemplate::journal().empty()) << "made before the first use";

  model->lazyInit();
  const auto config = model->config();
  const auto made = model->startupTemplate();
  model->lazyInit();
  model->runAs(1);

  EXPECT_EQ(counter.changes, 2);
  EXPECT_EQ(model->config().get(), config.get());
  EXPECT_EQ(model->startupTemplate().get(), made.get());
  EXPECT_EQ(RecordingTemplate::journal(), std::vector<std::string>{"AsPsExec made"});
  // The product description's texts of the default product.
  EXPECT_EQ(model->mApplicationName, "norvale software ag.com.norvale.client");
  EXPECT_FALSE(model->mOs.empty());
  EXPECT_FALSE(model->mFlavour.empty());
  model->changed().disconnect(&counter);
}

}  // namespace
