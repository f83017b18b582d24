// The product version switch in the machines of both editions, over the
// real update and execute services against the local service, whose
// packages are signed and whose setup archive comes at a trickle: a client
// of the session's generation that is installed starts at once with its
// start parameters, "--SessionId" and the number (after the version of
// its folder, which the execute service puts first); a missing one is set
// up behind the progress dialog first; found nowhere, the number is kept
// and the "startguest" page opens; "Abbrechen" keeps the number, opens nothing,
// and the download's late end changes nothing; a second stay knows nothing
// of the first. Numbers that are not eight digits, an entry without a
// session and a state without a main window end the stay at once.
#include "update/UpdatePackageFixture.h"
#include "process/ExecuteServiceImpl.h"
#include "update/UpdateServiceImpl.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/StateMachineWorld.h"
#include "computer/support/UpdateDoubles.h"
#include "support/LogCapture.h"

#include "applet/DownloadAndUnpackSetupForProductSwitch.h"
#include "applet/SwitchProductVersionState.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "presentation/UI/SwitchVersionView.h"
#include "presentation/UI/WebLinks.h"
#include "startup/ProductInfo.h"

#include "UrlCapture.h"

#include <QProgressBar>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace client::testing;
using namespace application;

using SwitchEvent = AppEvent<SWITCH_PRODUCT_GENERATION, dm::SessionNameIdentity>;

// Session numbers of generations 15 and 14.
const std::string cNumber15 = dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId("12340000", 15);
const std::string cNumber14 = dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId("87650000", 14);
const char* const cKept = "00000000";

// The client of either edition with the real switcher behind the state,
// its main window made, on the start screen.
struct SwitchWorld : ClientWorld {
  SwitchWorld(::service::ServiceRepository& registry, const std::string& description,
              Edition edition = Edition::CustomerModule)
      : edition(edition)
  {
    for (const char* name : {::service::UpdateService::cServiceName, ::service::ExecuteService::cServiceName})
      services.registerType(name, registry.instance(name));
    facade->localRepo()->creator().registerType<dm::SwitchProductGeneration>();
    config->setGlobalUpdateAdress(dm::Url(sl::Url(description)));
    config->setDefaultConnectId(cKept);
    server->jumpLinkBase = sl::Url("https://portal.norvale.test:8443/jump");
    windows.createNewMainView();
    windows.mainView()->show();
    m.startIn(startScreen());
    state = m.real<SwitchProductVersionState>("SwitchProductVersionState");
  }
  ~SwitchWorld()
  {
    if (const SmartPtr<dm::SwitchProductGeneration> switcher = facade->findLocal<dm::SwitchProductGeneration>())
      switcher->onShutdownBegin();
    settle();
  }
  std::string startScreen() const
  {
    return edition == Edition::CustomerModule ? "AdHoc_StartScreenState" : "RH_StartScreenState";
  }
  std::string afterStart() const
  {
    return edition == Edition::CustomerModule ? "decideToLeaveApplication" : "RH_AwaitSessionState";
  }
  void enter(const std::string& number) { m.post(SwitchEvent::create(dm::SessionNameIdentity(number))); }
  bool ended() const { return m.current() != "SwitchProductVersionState"; }
  QUrl startGuestPage(unsigned major)
  {
    return createJumplink(tools::startguest, services, hx::ParamBase(hx::ParamBase::Pair("version", std::to_string(major))));
  }

  Edition edition;
  norvale::testing::UrlCapture capture;
  TestMachine m{*facade, edition,
                {{"SwitchProductVersionState", [this](AppStateMachine& machine, application::service::DO_Repository& repository) {
                    return SwitchProductVersionState::createAndAddTo(machine, repository,
                                                                     [this] { return windows.mainView(); });
                  }}}};
  MainViewHolder windows{*facade, m.machine.eventBus(), &commandLine};
  SwitchProductVersionState* state = nullptr;
};

class SwitchProductVersionStateOverService : public ::service::testing::UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<::service::UpdateServiceImpl>();
    registry->registerType<::service::ExecuteServiceImpl>();
  }
  // Inside the run: the client script of generation 15 (recording its words
  // to clientWords), as its setup would place it.
  std::string clientScript() const
  {
    std::string text = recordingScriptText(clientWords());
    text.insert(text.find('\n') + 1, "#version=15.0.1.2\n");
    return text;
  }
  // In the run's folder, so that each run starts without them.
  static std::string clientWords() { return runFolder() + "/client-words"; }
  static std::string setupRan() { return runFolder() + "/setup-ran"; }
  static std::string clientPath() { return tirem::ProductInfo::getRepositoryRoot() + "guest/15.0.1.2/run.sh"; }
  // The description of the run: the client of generation 15, and its setup
  // when `withSetup`, whose script installs the client when `installs`.
  std::string describeRun(const std::string& name, bool withSetup, bool installs)
  {
    std::string packages =
        "<package name=\"guest\" os=\"osLinux\" role=\"guest\" startParams=\"--from-switch\" version=\"15\">"
        "<item local=\"$(localrepository)guest/$(version)/run.sh\" remote=\"" +
        https("/guest.zip") + "\"/></package>";
    if (withSetup) {
      std::string setup = "#!/bin/sh\n#version=15.0.1.2\n";
      if (installs)
        setup += "mkdir -p '" + fs::path(clientPath()).parent_path().string() + "'\ncp \"$(dirname \"$0\")/client.sh\" '" +
                 clientPath() + "'\nchmod 755 '" + clientPath() + "'\n";
      setup += "touch '" + setupRan() + "'\n";
      ::service::testing::makeZip(files + "/" + name + ".zip",
                                  {{"run.sh", setup, false, true}, {"client.sh", clientScript(), false, true}},
                                  "15.0.1.2");
      packages += "<package name=\"guestsetup\" os=\"osLinux\" role=\"guestSetup\" startParams=\"\" version=\"15\">"
                  "<item local=\"$(localrepository)guestsetup/$(version)/run.sh\" remote=\"" +
                  https("/" + name + ".zip") + "\"/></package>";
    }
    return describe(packages, name + ".xml");
  }
  // Serves the run's setup archive so that its download lasts about
  // `seconds`.
  bool trickle(const std::string& name, double seconds)
  {
    const auto rate = static_cast<long long>(static_cast<double>(fs::file_size(files + "/" + name + ".zip")) / seconds) + 1;
    return script(R"("path":"/)" + name + R"(.zip","bytesPerSecond":)" + std::to_string(rate));
  }
};

TEST_F(SwitchProductVersionStateOverService, AnInstalledClientStartsWithTheNumberInBothEditions)
{
  for (const Edition edition : {Edition::CustomerModule, Edition::RemoteHost}) {
    inProgram([this, edition] {
      const std::string description = describeRun("installed", false, false);
      norvale::testing::writeFile(clientPath(), clientScript(), 0755);
      SwitchWorld w(*registry, description, edition);
      w.enter(cNumber15);
      ASSERT_NE(w.state->view(), nullptr);
      EXPECT_EQ(w.state->view()->window(), w.windows.mainView().get()) << "the switch view in the main window";
      ASSERT_TRUE(within(10000, [&] { return w.ended(); }));
      EXPECT_EQ(w.m.current(), w.afterStart());
      EXPECT_EQ(recordedWords(clientWords()), (std::vector<std::string>{"15.0.1.2", "--from-switch", "--SessionId", cNumber15}));
      EXPECT_TRUE(allDialogs().empty()) << "no progress dialog";
      EXPECT_EQ(w.state->view(), nullptr) << "the view goes with the stay";
      EXPECT_TRUE(w.capture.urls().isEmpty());
      EXPECT_EQ(w.config->getDefaultConnectId(), cKept);
    });
  }
}

TEST_F(SwitchProductVersionStateOverService, AMissingClientIsSetUpBehindTheRisingBarAndStarted)
{
  inProgram([this] {
    const std::string description = describeRun("setup", true, true);
    ASSERT_TRUE(trickle("setup", 2.0));
    SwitchWorld w(*registry, description);
    w.enter(cNumber15);
    ASSERT_TRUE(within(10000, [&] { return w.state->progress() && w.state->progress()->dialog(); }));
    QPointer<NRVbasicDialog> dialog = w.state->progress()->dialog();
    ASSERT_TRUE(dialog->isVisible());
    std::vector<int> values;
    QObject::connect(dialog->progressBar(), &QProgressBar::valueChanged, [&values](int value) { values.push_back(value); });
    ASSERT_TRUE(within(20000, [&] { return w.ended(); }));
    EXPECT_EQ(w.m.current(), "decideToLeaveApplication");
    std::vector<int> below;
    for (int value : values)
      if (value > 0 && value < 100) below.push_back(value);
    EXPECT_GE(below.size(), 3u) << "rising values during the trickle";
    EXPECT_TRUE(std::is_sorted(below.begin(), below.end()));
    EXPECT_TRUE(fs::exists(setupRan()));
    EXPECT_EQ(recordedWords(clientWords()), (std::vector<std::string>{"15.0.1.2", "--from-switch", "--SessionId", cNumber15}));
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "closed when the state is left";
    EXPECT_EQ(w.state->progress(), nullptr);
    EXPECT_TRUE(w.capture.urls().isEmpty());
    EXPECT_TRUE(requested("/setup.zip"));
  });
}

TEST_F(SwitchProductVersionStateOverService, FoundNowhereTheNumberIsKeptAndTheStartGuestPageOpens)
{
  struct Row {
    const char* name;
    bool withSetup;
  };
  // A setup that installs nothing, and no setup package at all.
  for (const Row row : {Row{"useless", true}, Row{"nosetup", false}}) {
    SCOPED_TRACE(row.name);
    inProgram([this, row] {
      SwitchWorld w(*registry, describeRun(row.name, row.withSetup, false));
      w.enter(cNumber15);
      ASSERT_TRUE(within(15000, [&] { return w.ended(); }));
      EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
      EXPECT_EQ(w.config->getDefaultConnectId(), cNumber15);
      EXPECT_EQ(w.capture.urls(), QList<QUrl>{w.startGuestPage(15)});
      EXPECT_EQ(w.startGuestPage(15).query().contains(QStringLiteral("version=15")), true);
      EXPECT_EQ(fs::exists(setupRan()), row.withSetup);
      EXPECT_FALSE(fs::exists(clientWords()));
      EXPECT_TRUE(allDialogs().empty() || !allDialogs().front()->isVisible());
    });
  }
}

TEST_F(SwitchProductVersionStateOverService, AbbrechenKeepsTheNumberOpensNothingAndTheLateDownloadChangesNothing)
{
  inProgram([this] {
    const std::string description = describeRun("cancelled", true, true);
    ASSERT_TRUE(trickle("cancelled", 1.5));
    SwitchWorld w(*registry, description);
    w.enter(cNumber15);
    ASSERT_TRUE(within(10000, [&] { return w.state->progress() && requested("/cancelled.zip"); }));
    ASSERT_TRUE(click(w.state->progress()->dialog(), "Abbrechen"));
    ASSERT_TRUE(within(2000, [&] { return w.ended(); }));
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(w.config->getDefaultConnectId(), cNumber15);
    // Longer than the rest of the download would have taken.
    letRun(3000);
    EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
    EXPECT_TRUE(w.capture.urls().isEmpty());
    EXPECT_FALSE(fs::exists(setupRan()));
    EXPECT_FALSE(fs::exists(clientWords()));
    EXPECT_TRUE(openDialogs().empty());
  });
}

TEST_F(SwitchProductVersionStateOverService, ASecondStayKnowsNothingOfTheFirst)
{
  inProgram([this] {
    // Generation 14 has a setup that trickles; 15 is installed.
    const std::string slow = "<package name=\"old\" os=\"osLinux\" role=\"guestSetup\" startParams=\"\" version=\"14\">"
                             "<item local=\"$(localrepository)old/$(version)/run.sh\" remote=\"" +
                             https("/old.zip") + "\"/></package>";
    ::service::testing::makeZip(files + "/old.zip",
                                {{"run.sh", "#!/bin/sh\n#version=14.0.0.1\ntouch '" + setupRan() + "'\n", false, true}},
                                "14.0.0.1");
    ASSERT_TRUE(script(R"("path":"/old.zip","bytesPerSecond":)" +
                       std::to_string(fs::file_size(files + "/old.zip") / 2 + 1)));
    std::string described = readFile(files + "/" + describeRun("both", false, false).substr(https("/").size()));
    described.insert(described.find("</packages>"), slow);
    putFile("both.xml", described);
    norvale::testing::writeFile(clientPath(), clientScript(), 0755);
    SwitchWorld w(*registry, https("/both.xml"));
    w.enter(cNumber14);
    ASSERT_TRUE(within(10000, [&] { return w.state->progress() && requested("/old.zip"); }));
    QPointer<NRVbasicDialog> first = w.state->progress()->dialog();
    // Quit leaves the stay while the download runs; back on the start
    // screen the user enters a number of generation 15.
    w.m.post(QUIT_EVENT);
    EXPECT_EQ(w.m.current(), "EndScreenState");
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "the first stay's dialog went with it";
    w.m.post(UI_RESTORE);
    ASSERT_EQ(w.m.current(), "AdHoc_StartScreenState");
    w.enter(cNumber15);
    ASSERT_TRUE(within(10000, [&] { return w.ended(); }));
    EXPECT_EQ(w.m.current(), "decideToLeaveApplication");
    EXPECT_EQ(recordedWords(clientWords()), (std::vector<std::string>{"15.0.1.2", "--from-switch", "--SessionId", cNumber15}));
    EXPECT_EQ(w.state->stateEntered(), 2u);
    // The first download's end comes to nothing.
    letRun(2500);
    EXPECT_FALSE(fs::exists(setupRan()));
    EXPECT_EQ(w.m.current(), "decideToLeaveApplication");
    EXPECT_TRUE(w.capture.urls().isEmpty());
    EXPECT_EQ(w.config->getDefaultConnectId(), cKept);
  });
}

TEST_F(SwitchProductVersionStateOverService, NumbersThatAreNotEightDigitsEndTheStayAtEntry)
{
  for (const char* number : {"1234 5678", "12345678 --x", "1234567"}) {
    SCOPED_TRACE(number);
    inProgram([this, number] {
      const std::string description = describeRun("refused", false, false);
      SwitchWorld w(*registry, description);
      norvale::testing::LogCapture log;
      const std::size_t before = requests().size();
      w.enter(number);
      EXPECT_EQ(w.m.current(), "AdHoc_StartScreenState");
      EXPECT_FALSE(log.linesWith("not eight digits").empty());
      letRun(300);
      EXPECT_EQ(requests().size(), before) << "nothing searched";
      EXPECT_EQ(w.config->getDefaultConnectId(), cKept);
      EXPECT_TRUE(w.capture.urls().isEmpty());
      EXPECT_TRUE(allDialogs().empty());
    });
  }
}

TEST(SwitchProductVersionState, AnEntryWithoutASessionAndAStateWithoutAMainWindowCancelAtOnce)
{
  inProgram([] {
    ClientWorld w;
    SmartPtr<RecordingExecute> execute(new RecordingExecute);
    SmartPtr<ScriptedUpdates> updates(new ScriptedUpdates);
    w.services.registerType(::service::UpdateService::cServiceName, SmartPtr<::service::Service>(updates.get()));
    w.services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
    w.facade->localRepo()->creator().registerType<dm::SwitchProductGeneration>();
    const std::string kept = w.config->getDefaultConnectId();
    norvale::testing::LogCapture log;
    MainViewHolder windows(*w.facade, w.bus, &w.commandLine);
    TestMachine without(*w.facade, Edition::CustomerModule,
                        {{"SwitchProductVersionState", [](AppStateMachine& machine, application::service::DO_Repository& repository) {
                            return SwitchProductVersionState::createAndAddTo(machine, repository, {});
                          }}});
    EXPECT_FALSE(log.linesWith("without a main window").empty()) << "refused when it is made";
    without.startIn("AdHoc_StartScreenState");
    without.post(SwitchEvent::create(dm::SessionNameIdentity(cNumber15)));
    EXPECT_EQ(without.current(), "AdHoc_StartScreenState");

    windows.createNewMainView();
    TestMachine with(*w.facade, Edition::CustomerModule,
                     {{"SwitchProductVersionState", [&windows](AppStateMachine& machine, application::service::DO_Repository& repository) {
                         return SwitchProductVersionState::createAndAddTo(machine, repository, windows.getter());
                       }}});
    with.startIn("AdHoc_StartScreenState");
    // A switch event of the right name that carries nothing.
    with.post(SWITCH_PRODUCT_GENERATION);
    EXPECT_EQ(with.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(with.recording("AdHoc_StartScreenState")->entries.back(), CANCEL_EVENT);
    EXPECT_TRUE(updates->requests.empty());
    EXPECT_EQ(execute->count(), 0u);
    EXPECT_EQ(w.config->getDefaultConnectId(), kept);
  });
}

}  // namespace
