// The session state strip: its indicators over control, screen, transfers
// and recording, the emergency-stop button's visibility, a click without
// control, a failed stop's log line, the hot key from another thread, and
// the stop of a real session's control.
#include "support/CaseWorld.h"
#include "support/ControlledSession.h"

#include "LogCapture.h"
#include "presentation/UI/InRemoteAccessStateView.h"
#include "ui_InRemoteAccessStateView.h"

#include <thread>

namespace {

using namespace application::testing;

struct Strip : CaseWorld {
  Strip() : parent(new QWidget)
  {
    strip = new InRemoteAccessStateView(parent.get());
    strip->setup(*repository, bus, SmartPtr<application::dm::LoggedOnUser>(user.get()),
                 SmartPtr<application::dm::InquiryRdModelProjection>(model.get()));
    parent->show();
    letRun();
  }
  void withSession(const SmartPtr<CaseSession>& session)
  {
    model->session = SmartPtr<application::dm::Session>(session.get());
    model->sessionChanged();
    letRun();
  }
  Ui_InRemoteAccessStateView* ui() const { return strip->form(); }
  std::unique_ptr<QWidget> parent;
  InRemoteAccessStateView* strip = nullptr;
};

TEST(InRemoteAccessStateView, TheButtonReadsNotAusAndIsHiddenWithoutASession)
{
  inDialogApplication([] {
    Strip s;
    EXPECT_EQ(s.ui()->pushButtonEmergencyStop->text(), "NOT-AUS");
    EXPECT_EQ(s.ui()->pushButtonEmergencyStop->toolTip(), "Deaktiviert den Fernzugriff");
    EXPECT_FALSE(s.ui()->pushButtonEmergencyStop->isVisible());
    EXPECT_EQ(s.ui()->labelRemoteAccessState->toolTip(), "Ihr Supporter hat keinen Fernzugriff");
    EXPECT_EQ(s.ui()->labelShowScreenState->toolTip(), "Ihr Bildschirm wird nicht übertragen");
    EXPECT_EQ(s.ui()->labelRecordingState->toolTip(), "Die Fernwartung wird nicht aufgezeichnet");
    EXPECT_EQ(s.ui()->labelFileTransferState->toolTip(), "Keine Dateien werden übertragen");
  });
}

TEST(InRemoteAccessStateView, IndicatorTable)
{
  struct Row {
    bool present, control, recording, hidden, paused;
    const char* controlTip;
    const char* screenTip;
    const char* recordingTip;
  };
  const Row rows[] = {
      {true, true, false, false, false, "Ihr Supporter hat Fernzugriff", "Ihr Bildschirm wird übertragen",
       "Die Fernwartung wird nicht aufgezeichnet"},
      {true, false, false, false, false, "Ihr Supporter hat keinen Fernzugriff", "Ihr Bildschirm wird übertragen",
       "Die Fernwartung wird nicht aufgezeichnet"},
      {false, true, false, false, false, "Ihr Supporter hat keinen Fernzugriff",
       "Ihr Bildschirm wird nicht übertragen", "Die Fernwartung wird nicht aufgezeichnet"},
      // A recording shows on this platform too, as the trays show it.
      {false, false, true, false, false, "Ihr Supporter hat keinen Fernzugriff",
       "Ihr Bildschirm wird nicht übertragen", "Die Fernwartung wird aufgezeichnet"},
      {false, false, true, true, false, "Ihr Supporter hat keinen Fernzugriff",
       "Ihr Bildschirm wird nicht übertragen", "Die Fernwartung wird nicht aufgezeichnet"},
      {false, false, true, false, true, "Ihr Supporter hat keinen Fernzugriff",
       "Ihr Bildschirm wird nicht übertragen", "Die Fernwartung wird nicht aufgezeichnet"},
  };
  inDialogApplication([&] {
    Strip s;
    for (const Row& row : rows) {
      SmartPtr<CaseSession> session = s.presenting(row.control);
      if (!row.present) session->presenter = application::dm::UserIdentity("Supporter~s1");
      session->recording = row.recording;
      session->hidden = row.hidden;
      session->paused = row.paused;
      s.withSession(session);
      EXPECT_EQ(s.ui()->labelRemoteAccessState->toolTip(), QString::fromUtf8(row.controlTip));
      EXPECT_EQ(s.ui()->labelShowScreenState->toolTip(), QString::fromUtf8(row.screenTip));
      EXPECT_EQ(s.ui()->labelRecordingState->toolTip(), QString::fromUtf8(row.recordingTip));
      EXPECT_EQ(s.ui()->pushButtonEmergencyStop->isVisible(), row.present) << "visible while showing";
    }
  });
}

TEST(InRemoteAccessStateView, FileTransfersFollowTheLocalComputerAlone)
{
  inDialogApplication([] {
    Strip s;
    s.computer->transfers = true;
    s.computer->notifyChange();
    letRun();
    EXPECT_EQ(s.ui()->labelFileTransferState->toolTip(), "Dateien werden übertragen");
    EXPECT_EQ(s.ui()->labelRemoteAccessState->toolTip(), "Ihr Supporter hat keinen Fernzugriff");
    s.computer->transfers = false;
    s.computer->notifyChange();
    letRun();
    EXPECT_EQ(s.ui()->labelFileTransferState->toolTip(), "Keine Dateien werden übertragen");
  });
}

TEST(InRemoteAccessStateView, AClickWithoutControlDoesNothing)
{
  inDialogApplication([] {
    Strip s;
    s.withSession(s.presenting(false));
    norvale::testing::LogCapture log;
    QTest::mouseClick(s.ui()->pushButtonEmergencyStop, Qt::LeftButton);
    letRun();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_TRUE(log.linesWith("Session::emergencyRemoteAccessStop").empty());
  });
}

TEST(InRemoteAccessStateView, AFailedStopWritesTheErrorLineAndKeepsTheIndicators)
{
  inDialogApplication([] {
    Strip s;
    s.withSession(s.presenting(true));
    norvale::testing::LogCapture log;
    // The session double serves no remote function: the stop fails.
    QTest::mouseClick(s.ui()->pushButtonEmergencyStop, Qt::LeftButton);
    letRun();
    const auto lines = log.linesWith("Zugriff auf Object 'Session~s1' mit der Methode "
                                     "'Session::emergencyRemoteAccessStop' im Repository schlug fehl: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().level, hx::LogError);
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_EQ(s.ui()->labelRemoteAccessState->toolTip(), "Ihr Supporter hat Fernzugriff");
  });
}

TEST(InRemoteAccessStateView, TheHotKeyStopsThroughTheQueueOnlyOnFalse)
{
  inDialogApplication([] {
    Strip s;
    s.withSession(s.presenting(true));
    hx::delegate::signal1<bool> hotKey;
    s.strip->connectToHotKeyEvent(hotKey);
    norvale::testing::LogCapture log;
    std::thread([&] { hotKey(true); }).join();
    letRun();
    EXPECT_TRUE(log.linesWith("Session::emergencyRemoteAccessStop").empty()) << "true does nothing";
    std::thread([&] { hotKey(false); }).join();
    EXPECT_TRUE(log.linesWith("Session::emergencyRemoteAccessStop").empty()) << "not inside the signal";
    letRun();
    EXPECT_EQ(log.linesWith("Session::emergencyRemoteAccessStop").size(), 1u) << "the stop ran from the queue";
  });
}

TEST(InRemoteAccessStateView, AClickStopsTheSupportersControlOnTheSession)
{
  inDialogApplication([] {
    ControlledSession w;
    ASSERT_TRUE(w.copy);
    ASSERT_EQ(w.copy->currentPresentingParticipantIdentity(), w.anna->userIdentity());
    ASSERT_FALSE(w.copy->currentControlingParticipantIdentity().empty()) << "the supporter controls";
    QWidget parent;
    Ui_InRemoteAccessStateView* ui = w.stripOn(parent)->form();
    ASSERT_TRUE(ui->pushButtonEmergencyStop->isVisible());
    EXPECT_EQ(ui->labelRemoteAccessState->toolTip(), "Ihr Supporter hat Fernzugriff");
    EXPECT_EQ(ui->labelShowScreenState->toolTip(), "Ihr Bildschirm wird übertragen");

    norvale::testing::LogCapture log;
    QTest::mouseClick(ui->pushButtonEmergencyStop, Qt::LeftButton);
    w.settle();
    // The owner took the stop from Anna's program.
    EXPECT_EQ(w.session->currentPresentingParticipantIdentity(), application::dm::UserIdentity());
    EXPECT_EQ(w.logged(application::dm::LOG_SESSION_CONTROL_EMERGENCY_STOP).size(), 1u);
    EXPECT_EQ(w.copy->currentPresentingParticipantIdentity(), application::dm::UserIdentity());
    EXPECT_EQ(ui->labelRemoteAccessState->toolTip(), "Ihr Supporter hat keinen Fernzugriff");
    EXPECT_EQ(ui->labelShowScreenState->toolTip(), "Ihr Bildschirm wird nicht übertragen");
    EXPECT_FALSE(ui->pushButtonEmergencyStop->isVisible());
    EXPECT_TRUE(log.linesWith("Session::emergencyRemoteAccessStop").empty());
    const auto shown = openDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->windowTitle(), "Fernzugriff deaktiviert");

    // A second click finds nobody in control: still one notice.
    QTest::mouseClick(ui->pushButtonEmergencyStop, Qt::LeftButton);
    w.settle();
    EXPECT_EQ(openDialogs().size(), 1u);
    EXPECT_EQ(w.logged(application::dm::LOG_SESSION_CONTROL_EMERGENCY_STOP).size(), 1u);
  });
}

}  // namespace
