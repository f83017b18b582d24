// The remote host's settings dialog over the real configuration and the
// real connection wish, offscreen with real input, with an execution
// service that records the restarter's start instead of starting it: the
// four pages, which OK stays on "Zugriff", applies at once or asks whether
// the remote host may restart, what each answer applies and starts, how a
// restarter's failure is logged, the computer-name reset's password
// check, and the dialog of an account that may read the remote-host stores
// but not write them.
#include "presentation/UI/SettingsRH.h"

#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/SettingsTabAccessOnRH.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabExtentedInRH.h"
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "ChildProcess.h"
#include "FileTesting.h"
#include "LogCapture.h"
#include "domainmodel/ComputerIdentity.h"
#include "io/Path.h"
#include "os_abstraction/SystemAccount.h"
#include "process/ExecuteServiceImpl.h"
#include "support/DialogTesting.h"
#include "support/OtherAccount.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace application::testing;
using namespace application::dm;

// Records every administrator start and answers it as the test says:
// inside the call, or later when the test releases it.
class RecordingExecute : public ::service::ExecuteServiceImpl {
public:
  struct Start {
    std::string program, arguments, account;
    int session;
    unsigned flags, timeOutMs;
  };
  void runAsAdmin(const std::string& program, const std::string& arguments, const ::service::SystemAccount& account,
                  hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                  const StartResult& onResult, unsigned timeOutMs) override
  {
    starts.push_back({program, arguments, account.userName + account.password + account.domain,
                      static_cast<int>(session), static_cast<unsigned>(flags), timeOutMs});
    if (forward) {
      // The real start; its result is recorded (on the service's worker
      // thread) before the dialog's callback gets it.
      ExecuteServiceImpl::runAsAdmin(
          program, arguments, account, session, flags,
          [this, onResult](hx::ErrorID error, long processId) {
            {
              std::lock_guard<std::mutex> lock(mutex);
              result = {error, processId};
            }
            onResult(error, processId);
          },
          timeOutMs);
    } else if (answerAtOnce) {
      onResult(*answerAtOnce, *answerAtOnce == hx::NoError ? 4242 : -1);
    } else {
      held = onResult;
    }
  }
  std::optional<std::pair<hx::ErrorID, long>> reported()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return result;
  }
  bool forward = false;
  std::mutex mutex;
  std::optional<std::pair<hx::ErrorID, long>> result;
  std::vector<Start> starts;
  std::optional<hx::ErrorID> answerAtOnce;
  StartResult held;
};

struct Dialog {
  explicit Dialog(SettingsWorld& world)
  {
    // One recorder per world: the registry keeps the first instance.
    if (const SmartPtr<::service::Service> known = world.services.instance(::service::ExecuteService::cServiceName))
      execute = SmartPtr<RecordingExecute>(dynamic_cast<RecordingExecute*>(known.get()));
    else
      world.services.registerType(::service::ExecuteService::cServiceName,
                                  SmartPtr<::service::Service>(execute.get()));
    SettingsRH::createAndShow(*world.facade, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<SettingsRH*>(w)) dialog = d;
    settle();
  }
  template <class W>
  W* get(const char* name)
  {
    return child<W>(*dialog, name);
  }
  void clickRow(int row)
  {
    QListWidget* list = get<QListWidget>("listViewOptions");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
  }
  void type(const char* field, const char* text)
  {
    QLineEdit* f = get<QLineEdit>(field);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
    QTest::keyClicks(f, QString::fromUtf8(text));
  }
  void enterServer(const char* host)
  {
    clickRow(2);
    type("lineEditNorvaleServerAddress", host);
  }
  void ok() { QTest::mouseClick(get<QPushButton>("pushButtonOkay"), Qt::LeftButton); }
  // OK, then "Ja" on the restart question; false without the question.
  bool okAndRestart()
  {
    ok();
    settle();
    if (!click(question(), QStringLiteral("Ja"))) return false;
    settle();
    return QTest::qWaitFor([&] { return dialog.isNull(); }, 30000);
  }
  // The restart question, when it is the open dialog.
  NRVbasicDialog* question()
  {
    for (NRVbasicDialog* d : openDialogs())
      if (d->windowTitle() == QStringLiteral("Einstellungen geändert")) return d;
    return nullptr;
  }
  SmartPtr<RecordingExecute> execute{new RecordingExecute};
  QPointer<SettingsRH> dialog;
};

const char* const kRestartText =
    "Um die geänderten Einstellungen zu übernehmen, muss der Daroza-Vevo neu gestartet werden.<br>Jetzt neu starten?";

SettingsWorld::Options remoteHost() { return {ONLINE, tirem::remoteHost}; }

TEST(SettingsRH, FourPagesInOrderTheConnectionPageWithoutItsStatusArea)
{
  inProgram([] {
    SettingsWorld world(remoteHost());
    Dialog d(world);
    ASSERT_TRUE(d.dialog);
    EXPECT_TRUE(d.dialog->isVisible());
    EXPECT_TRUE(d.dialog->isModal());
    EXPECT_STREQ(d.dialog->metaObject()->className(), "SettingsRH");
    QListWidget* list = d.get<QListWidget>("listViewOptions");
    ASSERT_EQ(list->count(), 4);
    const char* names[] = {"Zugriff", "Verbindung", "Service", "Erweitert"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->item(i)->text().toStdString(), names[i]);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->font().pixelSize(), 14);
    QStackedWidget* stack = d.get<QStackedWidget>("stackedWidgetOptions");
    ASSERT_EQ(stack->count(), 4);
    EXPECT_NE(dynamic_cast<SettingsTabAccessOnRH*>(stack->widget(0)), nullptr);
    EXPECT_NE(qobject_cast<SettingsTabConnection*>(stack->widget(1)), nullptr);
    EXPECT_NE(qobject_cast<SettingsTabSupportInRH*>(stack->widget(2)), nullptr);
    EXPECT_NE(qobject_cast<SettingsTabExtentedInRH*>(stack->widget(3)), nullptr);
    EXPECT_EQ(stack->currentIndex(), 0);
    for (int page : {1, 2})
      for (const char* name : {"onlineStatusText", "pushButtonTakeOver"})
        EXPECT_FALSE(child<QWidget>(*stack->widget(page), name)->isVisibleTo(stack->widget(page))) << name;
  });
}

TEST(SettingsRH, MismatchedPasswordsStayOnTheAccessPageAndApplyNothing)
{
  inProgram([] {
    SettingsWorld world(remoteHost());
    Dialog d(world);
    d.type("lineEditPasswordAccess", "neu-1");
    d.enterServer("relay.example");
    d.ok();
    settle();
    ASSERT_FALSE(d.dialog.isNull());
    EXPECT_EQ(d.get<QListWidget>("listViewOptions")->currentRow(), 0);
    EXPECT_TRUE(d.get<QListWidget>("listViewOptions")->item(0)->isSelected());
    EXPECT_EQ(d.get<QStackedWidget>("stackedWidgetOptions")->currentIndex(), 0);
    EXPECT_EQ(d.question(), nullptr);
    ASSERT_EQ(openDialogs().size(), 1u) << "the page's own message only";
    EXPECT_EQ(openDialogs().front()->windowTitle(), QStringLiteral("Das Passwort wurde nicht bestätigt."));
    EXPECT_EQ(world.config->getServerAddress().getServer(), "gw.example");
    EXPECT_EQ(world.config->getComputerAccessPassword(), "");
    EXPECT_TRUE(d.execute->starts.empty());
  });
}

TEST(SettingsRH, AChangeOnlyOnAccessOrExtendedAppliesAndClosesWithoutAQuestion)
{
  for (const bool access : {true, false}) {
    inProgram([&] {
      SCOPED_TRACE(access ? "Zugriff" : "Erweitert");
      SettingsWorld world(remoteHost());
      Dialog d(world);
      if (access) {
        d.type("lineEditPasswordAccess", "Zugang-9");
        d.type("lineEditPasswordAccessConfirm", "Zugang-9");
      } else {
        d.clickRow(3);
        clickBox(d.get<QCheckBox>("checkBoxPrintForSupportRequest"));
      }
      d.ok();
      settle();
      EXPECT_TRUE(d.dialog.isNull());
      EXPECT_TRUE(openDialogs().empty());
      EXPECT_TRUE(d.execute->starts.empty());
      EXPECT_EQ(world.config->getComputerAccessPassword(), access ? "Zugang-9" : "");
      EXPECT_EQ(world.config->getPrintKeyForSupportRequest(), !access);
    });
  }
}

TEST(SettingsRH, ANewServerAsksAndNoEscapeOrClosingTheQuestionApplyNothing)
{
  enum Answer { No, Escape, CloseIt };
  for (const Answer answer : {No, Escape, CloseIt}) {
    inProgram([&] {
      SCOPED_TRACE(static_cast<int>(answer));
      SettingsWorld world(remoteHost());
      world.config->sync();
      const std::string stored = ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "ServerAddress");
      Dialog d(world);
      d.type("lineEditPasswordAccess", "Zugang-3");
      d.type("lineEditPasswordAccessConfirm", "Zugang-3");
      d.enterServer("relay.example");
      d.ok();
      settle();
      QPointer<NRVbasicDialog> q = d.question();
      ASSERT_TRUE(q);
      ASSERT_FALSE(d.dialog.isNull()) << "open while the question is shown";
      ASSERT_NE(q->textLine(), nullptr);
      EXPECT_EQ(q->textLine()->text().toStdString(), kRestartText);
      ASSERT_NE(q->pictureLabel(), nullptr);
      EXPECT_EQ(q->pictureLabel()->pixmap().toImage(),
                QPixmap(NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelWarning))
                    .scaled(q->pictureLabel()->pixmap().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .toImage());
      if (answer == No)
        ASSERT_TRUE(click(q, QStringLiteral("Nein")));
      else if (answer == Escape)
        press(q, Qt::Key_Escape);
      else
        q->close();
      settle();
      EXPECT_TRUE(QTest::qWaitFor([&] { return d.dialog.isNull(); }, 30000));
      EXPECT_EQ(world.config->getServerAddress().getServer(), "gw.example");
      EXPECT_EQ(world.config->getComputerAccessPassword(), "");
      world.config->sync();
      EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "ServerAddress"), stored);
      EXPECT_TRUE(d.execute->starts.empty());
    });
  }
}

TEST(SettingsRH, YesAppliesAllPagesSyncsAndStartsTheRestarterOnce)
{
  inProgram([] {
    SettingsWorld world(remoteHost());
    hx::io::Path::mProcessPathWithName = "/opt/norvale/bin/norvale-client";
    norvale::testing::LogCapture log;
    Dialog d(world);
    d.execute->answerAtOnce = hx::NoError;
    d.type("lineEditPasswordAccess", "Zugang-4");
    d.type("lineEditPasswordAccessConfirm", "Zugang-4");
    d.clickRow(3);
    d.type("lineEditSupporterID", "F 123 456 789");
    d.enterServer("relay.example");
    ASSERT_TRUE(d.okAndRestart());
    EXPECT_EQ(world.config->getServerAddress().getServer(), "relay.example");
    EXPECT_EQ(world.config->getComputerAccessPassword(), "Zugang-4");
    EXPECT_EQ(world.config->getPreferedCompanyAccount(), "123456789");
    // What another process reads from the files once the restarter runs.
    EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "remotehost/preferedCompanyAccount"),
              "123456789");
    EXPECT_NE(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "ServerAddress").find("relay.example"),
              std::string::npos);
    ASSERT_EQ(d.execute->starts.size(), 1u);
    const RecordingExecute::Start& s = d.execute->starts.front();
    EXPECT_EQ(s.program, "/opt/norvale/bin/norvale-client") << "the running executable";
    EXPECT_EQ(s.arguments, "--StartMode AsServiceRestarter");
    EXPECT_EQ(s.account, "");
    EXPECT_EQ(s.session, -2);
    EXPECT_EQ(s.flags, 1u);
    EXPECT_EQ(s.timeOutMs, 600000u);
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("ServiceRestart"), std::string::npos) << line.text;
  });
}

TEST(SettingsRH, ARestarterErrorIsLoggedOnceWhileTheDialogLivesAndDroppedAfter)
{
  inProgram([] {
    SettingsWorld world(remoteHost());
    {
      norvale::testing::LogCapture log;
      Dialog d(world);
      d.execute->answerAtOnce = hx::sl_TimeOut;
      d.enterServer("relay.example");
      ASSERT_TRUE(d.okAndRestart());
      EXPECT_EQ(world.config->getServerAddress().getServer(), "relay.example") << "applied before the start";
      std::vector<std::string> problems;
      for (const auto& line : log.lines())
        if (line.text.find("ServiceRestart") != std::string::npos) {
          EXPECT_EQ(line.level, hx::LogError);
          problems.push_back(line.text);
        }
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems.front().find("ServiceRestart Problem - sl_TimeOut"), std::string::npos) << problems.front();
      EXPECT_TRUE(openDialogs().empty()) << "no message for the user";
    }
    {
      norvale::testing::LogCapture log;
      Dialog d(world);
      d.execute->answerAtOnce.reset();
      d.execute->starts.clear();
      d.enterServer("relay2.example");
      ASSERT_TRUE(d.okAndRestart());
      ASSERT_TRUE(d.execute->held);
      d.execute->held(hx::sl_TimeOut, -1);
      settle();
      for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("ServiceRestart"), std::string::npos) << line.text;
    }
  });
}

TEST(SettingsRH, TheRealExecutionServiceStartsTheRestarterAfterTheStoresAreWritten)
{
  inProgram([] {
    SettingsWorld world(remoteHost());
    const std::string folder = runFolder() + "/restarter";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string script = folder + "/norvale-client";
    const std::string seen = folder + "/seen.txt";
    {
      QFile file(QString::fromStdString(script));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // Records its arguments one a line, then the store's line with the
      // new server, as the restarter would read it.
      file.write(("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + seen + ".part'\n" +
                  "grep -h 'relay.example' '" + ConfigurationWorld::allUsersFile() + "' >> '" + seen + ".part'\n" +
                  "mv '" + seen + ".part' '" + seen + "'\n")
                     .c_str());
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    hx::io::Path::mProcessPathWithName = script;
    norvale::testing::LogCapture log;
    Dialog d(world);
    d.execute->forward = true;
    d.enterServer("relay.example");
    ASSERT_TRUE(d.okAndRestart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.execute->reported().has_value(); }, 60000));
    EXPECT_EQ(d.execute->reported()->first, hx::NoError);
    // The administrator start hands the program to the job submitter, which
    // runs it at once without waiting; the file appears when it has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(seen)); }, 60000));
    QFile file(QString::fromStdString(seen));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("--StartMode"));
    EXPECT_EQ(lines[1], QStringLiteral("AsServiceRestarter"));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("relay.example"))) << "synced before the start";
    settle();
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("ServiceRestart"), std::string::npos) << line.text;
  });
}

TEST(SettingsRH, TheComputerNameResetChecksThePasswordsFirst)
{
  inProgram([] {
    SettingsWorld world(remoteHost());
    world.config->setComputerIdentity(ComputerIdentity("mac-3"), "secret-3");
    Dialog d(world);
    d.type("lineEditPasswordAccess", "neu-5");
    d.clickRow(2);
    QTest::mouseClick(d.get<QPushButton>("reestimateComputerName"), Qt::LeftButton);
    settle();
    EXPECT_EQ(world.config->getComputerIdentity().name(), "") << "the reset itself is done";
    EXPECT_TRUE(d.get<QStackedWidget>("stackedWidgetOptions")->widget(2)->findChild<QLabel*>("computerName")->text() ==
                QStringLiteral("noch festzulegen"));
    EXPECT_EQ(world.config->getComputerAccessPassword(), "") << "the refused password is not stored";
    EXPECT_EQ(d.get<QStackedWidget>("stackedWidgetOptions")->currentIndex(), 0) << "back on Zugriff";
    ASSERT_EQ(openDialogs().size(), 1u);
    QPointer<NRVbasicDialog> info = openDialogs().front();
    ASSERT_TRUE(click(info, QStringLiteral("OK")));
    ASSERT_TRUE(gone(info));
    d.type("lineEditPasswordAccessConfirm", "neu-5");
    d.clickRow(2);
    QTest::mouseClick(d.get<QPushButton>("reestimateComputerName"), Qt::LeftButton);
    settle();
    EXPECT_EQ(world.config->getComputerAccessPassword(), "neu-5") << "a confirmed password is applied";
    EXPECT_TRUE(openDialogs().empty());
  });
}

// The remote-host stores as the computer's owner left them, opened by an
// account that may read but not write them: "nobody", started through
// setpriv as a new process of this test program that runs only the second
// case below, with the owner's store root in this variable.
constexpr char kOwnersRoot[] = "NORVALE_TEST_OWNERS_ROOT";

// What the dialog shows of the stored values.
struct Shown {
  bool remoteAccess, settingsPassword, printKey;
  std::string accessPassword, companyId;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
  return out << "remote " << s.remoteAccess << " settings-pw " << s.settingsPassword << " print " << s.printKey
             << " access '" << s.accessPassword << "' company '" << s.companyId << "'";
}
Shown shownBy(Dialog& d)
{
  Shown s{d.get<QCheckBox>("checkBoxRemoteAccess")->isChecked(), d.get<QCheckBox>("checkBoxUseSettingsPW")->isChecked(),
          d.get<QCheckBox>("checkBoxPrintForSupportRequest")->isChecked(),
          d.get<QLineEdit>("lineEditPasswordAccess")->text().toStdString(),
          d.get<QLineEdit>("lineEditSupporterID")->text().toStdString()};
  return s;
}

TEST(SettingsRHAsAnotherUser, RefusedValuesCrashNothingAreLoggedAndAReopenedDialogShowsTheStores)
{
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave stores that another account may not write";
  const std::string test = norvale::testing::testFolder();
  const std::string owner = test + "/owner";
  inProgramIn(owner, [] {
    SettingsWorld world(remoteHost());
    world.config->setAllowRemoteAccess(false);
    world.config->setEnablePasswordForSettingsDialog(true);
    world.config->setSettingsAccessPassword("Einst-7");
    world.config->setComputerAccessPassword("Besitzer-7");
    world.config->setPrintKeyForSupportRequest(true);
    world.config->setPreferedCompanyAccount("123456789");
    world.config->sync();
  });
  const std::string root = owner + "/NORVALE_ROOT";
  ::setenv("NORVALE_ROOT", root.c_str(), 1);
  const std::string store = ConfigurationWorld::remoteHostFile();
  const std::string secrets = ConfigurationWorld::remoteHostSecretsFile();
  ASSERT_EQ(norvale::testing::modeOf(store), 0644);
  ASSERT_EQ(norvale::testing::modeOf(secrets), 0600);
  struct stat folder {};
  ASSERT_EQ(::stat(QFileInfo(QString::fromStdString(store)).absolutePath().toUtf8().constData(), &folder), 0);
  ASSERT_EQ(folder.st_uid, 0u);
  ASSERT_EQ(folder.st_mode & 07777, 0755u) << "enterable, not writable by others";
  const std::string storeBefore = norvale::testing::readFile(store);
  const std::string secretsBefore = norvale::testing::readFile(secrets);
  ASSERT_NE(storeBefore.find("allowRemoteAccess"), std::string::npos);

  const OtherAccountRun run =
      runAsTheOtherAccount("SettingsRHAsAnotherUser.DISABLED_AsTheOtherAccount", {{kOwnersRoot, root}});
  EXPECT_TRUE(run.passed) << run.report;
  EXPECT_EQ(norvale::testing::readFile(store), storeBefore);
  EXPECT_EQ(norvale::testing::readFile(secrets), secretsBefore);
}

// Run only by the case above, as the other account.
TEST(SettingsRHAsAnotherUser, DISABLED_AsTheOtherAccount)
{
  const char* const owners = std::getenv(kOwnersRoot);
  if (!owners) GTEST_SKIP() << "started by RefusedValuesCrashNothingAreLoggedAndAReopenedDialogShowsTheStores";
  ASSERT_NE(::geteuid(), 0u);
  const std::string root = owners;
  inProgram([&] {
    ::setenv("NORVALE_ROOT", root.c_str(), 1);
    norvale::testing::LogCapture log;
    SettingsWorld world(remoteHost());
    // The switches are readable, the passwords (owner-only) are not, and the
    // all-users store of another account is not used at all.
    const Shown stored{false, true, true, "", ""};
    {
      Dialog d(world);
      ASSERT_TRUE(d.dialog);
      EXPECT_EQ(shownBy(d), stored);
      clickBox(d.get<QCheckBox>("checkBoxRemoteAccess"));
      clickBox(d.get<QCheckBox>("checkBoxUseSettingsPW"));
      d.type("lineEditPasswordAccess", "Anderer-1");
      d.type("lineEditPasswordAccessConfirm", "Anderer-1");
      d.clickRow(3);
      clickBox(d.get<QCheckBox>("checkBoxPrintForSupportRequest"));
      d.type("lineEditSupporterID", "F 987 654 321");
      ASSERT_EQ(shownBy(d), (Shown{true, false, false, "Anderer-1", "F 987 654 321"}));
      d.ok();
      settle();
      EXPECT_TRUE(QTest::qWaitFor([&] { return d.dialog.isNull(); }, 30000));
      EXPECT_TRUE(d.execute->starts.empty());
    }
    EXPECT_FALSE(log.linesWith("registry access failed due to: ").empty());
    EXPECT_FALSE(log.linesWith("refused the preferred company account").empty());
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("Anderer-1"), std::string::npos) << line.text;
    Dialog again(world);
    ASSERT_TRUE(again.dialog);
    EXPECT_EQ(shownBy(again), stored);
  });
}

}  // namespace
