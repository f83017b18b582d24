// The remote-process start mode's reading of its command line: the command it
// runs (program first, this mode's options gone, product paths expanded),
// its finish mode, its description and its options' help. The mode itself
// runs as a child program in the client's tests.
#include "startup/Templates/AsPsExec.h"

#include "LogCapture.h"
#include "StringUtils.h"
#include "command_line/commandLineInterface.h"
#include "presentation/SerializationContext.h"
#include "startup/ProductInfo.h"
#include "startup/StartupModel.h"
#include "startup/TiremStartModeConfig.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using application::controller::AsPsExec;
using Words = std::vector<std::string>;

// A parser with the options the program registers before the template's.
class AsPsExecCommandLine {
public:
  explicit AsPsExecCommandLine(const std::string& text) : mParser(text)
  {
    tirem::TiremStartModeConfig::initCommandLine(mParser);
    mParser.getArgumentList("StartMode", 0);
    AsPsExec::configureCmdLine(mParser);
  }
  hx::commandLineInterface& parser() { return mParser; }

private:
  hx::commandLineInterface mParser;
};

class AsPsExecTemplate : public ::testing::Test {
protected:
  // A template whose model parsed `text`.
  SmartPtr<AsPsExec> templateFor(const std::string& text)
  {
    SmartPtr<application::controller::StartupModel> model(
        new application::controller::StartupModel(text, tirem::TiremStartModeConfig::cNoStartMode));
    tirem::TiremStartModeConfig::initCommandLine(model->commandLine());
    AsPsExec::configureCmdLine(model->commandLine());
    SmartPtr<AsPsExec> made(new AsPsExec());
    made->onAppPreInit(hx::NoError, model, {});
    mQueue.drain();
    return made;
  }

  application::testing::MainThreadQueue mQueue;
};

TEST_F(AsPsExecTemplate, TheCommandIsTheProgramWithItsWordsAndTheOptionsNotTakenAway)
{
  const std::string tools = tirem::ProductInfo::expandTiremPath("%tool_directory%");
  ASSERT_NE(tools, "%tool_directory%");
  const struct {
    const char* text;
    Words words;
    const char* rendered;
  } cases[] = {
      {"--StartMode AsPsExec --finish IfCmdFinishes --uid u1 \"/bin/sleep\" 30", {"/bin/sleep", "30"},
       " /bin/sleep 30"},
      // Every option of the mode goes, other options stay and go to the command.
      {"--ProductID 7 --StartMode AsPsExec --finish ByRequest -w /tmp --uid u1 --companyId c --custom x "
       "--showConsole 1 --sessionLogPath /l \"/bin/echo\" hi",
       {"/bin/echo", "hi", "--ProductID", "7"}, " /bin/echo hi --ProductID 7"},
      // Words of the command that look like options stay behind the program.
      {"--StartMode AsPsExec --uid u1 \"/bin/sh\" -c \"exit 3\"", {"/bin/sh", "-c", "exit 3"},
       " /bin/sh -c \"exit 3\""},
      {"--StartMode AsPsExec --uid u1 \"/a b/tool\" x", {"/a b/tool", "x"}, " \"/a b/tool\" x"},
      {"--StartMode AsPsExec -V --uid u1 /bin/true", {"/bin/true"}, " /bin/true"},
      {"--StartMode AsPsExec --uid u1 \"%tool_directory%/bin/x\" --opt %tool_directory%/a",
       {tools + "/bin/x", "--opt", tools + "/a"}, nullptr},
      {"--StartMode AsPsExec --uid u1 --finish IfCmdFinishes", {}, nullptr},
  };
  for (const auto& c : cases) {
    AsPsExecCommandLine line(c.text);
    EXPECT_EQ(AsPsExec::getCmdWords(line.parser()), c.words) << c.text;
    EXPECT_EQ(AsPsExec::getCmd(line.parser()), c.words.empty() ? std::string() : c.words.front()) << c.text;
    if (c.rendered) {
      EXPECT_EQ(AsPsExec::getCmdWithArgs(line.parser()), c.rendered) << c.text;
    }
  }
}

TEST_F(AsPsExecTemplate, TheFinishModeIsTheNamedOrNumberedOneElseByRequest)
{
  const struct {
    const char* option;
    service::PsFinishMode mode;
  } cases[] = {
      {"", service::ByRequest},
      {"--finish IfCmdFinishes", service::IfCmdFinishes},
      {"--finish IfParentFinishes", service::IfParentFinishes},
      {"--finish 3", service::IfParentAndCmdFinishes},
      {"--finish 7", service::ByRequest},
      {"--finish ifcmdfinishes", service::ByRequest},
  };
  for (const auto& c : cases) {
    const SmartPtr<AsPsExec> made = templateFor(std::string("--StartMode AsPsExec ") + c.option + " /bin/true");
    EXPECT_EQ(made->finishMode(), c.mode) << c.option;
    EXPECT_EQ(made->psInfo().mFinish, c.mode) << c.option;
  }
}

TEST_F(AsPsExecTemplate, TheDescriptionNamesThisProcessTheProgramAndTheCallersValues)
{
  const service::PsInfo::Custom pairs{{"state", "a <b> & \"c\""}, {"", "second"}};
  std::string escaped;
  std::makeStringXMLConform(escaped, sl::asXmlString(pairs));
  const SmartPtr<AsPsExec> made =
      templateFor("--StartMode AsPsExec --finish IfParentAndCmdFinishes --uid id-1 --companyId \"ACME 1\" --custom "
                  "\"" + escaped + "\" \"/bin/sleep\" 5");
  const service::PsInfo info = made->psInfo();
  EXPECT_EQ(info.mId, "id-1");
  EXPECT_EQ(info.mPid, static_cast<std::int64_t>(::getpid()));
  EXPECT_EQ(info.mPath, "/bin/sleep");
  EXPECT_EQ(info.mCreator, "ACME 1");
  EXPECT_EQ(info.mCustom, pairs);
  EXPECT_EQ(info.mFinish, service::IfParentAndCmdFinishes);
  // No IPC server yet: no address.
  EXPECT_TRUE(info.mLocalUrl.getServer().empty());
}

TEST_F(AsPsExecTemplate, AnUnreadableCustomTextGivesAnEmptyListLoggedOnce)
{
  norvale::testing::LogCapture log;
  const SmartPtr<AsPsExec> made = templateFor("--StartMode AsPsExec --uid id-2 --custom \"&lt;nolist\" /bin/true");
  EXPECT_TRUE(made->psInfo().mCustom.empty());
  EXPECT_TRUE(made->psInfo().mCustom.empty());
  EXPECT_EQ(log.linesWith("the custom value is no list of pairs").size(), 1u);

  const SmartPtr<AsPsExec> without = templateFor("--StartMode AsPsExec --uid id-3 /bin/true");
  EXPECT_TRUE(without->psInfo().mCustom.empty());
  EXPECT_TRUE(without->psInfo().mId == "id-3");
}

TEST_F(AsPsExecTemplate, TheEndpointNameCarriesTheSessionAndThisProcess)
{
  EXPECT_EQ(application::controller::endpointName(), "PsExec::0::" + std::to_string(::getpid()));
}

TEST_F(AsPsExecTemplate, TheOptionsHelpIsTheModesOwnText)
{
  AsPsExecCommandLine line("");
  const auto helpOf = [&](const std::string& name) {
    std::ostringstream text;
    line.parser().printHelp(text, name);
    return text.str();
  };
  EXPECT_NE(helpOf("w").find("Working Directory, Pfaderweiterungen unterstützen??"), std::string::npos);
  EXPECT_NE(helpOf("companyId").find("Firmenkennung zur Zuordnung des Tools zu einem Eigentümer"),
            std::string::npos);
  const std::string finish = helpOf("finish");
  for (const char* line : {"ByRequest - beendet sich, wenn per API", "\n    IfParentFinishes - beendet sich und cmd",
                           "\n    IfCmdFinishes - beendet sich , wenn cmd beendet wird",
                           "\n    IfParentAndCmdFinishes - beendet sich , wenn parent und cmd beendet werden"})
    EXPECT_NE(finish.find(line), std::string::npos) << line << "\n" << finish;
  EXPECT_NE(helpOf("custom").find("Der Aufrufer hat so die Möglichkeit einen eigenen State mitzugeben."),
            std::string::npos);
}

TEST_F(AsPsExecTemplate, TheParentIsTheProcessThatStartedThisOne)
{
  EXPECT_EQ(AsPsExec::parent(), static_cast<long>(::getppid()));
}

}  // namespace
