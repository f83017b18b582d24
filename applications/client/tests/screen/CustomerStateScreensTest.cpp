// What the customer module's states put on the screen by themselves, as the
// X server shows it, checked in outline (every quoted text visible, whole,
// uncovered and read back) and kept as pictures: the question of the server
// change at the start, the summary window that the end of a support case
// opens and the one that the next start opens for a summary never
// confirmed.
#pragma push_macro("emit")
#undef emit
#include "command_line/commandLineInterface.h"
#pragma pop_macro("emit")
#include "support/MainThreadQueue.h"
#include "support/ScreenReading.h"
#include "support/SummaryWindowsWorld.h"

#include "applet/CheckServerChangeState.h"
#include "presentation/UI/CurrentEventsView.h"

#include <QLabel>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace client::testing;
using namespace application;

using LeaveSessionEvent = AppEvent<LEAVE_SESSION_EVENT, SmartPtr<dm::InquiryAbstractValue>>;

class CustomerStateScreens : public ::testing::Test {
protected:
  CustomerStateScreens() { separateQueue() = &queue; }
  ~CustomerStateScreens() override { separateQueue() = nullptr; }
  void SetUp() override
  {
    addInterstateFonts();
    CurrentEventsView::graceMs = 100;
    // The summary's times as the customer's clock shows them.
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
  }

  // The one summary window the states opened, checked and kept as `name`.
  static void expectSummaryReadable(SummaryWindowsWorld& world, const char* name)
  {
    const std::vector<SingleEndView*> windows = world.windows();
    ASSERT_EQ(windows.size(), 1u);
    QTest::qWait(150);
    settle();
    expectReadable(*windows.front(),
                   {QStringLiteral("Acme GmbH"), QStringLiteral("Hilfe"),
                    QStringLiteral("Zusammenfassung vom 05.03.2014 10:30"), QStringLiteral("Ihr Supporter:"),
                    QStringLiteral("Anna Support"), QStringLiteral("Dauer: 00:12:34"),
                    QStringLiteral("+49 30 1234"), QStringLiteral("Fernzugriff beendet"), QStringLiteral("Chat"),
                    QStringLiteral("Verlauf"),
                    QStringLiteral("norvale Support 15.0"), QStringLiteral("15.0.3.7")},
                   name, QSize(340, 580));
  }

  // A company name of plain letters, as in the summary window's own picture.
  static SmartPtr<dm::InquiryAbstractValue> summary()
  {
    SmartPtr<dm::InquiryAbstractValue> made = fullSummary();
    made->companyName = "Acme GmbH";
    return made;
  }

  MainThreadQueue queue;
};

TEST_F(CustomerStateScreens, TheServerChangeQuestionNamesBothServersAndItsThreeAnswers)
{
  ClientWorld::Options stored;
  stored.server = "https://gw1.norvale.de:443";
  ClientWorld world(stored);
  hx::commandLineInterface options(std::vector<std::string>{"client", "--gateway", "support.kunde-beispiel.de"});
  TestMachine m(*world.facade, Edition::CustomerModule,
                {{"CheckServerChangeState", [&options](AppStateMachine& machine, application::service::DO_Repository& repository) {
                    return CheckServerChangeState::createAndAddTo(machine, repository, &options);
                  }}});
  const std::string before = world.config->getServerAddress().toString();
  m.startIn("CheckServerChangeState");
  QTest::qWait(150);
  settle();
  NRVbasicDialog* question = theDialog();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->windowTitle(), QStringLiteral("Verbindungsserver wird geändert"));
  ASSERT_NE(question->textLine(), nullptr);
  const QString shown = QTextDocumentFragment::fromHtml(question->textLine()->text()).toPlainText();
  const QString expected =
      QTextDocumentFragment::fromHtml(
          QStringLiteral("Der Aufruf dieses Moduls stellt den Verbindungsserver von 'gw1.norvale.de' zu "
                         "'support.kunde-beispiel.de' um.<br>Sie haben die Möglichkeit den neuen Server zu "
                         "übernehmen, den derzeitigen Server beizubehalten oder den aktuellen Start ohne "
                         "Änderungen abzubrechen."))
          .toPlainText();
  EXPECT_EQ(shown, expected);
  const auto report = norvale::testing::checkOutline(
      *question,
      {expected, QStringLiteral("Übernehmen"), QStringLiteral("Beibehalten"), QStringLiteral("Abbrechen")},
      QStringLiteral("server-change-question"));
  EXPECT_TRUE(report.passed()) << report.describe() << "\nread: " << report.reading.toStdString();

  ASSERT_TRUE(click(question, QStringLiteral("Abbrechen")));
  settle();
  EXPECT_EQ(m.current(), "stop_ZUD_Service");
  EXPECT_EQ(world.config->getServerAddress().toString(), before) << "cancelled: nothing changed";
}

TEST_F(CustomerStateScreens, TheSummaryWindowAtTheEndOfACase)
{
  SummaryWindowsWorld world;
  world.startIn("AdHoc_RemoteAccessState");
  world.machine->post(LeaveSessionEvent::create(summary()));
  ASSERT_EQ(world.machine->current(), "AdHoc_StartScreenState");
  expectSummaryReadable(world, "inquiry-end-summary");
}

TEST_F(CustomerStateScreens, TheSummaryWindowOfAnUnconfirmedCaseAtTheNextStart)
{
  SummaryWindowsWorld world;
  world.keeper->add(summary());
  world.startIn("ShowNotConfirmedInquiryAbstractsState");
  ASSERT_EQ(world.machine->current(), "AdHoc_StartScreenState");
  expectSummaryReadable(world, "startup-summary");
}

}  // namespace
