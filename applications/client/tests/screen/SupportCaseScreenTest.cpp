// The support-case views and their dialogs as the X server shows them,
// checked in outline (every quoted text visible, whole and read back) and
// kept as pictures: the waiting view; the in-session view with supporter,
// support time and an active state strip; its disconnected look; the
// installation question; both progress dialogs halfway; one leave question;
// the notice after an emergency stop of a real session's control.
#include "support/CaseWorld.h"
#include "support/ControlledSession.h"
#include "support/MainThreadQueue.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/session/Taxameter.h"
#pragma pop_macro("emit")
#include "applet/CloseClientHelper.h"
#include "applet/DownloadAndInstallRH.h"
#include "applet/DownloadAndUnpackSetupForProductSwitch.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/WaitingView.h"

#include "OutlineCheck.h"
#include "ui_InRemoteAccessStateView.h"
#include "ProgramFonts.h"

#include <QApplication>
#include <QLabel>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

using namespace application::testing;
using application::dm::DistributedDO_Base;
using norvale::testing::checkOutline;
using norvale::testing::OutlineFault;

using norvale::testing::addFonts;

// The program's main thread takes queued calls inside Qt's loop; here the
// test runs both in turns.
struct Screen {
  Screen() { addFonts(); }
  void settle(int rounds = 30)
  {
    for (int i = 0; i < rounds; ++i) {
      QApplication::processEvents();
      queue.drain();
    }
  }
  MainThreadQueue queue;
  CaseWorld w;
};

void expectWhole(QWidget& window, const QStringList& texts, const QString& name,
                 const std::vector<OutlineFault>& tolerated = {})
{
  const auto report = checkOutline(window, texts, name);
  std::size_t faults = 0;
  for (const auto& finding : report.findings)
    if (std::find(tolerated.begin(), tolerated.end(), finding.fault) == tolerated.end()) ++faults;
  EXPECT_EQ(faults, 0u) << report.describe() << "\nread: " << report.reading.toStdString();
  EXPECT_FALSE(report.picturePath.isEmpty());
}

NRVbasicDialog* newest()
{
  NRVbasicDialog* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<NRVbasicDialog*>(widget); dialog != nullptr && dialog->isVisible()) found = dialog;
  return found;
}

QString readable(const QString& rich) { return QTextDocumentFragment::fromHtml(rich).toPlainText(); }

std::unique_ptr<InRemoteAccessView> inSession(Screen& s)
{
  s.w.supporter->setSyncState(DistributedDO_Base::cInSync);
  giveProfile(*s.w.supporter, "bauer@acme.de", "+49 30 5550", 2);
  s.w.model->assigned = true;
  s.w.model->hasSupporter = true;
  SmartPtr<CaseSession> session = s.w.presenting(true);
  s.w.model->session = SmartPtr<application::dm::Session>(session.get());
  auto view = std::make_unique<InRemoteAccessView>(*s.w.repository, s.w.bus,
                                                   SmartPtr<application::dm::LoggedOnUser>(s.w.user.get()),
                                                   SmartPtr<application::dm::InquiryRdModelProjection>(s.w.model.get()));
  view->show();
  s.settle();
  SmartPtr<application::dm::Taxameter> meter(new application::dm::Taxameter);
  meter->setElapsedSeconds(425);
  s.w.repository->answer("distributed", "", meter);
  s.settle();
  return view;
}

TEST(SupportCaseScreen, WaitingView)
{
  Screen s;
  s.w.model->companyName = "Müller GmbH";
  s.w.model->clientName = "Kunde Müller";
  s.w.model->clientPhone = "+49 30 1234";
  WaitingView view(*s.w.repository, s.w.bus, SmartPtr<application::dm::InquiryRdModelProjection>(s.w.model.get()));
  view.show();
  s.settle();
  expectWhole(view,
              {"Absender", "Müller GmbH", "Kunde Müller", "+49 30 1234", "Support-Anfrage",
               "Ihre Support-Anfrage wurde erfolgreich versendet.", "Anfrage nicht mehr aktuell?",
               "Support-Anfrage zurückziehen"},
              "WaitingView");
}

TEST(SupportCaseScreen, InSessionViewWithSupporterTimeAndActiveStrip)
{
  Screen s;
  const auto view = inSession(s);
  expectWhole(*view, {"Ihr Supporter:", "Supporter Bauer", "Tel.:", "+49 30 5550", "Dauer: 00:07:05", "NOT-AUS",
                      "Verlauf"},
              "InSessionView");
  // The reader takes the orange of the shown tab for background.
  expectWhole(*view, {"Chat"}, "InSessionViewChatTab", {OutlineFault::NotRead});
}

TEST(SupportCaseScreen, InSessionViewDisconnected)
{
  Screen s;
  const auto view = inSession(s);
  s.w.supporter->setSyncState(DistributedDO_Base::ENTRY_ALIVE | DistributedDO_Base::UP_TO_DATE);
  s.w.model->supporterChanged();
  s.settle();
  // The dimmed parts lose their text colour; the strip keeps it.
  expectWhole(*view, {"Supporter Bauer", "NOT-AUS", "Chat"}, "InSessionViewDisconnected",
              {OutlineFault::NoTextPixels, OutlineFault::NotRead});
  const auto strip = checkOutline(*view, {"NOT-AUS"}, "InSessionViewDisconnectedStrip");
  EXPECT_TRUE(strip.passed()) << strip.describe();
}

TEST(SupportCaseScreen, InstallationQuestion)
{
  Screen s;
  const auto view = inSession(s);
  view->askForAllowInstallRemoteHostEvent([](std::int32_t) {});
  s.settle();
  NRVbasicDialog* dialog = newest();
  ASSERT_NE(dialog, nullptr);
  expectWhole(*dialog, {readable(dialog->textLine()->text()), "Ja", "Nein"}, "InstallationQuestion");
}

TEST(SupportCaseScreen, ProgressDialogsHalfway)
{
  Screen s;
  {
    const auto progress = DownloadAndInstallRH::create();
    progress->show([] {});
    progress->newValue(50);
    s.settle();
    ASSERT_NE(progress->dialog(), nullptr);
    expectWhole(*progress->dialog(), {"Erforderliche Daten werden geladen ...", "Abbrechen"}, "DownloadAndInstallRH");
  }
  s.settle();
  {
    const auto progress = DownloadAndUnpackSetupForProductSwitch::create();
    progress->show([] {});
    progress->newValue(50.0f);
    s.settle();
    ASSERT_NE(progress->dialog(), nullptr);
    expectWhole(*progress->dialog(), {readable(progress->dialog()->textLine()->text()), "Abbrechen"},
                "DownloadAndUnpackSetupForProductSwitch");
  }
}

TEST(SupportCaseScreen, LeaveQuestion)
{
  Screen s;
  const auto view = inSession(s);
  SmartPtr<CloseClientHelper> helper(new CloseClientHelper(
      view.get(), *s.w.repository, s.w.services, s.w.bus, SmartPtr<application::dm::LoggedOnUser>(s.w.user.get()),
      SmartPtr<application::dm::InquiryRdModelProjection>(s.w.model.get())));
  s.w.model->byClient = false;
  helper->startClosing();
  s.settle();
  NRVbasicDialog* dialog = newest();
  ASSERT_NE(dialog, nullptr);
  expectWhole(*dialog, {"Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?", "Ja", "Nein"},
              "LeaveQuestion");
}

TEST(SupportCaseScreen, RemoteAccessStopped)
{
  addFonts();
  ControlledSession w;
  ASSERT_TRUE(w.copy);
  QWidget parent;
  InRemoteAccessStateView* strip = w.stripOn(parent);
  ASSERT_TRUE(strip->form()->pushButtonEmergencyStop->isVisible());
  QTest::mouseClick(strip->form()->pushButtonEmergencyStop, Qt::LeftButton);
  w.settle();
  NRVbasicDialog* dialog = newest();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Fernzugriff deaktiviert");
  expectWhole(*dialog, {readable(dialog->textLine()->text()), "OK"}, "RemoteAccessStopped");
}

}  // namespace
