// The start-up controller over recording templates, each case with an
// application object of its own in a forked child: the libraries start in
// order and go in reverse, the chain passes results from step to step, and
// stop waits (shortened) for the activities and the template's report.
#include "startup/ApplicationStartupController.h"

#include "ApplicationChild.h"
#include "LogCapture.h"
#include "Resources/SharedAppElements.h"
#include "command_line/commandLineInterface.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "lifetime/Serialization.h"
#include "lifetime/SerializationLifetime.h"
#include "lifetime/ServiceLayer.h"
#include "log/LogLevels.h"
#include "log/LogTiming.h"
#include "manager/Manager.h"
#include "private/TiremApplication.h"
#include "startup/TiremStartModeConfig.h"
#include "support/RecordingTemplates.h"
#include "threading/Process.h"
#include "time/Clock.h"
#include "ResourceTesting.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::controller::ApplicationStartupController;
using application::controller::StartupModel;
using application::testing::RecordingTemplate;
using application::testing::TemplateScript;

constexpr unsigned cShortWaitMs = 300;

using norvale::testing::resolves;

// One start in a child: the script, the model's text, then `body` with the
// controller after start and the results the chain reported so far.
struct Chain {
  ApplicationStartupController* controller = nullptr;
  SmartPtr<StartupModel> model;
  std::vector<hx::ErrorID> results;
  // The journal's length when each result came.
  std::vector<std::size_t> journalAtResult;

  // Runs the main thread's events until `done` holds (at most 10 s).
  void pumpUntil(const std::function<bool()>& done)
  {
    const std::uint64_t end = hx::time::time_ms() + 10000;
    while (!done() && hx::time::time_ms() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Lets the queue run a while longer, for what should not come.
  void settle() { pumpUntil([end = hx::time::time_ms() + 100] { return hx::time::time_ms() >= end; }); }
  bool journalHas(const std::string& line) const
  {
    for (const std::string& l : RecordingTemplate::journal())
      if (l == line) return true;
    return false;
  }
};

void runChain(const TemplateScript& script, const std::string& text, const std::function<void(Chain&)>& body)
{
  const auto outcome = norvale::testing::runWithApplication<hx::TiremApplication>(
      [&](hx::TiremApplication&) {
        RecordingTemplate::journal().clear();
        RecordingTemplate::script() = script;
        application::testing::fillWithRecordingTemplates(application::controller::gStartupStrategies);
        ApplicationStartupController::setStopWaitsMs(cShortWaitMs, cShortWaitMs);
        Chain chain;
        chain.model = new StartupModel(text, tirem::TiremStartModeConfig::cNoStartMode);
        chain.controller = new ApplicationStartupController();
        chain.controller->start(chain.model, [&chain](hx::ErrorID result) {
          chain.results.push_back(result);
          chain.journalAtResult.push_back(RecordingTemplate::journal().size());
        });
        body(chain);
      },
      std::string("norvale client"));
  norvale::testing::expectChildPassed(outcome);
}

// The position of the first timing point of `category` holding `part`.
std::size_t timingIndex(const char* category, const std::string& part)
{
  std::size_t index = 0;
  for (const auto& point : hx::DumpTimingAsKeyValue(category, "")) {
    if (point.first.find(part) != std::string::npos) return index;
    ++index;
  }
  return std::string::npos;
}

// ---- libraries ---------------------------------------------------------------

struct LibraryStates {
  std::string who;
  bool applicationResources, sharedElementResources, serviceLayer, serialization, manager;
};
std::vector<LibraryStates> gReleases;

LibraryStates statesNow(const std::string& who)
{
  return {who, resolves(":/shared/faces.ico"), resolves(":/fonts/Interstate-Light2.ttf"),
          service::IsServiceLayerInitialized(), sl::IsSerializationInitialized(), hx::IsManagerInitialized()};
}
void onServiceRelease(LAYER_LIFETIME phase)
{
  if (phase == LAYER_RELEASE_BEGINS) gReleases.push_back(statesNow("service layer"));
}
void onSerializationRelease(LAYER_LIFETIME phase)
{
  if (phase == LAYER_RELEASE_BEGINS) gReleases.push_back(statesNow("serialization"));
}
void onManagerRelease(LAYER_LIFETIME phase)
{
  if (phase == LAYER_RELEASE_BEGINS) gReleases.push_back(statesNow("foundation"));
}

TEST(ApplicationStartupController, TheLibrariesStartInOrderAndGoInReverse)
{
  runChain({}, "--StartMode AsPsExec --marker 7", [](Chain& chain) {
    norvale::testing::LogCapture log;
    gReleases.clear();
    service::getServiceLifetimeEvent()->connect(&onServiceRelease);
    sl::getSerializationLifetimeEvent()->connect(&onSerializationRelease);
    hx::getManagerLifetimeEvent()->connect(&onManagerRelease);
    // start has run: everything is up, the hook installed, the model's
    // command line the process-wide one.
    EXPECT_TRUE(hx::IsManagerInitialized());
    EXPECT_TRUE(sl::IsSerializationInitialized());
    EXPECT_TRUE(service::IsServiceLayerInitialized());
    EXPECT_EQ(hx::threading::Process::mTrampolineFoo, &ApplicationStartupController::runWithTrampoline);
    const hx::commandLineInterface* global = hx::commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->getWords(), chain.model->commandLine().getWords());

    chain.pumpUntil([&] { return !chain.results.empty(); });
    EXPECT_EQ(chain.results, std::vector<hx::ErrorID>{hx::NoError});
    EXPECT_EQ(RecordingTemplate::journal(),
              (std::vector<std::string>{"AsPsExec made", "AsPsExec preinit 0", "AsPsExec init 0", "AsPsExec run 0"}));
    EXPECT_EQ(chain.controller->stop(hx::NoError), hx::NoError);

    // The foundation's and the service layer's own timing points lie between
    // the controller's start and the end of init, in the order of the start.
    const std::size_t start = timingIndex(hx::START_UP, "ApplicationStartupController::start (Line ");
    const std::size_t manager = timingIndex(hx::START_UP, "hx::InitializeManager (Line ");
    const std::size_t serviceLayer = timingIndex(hx::START_UP, "service::InitializeServiceLayer (Line ");
    const std::size_t initialized = timingIndex(hx::START_UP, " - application initialized, just before enter run-loop");
    EXPECT_LT(start, manager);
    EXPECT_LT(manager, serviceLayer);
    EXPECT_LT(serviceLayer, initialized);
    EXPECT_NE(initialized, std::string::npos);
    EXPECT_LT(timingIndex(hx::SHUT_DOWN, "ReleaseServiceLayer"),
              timingIndex(hx::SHUT_DOWN, " - stop TiremMainExit, just before release manager-lib ... "));
    EXPECT_NE(timingIndex(hx::SHUT_DOWN, "ApplicationStartupController::releaseInfrastructure (Line "),
              std::string::npos);
    // Both dumps reach the log.
    EXPECT_FALSE(log.linesWith("application initialized, just before enter run-loop").empty());
    EXPECT_FALSE(log.linesWith("stop TiremMainExit").empty());

    // Released in reverse: the application's and the shared elements' sets
    // before the service layer, that before serialization, that before the
    // foundation.
    ASSERT_EQ(gReleases.size(), 3u);
    EXPECT_EQ(gReleases[0].who, "service layer");
    EXPECT_FALSE(gReleases[0].applicationResources);
    EXPECT_FALSE(gReleases[0].sharedElementResources);
    EXPECT_TRUE(gReleases[0].serialization);
    EXPECT_EQ(gReleases[1].who, "serialization");
    EXPECT_FALSE(gReleases[1].serviceLayer);
    EXPECT_TRUE(gReleases[1].manager);
    EXPECT_EQ(gReleases[2].who, "foundation");
    EXPECT_FALSE(gReleases[2].serialization);
    EXPECT_FALSE(hx::IsManagerInitialized());
  });
}

TEST(ApplicationStartupController, EachLibraryIsStartedAndReleasedOnce)
{
  const auto outcome = norvale::testing::runWithApplication<hx::TiremApplication>(
      [](hx::TiremApplication&) {
        // Started once before: after the controller's start and release the
        // counts are back at one, so each was started once and released once.
        hx::InitializeManager();
        sl::InitializeSerialization();
        service::InitializeServiceLayer();
        application::testing::fillWithRecordingTemplates(application::controller::gStartupStrategies);
        RecordingTemplate::script() = {};
        ApplicationStartupController::setStopWaitsMs(cShortWaitMs, cShortWaitMs);
        auto* controller = new ApplicationStartupController();
        controller->start(new StartupModel("--x", tirem::TiremStartModeConfig::cNoStartMode), [](hx::ErrorID) {});
        controller->stop(hx::NoError);
        EXPECT_TRUE(hx::IsManagerInitialized());
        EXPECT_TRUE(sl::IsSerializationInitialized());
        EXPECT_TRUE(service::IsServiceLayerInitialized());
        EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
        EXPECT_EQ(sl::ReleaseSerialization(), hx::NoError);
        EXPECT_EQ(hx::ReleaseManager(), hx::NoError);
      },
      std::string("norvale client"));
  norvale::testing::expectChildPassed(outcome);
}

// ---- the chain -------------------------------------------------------------

TEST(ApplicationStartupController, AFailingPreInitEndsTheChainAndIsReportedUnchanged)
{
  TemplateScript script;
  script.preInit = hx::hx_FileNotOpen;
  runChain(script, "--x", [](Chain& chain) {
    chain.pumpUntil([&] { return !chain.results.empty(); });
    chain.settle();
    EXPECT_EQ(chain.results, std::vector<hx::ErrorID>{hx::hx_FileNotOpen});
    EXPECT_EQ(RecordingTemplate::journal(), (std::vector<std::string>{"AsClient made", "AsClient preinit 0"}));
    EXPECT_EQ(chain.controller->result(), hx::hx_FileNotOpen);
    chain.controller->stop(hx::hx_FileNotOpen);
  });
}

TEST(ApplicationStartupController, AFailingInitStillReachesRunWithTheMergedError)
{
  TemplateScript script;
  script.init = hx::hx_FileNotOpen;
  script.run = hx::hx_Quit;
  runChain(script, "--x", [](Chain& chain) {
    chain.pumpUntil([&] { return !chain.results.empty(); });
    chain.settle();
    EXPECT_TRUE(chain.journalHas("AsClient run 100541"));
    // The run step's own result is reported; the chain keeps the first error.
    EXPECT_EQ(chain.results, std::vector<hx::ErrorID>{hx::hx_Quit});
    EXPECT_EQ(chain.controller->result(), hx::hx_FileNotOpen);
    chain.controller->stop(hx::NoError);
  });
}

TEST(ApplicationStartupController, ACancelInInitIsReportedAtOnceAndAgainAfterRun)
{
  TemplateScript script;
  script.init = hx::hx_UserCanceldAction;
  runChain(script, "--x", [](Chain& chain) {
    chain.pumpUntil([&] { return chain.results.size() >= 2; });
    chain.settle();
    EXPECT_EQ(chain.results, (std::vector<hx::ErrorID>{hx::hx_UserCanceldAction, hx::hx_UserCanceldAction}));
    // The first report came before the run step began.
    ASSERT_EQ(chain.journalAtResult.size(), 2u);
    const auto& journal = RecordingTemplate::journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[3], "AsClient run 100540");
    EXPECT_EQ(chain.journalAtResult[0], 3u);
    chain.controller->stop(hx::NoError);
  });
}

// ---- stop ------------------------------------------------------------------

TEST(ApplicationStartupController, StopReturnsTheExitReportOrItsArgumentAndAlwaysReleases)
{
  const struct {
    bool strandActive;
    bool reportExit;
    hx::ErrorID returned;
  } cases[] = {
      {false, true, hx::hx_Quit},
      {false, false, hx::hx_FileNotOpen},
      {true, true, hx::hx_Quit},
      {true, false, hx::hx_FileNotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "strand " << c.strandActive << ", report " << c.reportExit);
    TemplateScript script;
    script.exit = hx::hx_Quit;
    script.reportExit = c.reportExit;
    runChain(script, "--x", [&c](Chain& chain) {
      chain.pumpUntil([&] { return !chain.results.empty(); });
      if (c.strandActive) chain.controller->strands().addStrand("still running");
      EXPECT_EQ(chain.controller->stop(hx::hx_FileNotOpen), c.returned);
      EXPECT_TRUE(chain.journalHas("AsClient exit 100541"));
      EXPECT_EQ(chain.controller->waitCompleted(), c.reportExit);
      EXPECT_FALSE(hx::IsManagerInitialized());
      EXPECT_FALSE(sl::IsSerializationInitialized());
      EXPECT_FALSE(service::IsServiceLayerInitialized());
      EXPECT_FALSE(resolves(":/shared/faces.ico"));
    });
  }
}

// ---- the start's log entry and timing points -----------------------------------

TEST(ApplicationStartupController, TheStartIsLoggedWithoutThePasswordValues)
{
  const auto outcome = norvale::testing::runWithApplication<hx::TiremApplication>(
      [](hx::TiremApplication&) {
        norvale::testing::LogCapture log;
        hx::io::Path::mCommandLineArgs =
            "--setAccessPassword Qx7sec --a 1 --setSettingsDialogPassword \"Zy9 Wq8\" --b ";
        application::testing::fillWithRecordingTemplates(application::controller::gStartupStrategies);
        ApplicationStartupController::setStopWaitsMs(cShortWaitMs, cShortWaitMs);
        auto* controller = new ApplicationStartupController();
        bool ran = false;
        controller->start(new StartupModel("--x", tirem::TiremStartModeConfig::cNoStartMode),
                          [&ran](hx::ErrorID) { ran = true; });
        Chain().pumpUntil([&ran] { return ran; });
        controller->stop(hx::NoError);

        const auto entries = log.linesWith("\nversion: ");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, hx::LogProfile);
        const std::string& text = entries[0].text;
        const std::string& program = hx::io::Path::mProcessPathWithName;
        ASSERT_FALSE(program.empty());
        const std::string tail = program + "\nversion: " + hx::io::getModuleVersion(program) +
                                 "\nargs: --setAccessPassword --a 1 --setSettingsDialogPassword --b " +
                                 "\nrunning NOT as service\nrunning elevated\n\n";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        for (const char* secret : {"Qx7sec", "Zy9", "Wq8"})
          for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;

        EXPECT_NE(timingIndex(hx::START_UP_REPORT, "App Start"), std::string::npos);
        EXPECT_NE(timingIndex(hx::START_UP, "ApplicationStartupController::start (Line "), std::string::npos);
        EXPECT_NE(timingIndex(hx::START_UP, " - ApplicationStartupController::start"), std::string::npos);
        EXPECT_NE(timingIndex(hx::START_UP, "ApplicationStartupController::onAppInitResult (Line "),
                  std::string::npos);
      },
      std::string("norvale client"));
  norvale::testing::expectChildPassed(outcome);
}

}  // namespace
