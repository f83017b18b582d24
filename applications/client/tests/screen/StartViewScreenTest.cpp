// The start screen as the X server shows it in the main window, checked in
// outline (every quoted text visible, inside, uncovered, whole, read back)
// and kept as pictures: the session page empty, with a wrong number and
// with a found session and its terms link, the session's password prompt
// after a wrong entry, the company ID found, and the sender page after a
// check of empty fields.
#include "support/MainThreadQueue.h"
#include "support/ScreenReading.h"
#include "support/StartWorld.h"

#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/StartView.h"
#include "ui_StartView.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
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

// The outline check of the window, in which only `text` may show `fault`
// (the reader misses the light orange link word, the pixel check misses a
// text red by its font tag); the rest of the text must still be read.
void expectReadableBut(QWidget& window, const QStringList& texts, const QString& text,
                       norvale::testing::OutlineFault fault, const QString& readPart, const char* name)
{
  const auto report = norvale::testing::checkOutline(window, texts, QString::fromLatin1(name));
  for (const auto& finding : report.findings)
    EXPECT_TRUE(finding.text == text && finding.fault == fault)
        << report.describe() << "\nread: " << report.reading.toStdString();
  EXPECT_TRUE(report.reading.contains(readPart)) << report.reading.toStdString();
}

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

TEST_F(StartScreen, AFoundSessionWithItsTermsLinkAndItsPasswordPromptAfterAWrongEntry)
{
  StartWorld world;
  const auto inquiry = world.addSession("12341111", "open");
  world.addCompany("123456789", "Acme", true);
  world.addOwner(inquiry, "123456789");
  inquiry->password("geheim");
  MainView window(*world.facade, world.bus, &world.commandLine);
  StartView view(*world.facade, world.bus, &world.commandLine);
  window.addContentWidget(&view);
  shown(window);
  view.form()->lineEditRemoteSupportId->setFocus();
  QTest::keyClicks(view.form()->lineEditRemoteSupportId, QStringLiteral("12341111"));
  world.serve();
  QTest::qWait(100);
  ASSERT_TRUE(view.form()->pushButtonStartRemoteSupport->isEnabled());
  const QString terms =
      QStringLiteral("Klicken Sie auf 'Starten' und akzeptieren Sie somit die Support-Bedingungen von Acme.");
  window.move(120, 80);
  settle();
  expectReadableBut(window, {QStringLiteral("Fernwartungs-ID"), QStringLiteral("Starten"), terms}, terms,
                    norvale::testing::OutlineFault::NotRead, QStringLiteral("von Acme."), "start-session-found");
  EXPECT_EQ(norvale::testing::serverWindowSize(window), kMainSize);

  QTest::mouseClick(view.form()->pushButtonStartRemoteSupport, Qt::LeftButton);
  world.serve();
  QPointer<NRVbasicDialog> prompt;
  QTest::qWaitFor([&] {
    settle();
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<NRVbasicDialog*>(widget); dialog && dialog->isVisible()) prompt = dialog;
    return !prompt.isNull();
  });
  ASSERT_TRUE(prompt);
  prompt->move(200, 200);
  QTest::keyClicks(prompt->lineEdit(), QStringLiteral("falsch"));
  for (QAbstractButton* button : prompt->buttonBox()->buttons())
    if (button->text() == QStringLiteral("OK")) QTest::mouseClick(button, Qt::LeftButton);
  QTest::qWait(100);
  ASSERT_TRUE(prompt);
  // The message makes the prompt grow: the picture waits for the prompt
  // to be exposed and for the display's window to take the new size.
  if (prompt) EXPECT_TRUE(QTest::qWaitForWindowExposed(prompt.data(), 20000));
  for (int i = 0; i < 200 && prompt && norvale::testing::serverWindowSize(*prompt) != prompt->size(); ++i)
    QTest::qWait(50);
  ASSERT_TRUE(prompt);
  const QString wrong =
      QStringLiteral("Das Passwort für diese Fernwartung ist falsch, bitte geben Sie das richtige ein.");
  expectReadableBut(*prompt, {wrong, QStringLiteral("OK"), QStringLiteral("Abbrechen")}, wrong,
                    norvale::testing::OutlineFault::NoTextPixels, wrong, "start-session-password");
  prompt->resetInstance();
  QTest::qWait(100);
  settle();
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
