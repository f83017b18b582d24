// The remote-host settings dialog's restart, through the execution
// service's real administrator start (as root: direct), runs the program
// in the service-restarter mode (start_mode_probe: the client's entry point
// over its real templates), which runs the remote host's start script once.
#pragma push_macro("emit")
#undef emit
#include "process/ExecuteServiceImpl.h"
#include "support/SettingsWorld.h"
#pragma pop_macro("emit")

#include "io/Path.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/SettingsRH.h"
#include "support/RestartScript.h"
#include "support/DialogTesting.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::testing;

// Counts the administrator starts and makes each for real.
class SettingsRH_RestarterExecute : public ::service::ExecuteServiceImpl {
public:
  void runAsAdmin(const std::string& program, const std::string& arguments, const ::service::SystemAccount& account,
                  hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                  const StartResult& onResult, unsigned timeOutMs) override
  {
    arguments_.push_back(arguments);
    ExecuteServiceImpl::runAsAdmin(program, arguments, account, session, flags, onResult, timeOutMs);
  }
  std::vector<std::string> arguments_;
};

TEST(SettingsRH_RestarterMode, OkAndRestartRunTheStartScriptOnceWithTheRestartArgument)
{
  inProgram([] {
    SettingsWorld world({application::dm::ONLINE, tirem::remoteHost});
    const SmartPtr<SettingsRH_RestarterExecute> execute(new SettingsRH_RestarterExecute);
    world.services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
    const client::testing::RestartScript script(norvale::testing::testFolder() + "/restarted.txt");
    hx::io::Path::mProcessPathWithName = START_MODE_PROBE_EXE;

    SettingsRH::createAndShow(*world.facade, nullptr);
    QPointer<SettingsRH> dialog;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<SettingsRH*>(w)) dialog = d;
    ASSERT_TRUE(dialog);
    settle();
    // A changed server asks for the restart.
    QListWidget* list = child<QListWidget>(*dialog, "listViewOptions");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(2)).center());
    QLineEdit* server = child<QLineEdit>(*dialog, "lineEditNorvaleServerAddress");
    server->selectAll();
    QTest::keyClick(server, Qt::Key_Backspace);
    QTest::keyClicks(server, QStringLiteral("relay.example"));
    QTest::mouseClick(child<QPushButton>(*dialog, "pushButtonOkay"), Qt::LeftButton);
    settle();
    NRVbasicDialog* question = nullptr;
    for (NRVbasicDialog* d : openDialogs())
      if (d->windowTitle() == QStringLiteral("Einstellungen geändert")) question = d;
    ASSERT_TRUE(click(question, QStringLiteral("Ja")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !script.runs().empty(); }, 60000));
    letRun(500);
    EXPECT_EQ(script.runs(), "[-restart]\n");
    EXPECT_EQ(execute->arguments_, std::vector<std::string>{"--StartMode AsServiceRestarter"});
  });
}

}  // namespace
