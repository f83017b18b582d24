// The update check in the customer module's machine, when the start screen
// is closed: without a found update exactly one DONE_EVENT and nothing
// started; of two found updates the first one's installer starts with its
// start parameters as words of their own; DONE_EVENT comes before the start
// is reported; the installer's end is followed at once by the renewal of
// the enabled start entries at log-in (none, one or both), one still
// running at the wait's end gets none, a failed start renews at once; the
// installer outlives the client; and over the real update service an
// installer from a tampered package never starts.
#include "update/UpdatePackageFixture.h"
#include "process/ExecuteServiceImpl.h"
#include "update/UpdateServiceImpl.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/StateMachineWorld.h"
#include "computer/support/UpdateDoubles.h"

#include "applet/CheckForAndInstallUpdatesState.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "process/Autostart.h"
#include "service/private/PeriodicUpdaterFactoryImpl.h"
#include "time/LayerTimer.h"

#include <QElapsedTimer>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace client::testing;
using namespace application;
using ::service::Autostart;

const char* const cOld = "old entry";

// An installer script: sleeps `seconds` (a fraction allowed), then writes
// its arguments to `out`.
std::string installer(const std::string& name, const std::string& out, const std::string& seconds = "0")
{
  std::string text = recordingScriptText(out);
  text.replace(text.find("sleep 0"), 7, "sleep " + seconds);
  const std::string path = norvale::testing::testFolder() + "/" + name;
  norvale::testing::writeFile(path, text, 0755);
  return path;
}

std::string readText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The layer timer of the updater's ticks, and the factory of the periodic
// updaters for the facades made while it lives.
struct UpdaterFactory {
  hx::time::LayerTimer timer{16};
  UpdaterFactory() { application::service::PeriodicUpdaterFactoryImpl::installMaker(); }
  ~UpdaterFactory() { application::service::PeriodicUpdaterFactory::setMaker({}); }
};

// The client of version 15.0.3.7 over a connected facade with its periodic
// updater, the update service given and the recording execute service; its
// machine on the start screen with the real update check.
struct UpdateCheckWorld : UpdaterFactory, ClientWorld {
  static Options connected()
  {
    Options options;
    options.makeFacade = [](::service::ServiceRepository* registry) {
      return application::service::DO_Repository::createConnected_Repository(registry);
    };
    return options;
  }
  explicit UpdateCheckWorld(const SmartPtr<::service::Service>& updateService) : ClientWorld(connected())
  {
    services.registerType(::service::UpdateService::cServiceName, updateService);
    services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
    facade->localRepo()->creator().registerType<dm::PeriodicUpdater>();
    // The updater's own ticks stay quiet; the test searches.
    config->setNextUpdateCheck(3600);
    config->setGlobalUpdateAdress(dm::Url(sl::Url(std::string("https://updates.norvale.test:8443/update/description.xml"))));
    updater = facade->instanceOfPeriodicUpdaterWithCurrentProperties();
    m.startIn("AdHoc_StartScreenState");
    state = m.real<CheckForAndInstallUpdatesState>("CheckForAndInstallUpdatesState");
  }
  ~UpdateCheckWorld()
  {
    if (updater) updater->onShutdownBegin();
    settle();
  }
  // Marks the start entries as they were before the installation.
  void enableEntries(bool once, bool always)
  {
    for (const auto& [enabled, file] : {std::pair{once, Autostart::onceAgentFile()},
                                        std::pair{always, Autostart::alwaysAgentFile()}}) {
      if (!enabled) continue;
      fs::create_directories(fs::path(file).parent_path());
      std::ofstream(file) << cOld;
    }
  }
  static bool renewed(const std::string& file) { return fs::exists(file) && readText(file) != cOld; }
  void closeStartScreen() { m.post(CLOSE_VIEW_EVENT); }

  SmartPtr<RecordingExecute> execute{new RecordingExecute};
  SmartPtr<dm::PeriodicUpdater> updater;
  TestMachine m{*facade, Edition::CustomerModule,
                {{"CheckForAndInstallUpdatesState", [](AppStateMachine& machine, application::service::DO_Repository& repository) {
                    return CheckForAndInstallUpdatesState::createAndAddTo(machine, repository);
                  }}}};
  CheckForAndInstallUpdatesState* state = nullptr;
};

struct AnsweredUpdates {
  SmartPtr<ScriptedUpdates> updates{new ScriptedUpdates};
};

// The world over an update service that the test answers.
struct ScriptedWorld : AnsweredUpdates, UpdateCheckWorld {
  ScriptedWorld() : UpdateCheckWorld(SmartPtr<::service::Service>(updates.get())) {}
  // The updater's search finds these.
  void found(const std::vector<::service::IUpdateComponent::EntryPoint>& entries)
  {
    ASSERT_TRUE(updater);
    updater->searchNow({});
    updates->answerLast(hx::NoError, entries);
    settle();
    ASSERT_EQ(updater->getUpdates().size(), entries.size());
  }
  // The renewals' requests for the installed component.
  std::size_t renewals() const
  {
    std::size_t n = 0;
    for (const ScriptedUpdates::Request& request : updates->requests)
      n += !request.download && request.role == tirem::guest;
    return n;
  }
};

TEST(CheckForAndInstallUpdatesState, WithoutAFoundUpdateOneDoneAndNothingStarts)
{
  inProgram([] {
    ScriptedWorld w;
    w.enableEntries(true, true);
    w.closeStartScreen();
    EXPECT_EQ(w.m.current(), "decideToLeaveApplication");
    EXPECT_EQ(w.m.probe.count(DONE_EVENT), 1);
    letRun(200);
    EXPECT_EQ(w.execute->count(), 0u);
    EXPECT_EQ(w.renewals(), 0u);
    EXPECT_EQ(readText(Autostart::onceAgentFile()), cOld);
  });
}

TEST(CheckForAndInstallUpdatesState, OnlyTheFirstOfTwoUpdatesStartsAndItsEndRenewsBothEntriesAtOnce)
{
  inProgram([] {
    ScriptedWorld w;
    w.execute->realStarts = true;
    const std::string first = norvale::testing::testFolder() + "/first-words";
    const std::string second = norvale::testing::testFolder() + "/second-words";
    ASSERT_NO_FATAL_FAILURE(w.found({entryPoint(installer("first.sh", first, "0.3"), "15.0.4.0", "--silent --lang de"),
                                     entryPoint(installer("second.sh", second), "15.0.5.0", "--other")}));
    w.enableEntries(true, true);
    w.closeStartScreen();
    EXPECT_EQ(w.m.current(), "decideToLeaveApplication");
    ASSERT_TRUE(within(5000, [&] { return fs::exists(first); })) << "the first installer ran";
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    ASSERT_TRUE(within(3000, [&] {
      return UpdateCheckWorld::renewed(Autostart::onceAgentFile()) && UpdateCheckWorld::renewed(Autostart::alwaysAgentFile());
    }));
    // The wait looks every 51 ms; the slack is for a loaded machine, and
    // still far below the wait's 15 s.
    EXPECT_LT(sinceEnd.elapsed(), 1500);
    EXPECT_EQ(recordedWords(first), (std::vector<std::string>{"--silent", "--lang", "de"}));
    ASSERT_EQ(w.execute->count(), 1u);
    EXPECT_EQ(w.execute->starts()[0].arguments, "--silent --lang de");
    letRun(300);
    EXPECT_FALSE(fs::exists(second));
    // Each renewal asks for this role's component at the update address.
    ASSERT_EQ(w.renewals(), 2u);
    EXPECT_EQ(w.updates->requests.back().description, "https://updates.norvale.test:8443/update/description.xml");
  });
}

TEST(CheckForAndInstallUpdatesState, DoneComesBeforeTheStartIsReportedAndOnlyEnabledEntriesAreRenewed)
{
  struct Row {
    bool once, always;
  };
  for (const Row row : {Row{true, false}, Row{false, true}, Row{false, false}}) {
    SCOPED_TRACE(std::to_string(row.once) + std::to_string(row.always));
    inProgram([row] {
      ScriptedWorld w;
      ASSERT_NO_FATAL_FAILURE(w.found({entryPoint("/nonexistent/installer", "15.0.4.0")}));
      w.enableEntries(row.once, row.always);
      w.closeStartScreen();
      EXPECT_EQ(w.m.current(), "decideToLeaveApplication") << "left before the start is known";
      ASSERT_EQ(w.execute->count(), 1u);
      EXPECT_EQ(w.renewals(), 0u);
      // The start is reported now, with the id of no running process.
      w.execute->starts()[0].result(hx::NoError, 0);
      letRun(300);
      EXPECT_EQ(UpdateCheckWorld::renewed(Autostart::onceAgentFile()), row.once);
      EXPECT_EQ(UpdateCheckWorld::renewed(Autostart::alwaysAgentFile()), row.always);
      EXPECT_EQ(fs::exists(Autostart::onceAgentFile()), row.once) << "nothing new enabled";
      EXPECT_EQ(fs::exists(Autostart::alwaysAgentFile()), row.always);
      EXPECT_EQ(w.renewals(), std::size_t(row.once) + std::size_t(row.always));
    });
  }
}

TEST(CheckForAndInstallUpdatesState, AFailedStartRenewsAtOnceAndOneStillRunningAtTheDeadlineNever)
{
  // The ids a failed start may report.
  for (const long processId : {0L, -1L}) {
    inProgram([processId] {
      ScriptedWorld w;
      ASSERT_NO_FATAL_FAILURE(w.found({entryPoint("/nonexistent/installer", "15.0.4.0")}));
      w.enableEntries(false, true);
      w.closeStartScreen();
      ASSERT_EQ(w.execute->count(), 1u);
      QElapsedTimer timer;
      timer.start();
      w.execute->starts()[0].result(hx::hx_CouldNotExecuteProcess, processId);
      EXPECT_TRUE(within(2000, [] { return UpdateCheckWorld::renewed(Autostart::alwaysAgentFile()); })) << processId;
      EXPECT_LT(timer.elapsed(), 1500) << processId;
    });
  }
  inProgram([] {
    ScriptedWorld w;
    w.execute->realStarts = true;
    const std::string out = norvale::testing::testFolder() + "/slow-words";
    ASSERT_NO_FATAL_FAILURE(w.found({entryPoint(installer("slow.sh", out, "1.2"), "15.0.4.0")}));
    w.state->setInstallerWaitMs(300);
    w.enableEntries(true, true);
    w.closeStartScreen();
    ASSERT_TRUE(within(5000, [&] { return fs::exists(out); })) << "the installer ended after the deadline";
    letRun(400);
    EXPECT_EQ(readText(Autostart::onceAgentFile()), cOld);
    EXPECT_EQ(readText(Autostart::alwaysAgentFile()), cOld);
    EXPECT_EQ(w.renewals(), 0u);
  });
}

TEST(CheckForAndInstallUpdatesState, TheInstallerOutlivesTheClient)
{
  const std::string out = norvale::testing::testFolder() + "/outliving-words";
  inProgram([&out] {
    ScriptedWorld w;
    w.execute->realStarts = true;
    ASSERT_NO_FATAL_FAILURE(w.found({entryPoint(installer("outliving.sh", out, "1"), "15.0.4.0", "--after")}));
    w.closeStartScreen();
    ASSERT_TRUE(within(3000, [&] { return w.execute->count() == 1; }));
    letRun(200);
    EXPECT_FALSE(fs::exists(out)) << "still asleep when the client ends";
  });
  EXPECT_EQ(recordedWords(out, 5000), std::vector<std::string>{"--after"});
}

// Over the real update service: the installer comes from a signed package
// the local service serves.
class CheckForAndInstallUpdatesStateOverService : public ::service::testing::UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<::service::UpdateServiceImpl>();
    words = norvale::testing::testFolder() + "/installer-words";
    std::string entry = recordingScriptText(words);
    // The packages' scripts carry their version on this line.
    entry.insert(entry.find('\n') + 1, "#version=15.0.4.0\n");
    ::service::testing::makeZip(files + "/setup.zip", {{"run.sh", entry, false, true}}, "15.0.4.0");
    description = describe(
        "<package name=\"setup\" os=\"osLinux\" role=\"guestSetup\" startParams=\"--silent --lang de\" version=\"15.0.4.0\">"
        "<item local=\"$(localrepository)setup/$(version)/run.sh\" remote=\"" +
            https("/setup.zip") + "\"/></package>",
        "update/description.xml");
  }
  // The client's search of the real service, then its close.
  void searchAndClose(bool expectFound)
  {
    inProgram([this, expectFound] {
      UpdateCheckWorld w(registry->instance(::service::UpdateService::cServiceName));
      w.execute->realStarts = true;
      w.config->setGlobalUpdateAdress(dm::Url(sl::Url(description)));
      ASSERT_TRUE(w.updater);
      std::vector<hx::ErrorID> searched;
      w.updater->searchNow([&](hx::ErrorID error) { searched.push_back(error); });
      ASSERT_TRUE(within(15000, [&] { return !searched.empty(); }));
      EXPECT_EQ(w.updater->hasUpdates(), expectFound) << searched.front();
      w.closeStartScreen();
      EXPECT_EQ(w.m.current(), "decideToLeaveApplication");
      if (expectFound) {
        ASSERT_TRUE(within(5000, [&] { return fs::exists(words); }));
        // The execute service puts the version of the installer's folder first.
        EXPECT_EQ(recordedWords(words), (std::vector<std::string>{"15.0.4.0", "--silent", "--lang", "de"}));
      } else {
        letRun(500);
        EXPECT_EQ(w.execute->count(), 0u);
      }
    });
  }
  std::string words, description;
};

TEST_F(CheckForAndInstallUpdatesStateOverService, ASignedInstallerStartsWithItsStartParametersAsWords)
{
  searchAndClose(true);
  EXPECT_TRUE(requested("/setup.zip"));
}

TEST_F(CheckForAndInstallUpdatesStateOverService, ATamperedPackageNeverStarts)
{
  ASSERT_TRUE(script(R"("path":"/setup.zip","signature":"wrong")"));
  searchAndClose(false);
  EXPECT_TRUE(requested("/setup.zip"));
  EXPECT_FALSE(fs::exists(words));
}

}  // namespace
