// The dialogs as the X server shows them, checked in outline (every text
// visible, inside its window, not covered, not cut, read back) and kept as
// pictures: each variant of the common dialog, the sixteen close questions,
// both session-full messages, the login hint, the password prompt after a
// wrong entry, the consent question with an avatar and with the question
// picture, one modal over its parent and one without parent above another
// window.
// Qt's "emit" macro would rewrite the signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "delegate/SignalObserver.h"
#pragma pop_macro("emit")
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ServerAddresses.h"
#include "time/LayerTimer.h"

#include "presentation/UI/DefaultDialogs.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/RequestSingleSessionClose.h"
#include "presentation/UI/ifNRVdialogResponse3Button.h"
#include "presentation/UI/ifNRVdialogResponseInput.h"
#include "presentation/UI/ifProgressBar.h"

#include "OutlineCheck.h"
#include "WindowPicture.h"
#include "ProgramFonts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using norvale::testing::checkOutline;

using norvale::testing::addFonts;

// The time-outs of the dialogs need the layer timer.
hx::time::LayerTimer& layerTimer()
{
  static hx::time::LayerTimer* timer = new hx::time::LayerTimer(16);
  return *timer;
}

struct Nothing3 : ifNRVdialogResponse3Button {
  void response(int) override {}
};
struct NothingInput : ifNRVdialogResponseInput {
  void response(bool, const QString&, bool) override {}
};
struct NothingProgress : ifProgressBar {
  void onKiller() override {}
};
Nothing3 gThree;
NothingInput gInput;
NothingProgress gProgress;

NRVbasicDialog* newest()
{
  NRVbasicDialog* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<NRVbasicDialog*>(widget); dialog != nullptr && dialog->isVisible()) found = dialog;
  return found;
}

// The text a person reads in a rich-text line.
QString readable(const QString& rich) { return QTextDocumentFragment::fromHtml(rich).toPlainText(); }

const QString cText = QStringLiteral("Möchten Sie die Fernwartung jetzt wirklich beginnen?");

struct Scene {
  const char* name;
  std::function<NRVbasicDialog*()> show;
  QStringList texts;
  // The check looks for the palette's text colour; these texts are red by
  // design (rich text), or are a line edit's text shown selected.
  QStringList otherColour = {};
};

const std::vector<Scene>& variantScenes()
{
  const QString question = NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion);
  static const std::vector<Scene> scenes = {
      {"Info",
       [] {
         NRVbasicDialog::showInfoDialog(nullptr, NRVbasicDialog::LabelInfo, QStringLiteral("Hinweis"), cText, {});
         return newest();
       },
       {cText, QStringLiteral("OK")}},
      {"YesNo",
       [question] {
         return NRVbasicDialog::showYesNoDialog(nullptr, QStringLiteral("Frage"), question, cText, {}, {}, nullptr,
                                                QString());
       },
       {cText, QStringLiteral("Ja"), QStringLiteral("Nein")}},
      {"YesNoWithTimeOut",
       [question] {
         layerTimer();
         return NRVbasicDialog::showYesNoDialog_w_Timeout(nullptr, QStringLiteral("Frage"), question, cText, 600000,
                                                          {}, {}, {}, nullptr, QString());
       },
       {cText, QStringLiteral("Ja"), QStringLiteral("Nein")}},
      {"OkWithCheckBox",
       [] {
         return NRVbasicDialog::showOkDialog_w_Checkbox(
             nullptr, QStringLiteral("Hinweis"), NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelInfo), cText,
             QStringLiteral("Nicht mehr anzeigen"), {}, {});
       },
       {cText, QStringLiteral("Nicht mehr anzeigen"), QStringLiteral("OK")}},
      {"ThreeButtons",
       [] {
         NRVbasicDialog::threeButton(nullptr, NRVbasicDialog::LabelWarning, QStringLiteral("Server"), cText,
                                     QStringLiteral("Wechseln"), QStringLiteral("Bleiben"), QStringLiteral("Später"),
                                     {}, {}, {});
         return newest();
       },
       {cText, QStringLiteral("Wechseln"), QStringLiteral("Bleiben"), QStringLiteral("Später")}},
      {"ThreeButtonsToAReceiver",
       [] {
         NRVbasicDialog::threeButton(&gThree, nullptr, NRVbasicDialog::LabelError, QStringLiteral("Server"), cText,
                                     QStringLiteral("Wechseln"), QStringLiteral("Bleiben"), QStringLiteral("Später"));
         return newest();
       },
       {cText, QStringLiteral("Wechseln"), QStringLiteral("Bleiben"), QStringLiteral("Später")}},
      {"Input",
       [] {
         NRVbasicDialog::input(&gInput, nullptr, QStringLiteral("Eingabe"), QString(), cText,
                               QStringLiteral("Vorgabetext"));
         return newest();
       },
       {cText, QStringLiteral("Vorgabetext"), QStringLiteral("OK"), QStringLiteral("Abbrechen")},
       {QStringLiteral("Vorgabetext")}},
      {"Password",
       [] {
         return NRVbasicDialog::createAndShowInputPassword(
             &gInput, nullptr, QStringLiteral("Passwortabfrage"),
             NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelSecurity), cText);
       },
       {cText, QStringLiteral("OK"), QStringLiteral("Abbrechen")}},
      {"PasswordWithSaveBox",
       [] {
         return NRVbasicDialog::createAndShowInputPasswordwSaveCheckBox(
             &gInput, nullptr, QStringLiteral("Passwortabfrage"),
             NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelSecurity), cText, QStringLiteral("Passwort speichern"));
       },
       {cText, QStringLiteral("Passwort speichern"), QStringLiteral("OK"), QStringLiteral("Abbrechen")}},
      {"ProgressToAReceiver",
       [] {
         NRVbasicDialog* d = NRVbasicDialog::progressCreate(nullptr, QStringLiteral("Herunterladen"), QString(), cText,
                                                            &gProgress, 100);
         d->show();
         NRVbasicDialog::progressSet(d, 40);
         return d;
       },
       {cText, QStringLiteral("Abbrechen")}},
      {"ProgressWithCallback",
       [] {
         NRVbasicDialog* d = NRVbasicDialog::progressCreate(nullptr, QStringLiteral("Vorbereiten"), QString(), cText,
                                                            NRVbasicDialog::Callback(), 100);
         d->show();
         NRVbasicDialog::progressSet(d, 70);
         return d;
       },
       {cText, QStringLiteral("Abbrechen")}},
      {"ConsentWithAvatar",
       [] {
         layerTimer();
         return NRVbasicDialog::showYesNoDialog_w_Timeout(
             nullptr, QStringLiteral("Zugriffsanfrage"), QStringLiteral("Firma#anna@firm.de"),
             QStringLiteral("Meier &lt;IT&gt; &amp; Co möchte mit dem Support beginnen. Stimmen Sie zu?"), 600000, {},
             {}, {}, nullptr, QString());
       },
       {QStringLiteral("Meier <IT> & Co möchte mit dem Support beginnen. Stimmen Sie zu?"), QStringLiteral("Ja"),
        QStringLiteral("Nein")}},
      {"ConsentWithQuestionPicture",
       [question] {
         layerTimer();
         return NRVbasicDialog::showYesNoDialog_w_Timeout(
             nullptr, QStringLiteral("Zugriffsanfrage"), question,
             QStringLiteral("Anna Supporterin möchte mit dem Support beginnen. Stimmen Sie zu?"), 600000, {}, {}, {},
             nullptr, QString());
       },
       {QStringLiteral("Anna Supporterin möchte mit dem Support beginnen. Stimmen Sie zu?"), QStringLiteral("Ja"),
        QStringLiteral("Nein")}},
      {"SessionFullForTheCustomer",
       [] {
         DefaultDialogs::showMaxSessionMemberLimitReachedForClient(nullptr, {});
         return newest();
       },
       {QStringLiteral("Diese Fernwartung hat bereits die maximale Anzahl an Teilnehmern erreicht. Bitte wenden Sie "
                       "sich an Ihren Supporter."),
        QStringLiteral("OK")},
       {QStringLiteral("Diese Fernwartung hat bereits die maximale Anzahl an Teilnehmern erreicht. Bitte wenden Sie "
                       "sich an Ihren Supporter.")}},
      {"SessionFullForTheSupporter",
       [] {
         DefaultDialogs::showMaxSessionMemberLimitReachedForSupporter(nullptr, {});
         return newest();
       },
       {QStringLiteral("Diese Fernwartung hat die maximale Teilnehmerzahl erreicht."), QStringLiteral("OK")},
       {QStringLiteral("Diese Fernwartung hat die maximale Teilnehmerzahl erreicht.")}},
  };
  return scenes;
}

// The common checks of a shown dialog: its texts in outline, its width,
// its buttons' size, and a picture to keep.
// A finding the check reports for a reason that is no fault of the window.
struct Tolerated {
  QString text;
  norvale::testing::OutlineFault fault;
};

void expectShownWell(NRVbasicDialog* dialog, const QStringList& texts, const QString& name,
                     const std::vector<Tolerated>& tolerated = {})
{
  ASSERT_NE(dialog, nullptr);
  dialog->move(200, 200);
  const auto report = checkOutline(*dialog, texts, name);
  std::size_t faults = 0;
  for (const auto& finding : report.findings) {
    bool excused = false;
    for (const Tolerated& t : tolerated) excused = excused || (finding.text == t.text && finding.fault == t.fault);
    if (!excused) ++faults;
  }
  EXPECT_EQ(faults, 0u) << report.describe() << "\nread: " << report.reading.toStdString();
  EXPECT_LE(dialog->width(), 400);
  EXPECT_GE(dialog->height(), 120);
  for (QAbstractButton* button : dialog->buttonBox()->buttons()) EXPECT_EQ(button->size(), QSize(94, 26));
  EXPECT_FALSE(report.picturePath.isEmpty());
}

// Withdraws the dialog and lets its deletion run.
void end(NRVbasicDialog* dialog)
{
  if (dialog != nullptr) dialog->resetInstance();
  QTest::qWait(100);
}

class DialogScreen : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DialogScreen, ShowsEveryTextWhole)
{
  addFonts();
  const Scene& scene = variantScenes().at(GetParam());
  QPointer<NRVbasicDialog> dialog = scene.show();
  std::vector<Tolerated> tolerated;
  for (const QString& text : scene.otherColour) tolerated.push_back({text, norvale::testing::OutlineFault::NoTextPixels});
  expectShownWell(dialog, scene.texts, QString::fromUtf8(scene.name), tolerated);
  if (std::string(scene.name) == "ConsentWithAvatar") {
    ASSERT_NE(dialog->pictureLabel(), nullptr);
    EXPECT_EQ(dialog->pictureLabel()->size(), QSize(92, 92));
  }
  end(dialog);
}

INSTANTIATE_TEST_SUITE_P(Variants, DialogScreen, ::testing::Range<std::size_t>(0, 15),
                         [](const auto& info) { return std::string(variantScenes().at(info.param).name); });

using CloseOp = void (*)(QWidget*, const RequestSingleSessionClose::Callback&);
using R = RequestSingleSessionClose;
const struct {
  const char* name;
  CloseOp op;
  const char* question;
} cCloseQuestions[] = {
    {"SessionLeaveToSummaryOfSupportCase", &R::createAndShowForSessionLeaveToSummaryOfSupportCase,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
     "anzeigen?"},
    {"SessionLeaveToCloseModuleOfSupportCase", &R::createAndShowForSessionLeaveToCloseModuleOfSupportCase,
     "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Kunden-Modul "
     "schließen?"},
    {"SessionLeaveToSummary", &R::createAndShowForSessionLeaveToSummary,
     "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?"},
    {"SessionLeaveToCloseModule", &R::createAndShowForSessionLeaveToCloseModule,
     "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?"},
    {"SessionLeaveToSummaryOfSupportCaseWActiveFileTransfers",
     &R::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
     "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!"},
    {"SessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers",
     &R::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Kunden-Modul "
     "schließen?<br/>Es sind noch Dateiübertragungen aktiv!"},
    {"SessionLeaveToSummary_wActiveFileTransfers", &R::createAndShowForSessionLeaveToSummary_wActiveFileTransfers,
     "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es sind noch Dateiübertragungen "
     "aktiv!"},
    {"SessionLeaveToCloseModule_wActiveFileTransfers",
     &R::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers,
     "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?<br/>Es sind noch Dateiübertragungen "
     "aktiv!"},
    {"SessionClose", &R::createAndShowForSessionClose, "Wollen Sie die Fernwartung wirklich beenden?"},
    {"OnlyRemoteAccess", &R::createAndShowForOnlyRemoteAccess, "Wollen Sie die Fernwartung wirklich beenden?"},
    {"OnlyPresentation", &R::createAndShowForOnlyPresentation, "Wollen Sie die Präsentation wirklich beenden?"},
    {"CloseInquiryBySupporter", &R::createAndShowForCloseInquiryBySupporter,
     "Wollen Sie den Supportfall wirklich abschließen?"},
    {"CloseInquiryByClient", &R::createAndShowForCloseInquiryByClient,
     "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?"},
    {"RemoveInquiry", &R::createAndShowForRemoveInquiry, "Wollen Sie den Supportfall wirklich endgültig löschen?"},
    {"AskForRemoteAccessCloseWithActiveProcesses", &R::createAndShowAskForRemoteAccessCloseWithActiveProcesses,
     "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Fernwartung schließen?"},
    {"AskForPresentationCloseWithActiveProcesses", &R::createAndShowAskForPresentationCloseWithActiveProcesses,
     "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Präsentation schließen?"},
};

class CloseQuestionScreen : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CloseQuestionScreen, ShowsTheQuestionWholeOverItsParent)
{
  addFonts();
  const auto& row = cCloseQuestions[GetParam()];
  QWidget parent;
  parent.resize(640, 480);
  parent.move(0, 0);
  parent.show();
  row.op(&parent, {});
  QPointer<NRVbasicDialog> dialog = newest();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
  expectShownWell(dialog, {readable(QString::fromUtf8(row.question)), QStringLiteral("Ja"), QStringLiteral("Nein")},
                  QString::fromUtf8(row.name));
  end(dialog);
}

INSTANTIATE_TEST_SUITE_P(Sixteen, CloseQuestionScreen, ::testing::Range<std::size_t>(0, 16),
                         [](const auto& info) { return std::string(cCloseQuestions[info.param].name); });

TEST(DialogScreenWindows, WithoutParentTheDialogStaysAboveAnotherWindow)
{
  addFonts();
  QPointer<NRVbasicDialog> dialog = NRVbasicDialog::showYesNoDialog(
      nullptr, QStringLiteral("Frage"), NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion), cText, {}, {},
      nullptr, QString());
  dialog->move(200, 200);
  ASSERT_FALSE(norvale::testing::windowPicture(*dialog).isNull());
  // Another window over the dialog's place, shown later and activated.
  QWidget other;
  other.setStyleSheet(QStringLiteral("background-color: rgb(30,30,30);"));
  other.setGeometry(150, 150, 600, 400);
  other.show();
  other.raise();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  QTest::qWait(300);
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  const auto report = checkOutline(*dialog, {cText, QStringLiteral("Ja"), QStringLiteral("Nein")},
                                   QStringLiteral("aboveAnother"));
  EXPECT_TRUE(report.passed()) << report.describe();
  end(dialog);
}

// The login hint over a configuration of its own, and the password prompt
// after one wrong entry.
TEST(DialogScreenWindows, TheLoginHintAndThePasswordPromptAfterAWrongEntry)
{
  addFonts();
  SmartPtr<application::testing::ServerAddresses> network(new application::testing::ServerAddresses);
  network->jumpLinkBase = sl::Url("https://portal.norvale.test/jump");
  ::service::ServiceRepository services;
  services.registerType(::service::testing::FakeNetwork::cServiceName, SmartPtr<::service::Service>(network.get()));
  std::unique_ptr<application::service::DO_Repository> facade(
      application::service::DO_Repository::createIsolated_Repository(&services));
  facade->localRepo()->creator().registerType<application::dm::Configuration_w_Qt>();
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  SmartPtr<application::dm::Configuration_w_Qt> config = facade->createLocalSingleton<application::dm::Configuration_w_Qt>(
      &commandLine, application::dm::UserStorage::create(application::dm::STORAGE_IN_REGISTRY),
      application::dm::GlobalStorage::create(application::dm::NO_STORAGE));
  facade->localRepo()->add(SmartPtr<application::dm::DomainObject>(config.get()));
  DefaultDialogs::showLoginAdvantageHint(nullptr, SmartPtr<application::dm::Configuration>(config.get()), services,
                                         {});
  QPointer<NRVbasicDialog> hint = newest();
  const QString cHint = QStringLiteral(
      "Wenn Sie norvale innerhalb eines Support-Teams einsetzen, dann beachten Sie bitte die folgenden Informationen.");
  expectShownWell(hint,
                  {cHint, QStringLiteral("Nicht mehr anzeigen"), QStringLiteral("OK")}, QStringLiteral("loginHint"),
                  // The reader does not see the link word in its light orange;
                  // the rest of the line it reads.
                  {{cHint, norvale::testing::OutlineFault::NotRead}});
  end(hint);

  const QString wrong = QStringLiteral("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein.");
  GetVerifiedPasswordFromUser::createAndShow(
      nullptr, QStringLiteral("Passwortabfrage"), QStringLiteral("Bitte geben Sie das Einstellungspasswort ein."),
      QString(), QStringLiteral("<font color=#ff0000>%1</font>").arg(wrong),
      [](const std::string& password) { return password == "richtig"; }, [](bool) {});
  QPointer<NRVbasicDialog> prompt = newest();
  ASSERT_TRUE(prompt);
  prompt->move(200, 200);
  ASSERT_FALSE(norvale::testing::windowPicture(*prompt).isNull());
  QTest::keyClicks(prompt->lineEdit(), QStringLiteral("falsch"));
  QTest::mouseClick(prompt->buttonBox()->buttons().front()->text() == QStringLiteral("OK")
                        ? prompt->buttonBox()->buttons().front()
                        : prompt->buttonBox()->buttons().back(),
                    Qt::LeftButton);
  QTest::qWait(100);
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(prompt->lineEdit()->text().isEmpty());
  // The message of the wrong entry makes the dialog grow: the picture waits
  // until the display's window has taken the new size (a loaded machine
  // showed the buttons cut off at the old height).
  for (int i = 0; i < 200 && prompt && norvale::testing::serverWindowSize(*prompt) != prompt->size(); ++i)
    QTest::qWait(50);
  ASSERT_TRUE(prompt);
  ASSERT_EQ(norvale::testing::serverWindowSize(*prompt), prompt->size());
  expectShownWell(prompt, {wrong, QStringLiteral("OK"), QStringLiteral("Abbrechen")},
                  QStringLiteral("passwordAfterAWrongEntry"), {{wrong, norvale::testing::OutlineFault::NoTextPixels}});
  end(prompt);
  config->onShutdownBegin();
  QTest::qWait(100);
}

}  // namespace
