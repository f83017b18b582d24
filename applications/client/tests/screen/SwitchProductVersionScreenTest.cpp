// The product version switch state as the X server shows it, checked in
// outline (every quoted text visible, whole, uncovered and read back) and
// kept as pictures: its switch view in the main window while the search
// runs, and the download dialog "Nachladen notwendiger Komponenten"
// halfway through the setup's download.
#include "support/MainThreadQueue.h"
#include "support/ScreenReading.h"
#include "support/StateMachineWorld.h"
#include "computer/support/UpdateDoubles.h"

#include "applet/DownloadAndUnpackSetupForProductSwitch.h"
#include "applet/SwitchProductVersionState.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "presentation/UI/CurrentEventsView.h"

#include <QProgressBar>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

TEST(SwitchProductVersionScreen, TheSwitchViewInTheMainWindowAndTheDownloadHalfway)
{
  MainThreadQueue queue;
  separateQueue() = &queue;
  addInterstateFonts();
  CurrentEventsView::graceMs = 100;
  {
    ClientWorld world;
    // Online, so that the step strip shows the step instead of the
    // connection.
    world.config->setDesiredOnlineState(dm::ONLINE);
    world.goOnline();
    SmartPtr<ScriptedUpdates> updates(new ScriptedUpdates);
    SmartPtr<RecordingExecute> execute(new RecordingExecute);
    world.services.registerType(::service::UpdateService::cServiceName, SmartPtr<::service::Service>(updates.get()));
    world.services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
    world.facade->localRepo()->creator().registerType<dm::SwitchProductGeneration>();
    MainViewHolder* holder = nullptr;
    TestMachine m(*world.facade, Edition::CustomerModule,
                  {{"SwitchProductVersionState", [&holder](AppStateMachine& machine, application::service::DO_Repository& repository) {
                      return SwitchProductVersionState::createAndAddTo(machine, repository,
                                                                       [&holder] { return holder->mainView(); });
                    }}});
    MainViewHolder windows(*world.facade, m.machine.eventBus(), &world.commandLine);
    holder = &windows;
    windows.createNewMainView();
    windows.mainView()->show();
    m.startIn("AdHoc_StartScreenState");
    const std::string number = dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId("12340000", 15);
    m.post(AppEvent<SWITCH_PRODUCT_GENERATION, dm::SessionNameIdentity>::create(dm::SessionNameIdentity(number)));
    QTest::qWait(250);
    settle();
    ASSERT_EQ(updates->requests.size(), 1u) << "the search runs";
    expectReadable(*windows.mainView(),
                   {QStringLiteral("Versionswechsel"),
                    QStringLiteral("Die korrekte Version des norvale Kunden-Moduls wird vorbereitet ..."),
                    QStringLiteral("Bitte haben Sie ein wenig Geduld."),
                    QStringLiteral("Das Kunden-Modul bitte nicht schließen.")},
                   "switch-state-main", QSize(340, 580));

    // Nothing of generation 15 here: the setup's download starts and is
    // halfway.
    updates->answerLast(hx::NoError);
    settle();
    ASSERT_EQ(updates->requests.size(), 2u);
    ASSERT_TRUE(updates->requests.back().download);
    updates->requests.back().progress(500, 1000);
    QTest::qWait(250);
    settle();
    auto* state = m.real<SwitchProductVersionState>("SwitchProductVersionState");
    ASSERT_NE(state->progress(), nullptr);
    NRVbasicDialog* dialog = state->progress()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->progressBar()->value(), 50);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nachladen notwendiger Komponenten"));
    const auto report = norvale::testing::checkOutline(
        *dialog, {QTextDocumentFragment::fromHtml(dialog->textLine()->text()).toPlainText(), QStringLiteral("Abbrechen")},
        QStringLiteral("switch-state-download"));
    EXPECT_TRUE(report.passed()) << report.describe() << "\nread: " << report.reading.toStdString();
    m.post(QUIT_EVENT);
    updates->requests.clear();
  }
  separateQueue() = nullptr;
}

}  // namespace
