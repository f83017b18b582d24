// The start screen as the X server shows it in the main window, checked in
// outline (every quoted text visible, inside, uncovered, whole, read back)
// and kept as pictures: the session page empty and with a wrong number,
// the company ID found, and the sender page after a check of empty fields.
#include "support/MainThreadQueue.h"
#include "support/ScreenReading.h"
#include "support/StartWorld.h"

#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/StartView.h"
#include "ui_StartView.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

class StartScreen : public ::testing::Test {
protected:
  StartScreen() { separateQueue() = &queue; }
  ~StartScreen() override { separateQueue() = nullptr; }
  void SetUp() override
  {
    addInterstateFonts();
    CurrentEventsView::graceMs = 100;
  }
  void shown(MainView& window)
  {
    window.show();
    QTest::qWait(250);
    settle();
  }
  MainThreadQueue queue;
};

const QSize kMainSize(340, 580);
const QStringList kTabs = {QStringLiteral("Fernwartung"), QStringLiteral("Support-Anfrage")};

TEST_F(StartScreen, TheSessionPageEmptyAndWithAWrongNumber)
{
  StartWorld world;
  MainView window(*world.facade, world.bus, &world.commandLine);
  StartView view(*world.facade, world.bus, &world.commandLine);
  window.addContentWidget(&view);
  shown(window);
  world.serve();
  // "Starten" is disabled, drawn faintly, so it is not read.
  expectReadable(window, kTabs + QStringList{QStringLiteral("Fernwartungs-ID")}, "start-session-empty", kMainSize);
  view.form()->lineEditRemoteSupportId->setFocus();
  QTest::keyClicks(view.form()->lineEditRemoteSupportId, QStringLiteral("123456789"));
  world.serve();
  QTest::qWait(100);
  expectReadable(window, QStringList{QStringLiteral("Fernwartungs-ID"),
                             QStringLiteral("Die von Ihnen eingegebene Fernwartungs-ID ist ungültig.")},
                 "start-session-invalid", kMainSize);
  window.addContentWidget(nullptr);
}

TEST_F(StartScreen, TheCompanyFoundAndTheSenderPageWithItsThreeHints)
{
  StartWorld world;
  world.addCompany("123456789", "Acme", false);
  MainView window(*world.facade, world.bus, &world.commandLine);
  StartView view(*world.facade, world.bus, &world.commandLine);
  window.addContentWidget(&view);
  shown(window);
  QTest::mouseClick(view.form()->pushButtonSupportRequest_2, Qt::LeftButton);
  view.form()->lineEditCompanyId->setFocus();
  QTest::keyClicks(view.form()->lineEditCompanyId, QStringLiteral("123456789"));
  world.serve();
  QTest::qWait(100);
  expectReadable(window, kTabs + QStringList{QStringLiteral("Firmen-ID"), QStringLiteral("Erstellen")},
                 "start-company-found", kMainSize);
  QTest::mouseClick(view.form()->pushButtonRequestSupport, Qt::LeftButton);
  world.serve();
  QTest::mouseClick(view.form()->pushButtonCreateSupportRequest, Qt::LeftButton);
  world.serve();
  QTest::qWait(100);
  expectReadable(window,
                 QStringList{QStringLiteral("Absender"), QStringLiteral("Firma*"), QStringLiteral("Telefon*"),
                             QStringLiteral("Senden"), QStringLiteral("Abbrechen")},
                 "start-sender-hints", kMainSize);
  window.addContentWidget(nullptr);
}

}  // namespace
