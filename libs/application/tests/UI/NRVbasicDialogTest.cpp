// The common dialog as a person meets it, offscreen: each variant's buttons,
// roles and default; Escape and every button per variant with exactly one
// callback; the time-out alone, an answer before it, and an expiry queued
// behind an answer; the progress bar; Return; the window's look and
// modality; pictures, avatars and links in the text.
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/ifNRVdialogResponse3Button.h"
#include "presentation/UI/ifNRVdialogResponseInput.h"
#include "presentation/UI/ifProgressBar.h"
#include "support/DialogTesting.h"
#include "UrlCapture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

using namespace application::testing;

struct Receivers : ifNRVdialogResponse3Button {
  explicit Receivers(Calls& calls) : calls(calls) {}
  void response(int answer) override { calls.got.push_back("three:" + std::to_string(answer)); }
  Calls& calls;
};

struct InputReceiver : ifNRVdialogResponseInput {
  explicit InputReceiver(Calls& calls) : calls(calls) {}
  void response(bool ok, const QString& text, bool checked) override
  {
    calls.got.push_back("input:" + std::to_string(ok) + ":" + text.toStdString() + ":" + std::to_string(checked));
  }
  Calls& calls;
};

struct ProgressReceiver : ifProgressBar {
  explicit ProgressReceiver(Calls& calls) : calls(calls) {}
  void onKiller() override { calls.got.push_back("killer"); }
  Calls& calls;
};

// Everything one variant needs: the callback record and the receivers.
struct World {
  Calls calls;
  Receivers three{calls};
  InputReceiver input{calls};
  ProgressReceiver progress{calls};
};

using Maker = std::function<NRVbasicDialog*(World&)>;

NRVbasicDialog* shownBasicDialog()
{
  const std::vector<NRVbasicDialog*> open = openDialogs();
  return open.empty() ? nullptr : open.back();
}

const QString cTitle = QStringLiteral("Titel");
const QString cText = QStringLiteral("Ein Text");

const std::map<std::string, Maker>& variants()
{
  static const std::map<std::string, Maker> table = {
      {"info",
       [](World& w) {
         NRVbasicDialog::showInfoDialog(nullptr, NRVbasicDialog::LabelInfo, cTitle, cText, w.calls.fn("close"));
         return shownBasicDialog();
       }},
      {"yesno",
       [](World& w) {
         return NRVbasicDialog::showYesNoDialog(nullptr, cTitle, NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion),
                                                cText, w.calls.fn("yes"), w.calls.fn("no"), nullptr, QString());
       }},
      {"yesnoTimeout",
       [](World& w) {
         return NRVbasicDialog::showYesNoDialog_w_Timeout(nullptr, cTitle, QString(), cText, 60000, w.calls.fn("yes"),
                                                          w.calls.fn("no"), w.calls.fn("timeout"), nullptr, QString());
       }},
      {"okBox",
       [](World& w) {
         return NRVbasicDialog::showOkDialog_w_Checkbox(nullptr, cTitle, QString(), cText, QStringLiteral("Merken"),
                                                        w.calls.withState("ok"), w.calls.fn("cancel"));
       }},
      {"three",
       [](World& w) {
         NRVbasicDialog::threeButton(nullptr, NRVbasicDialog::LabelWarning, cTitle, cText, QStringLiteral("Eins"),
                                     QStringLiteral("Zwei"), QStringLiteral("Drei"), w.calls.fn("first"),
                                     w.calls.fn("second"), w.calls.fn("third"));
         return shownBasicDialog();
       }},
      {"threeReceiver",
       [](World& w) {
         NRVbasicDialog::threeButton(&w.three, nullptr, NRVbasicDialog::LabelWarning, cTitle, cText,
                                     QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei"));
         return shownBasicDialog();
       }},
      {"input",
       [](World& w) {
         NRVbasicDialog::input(&w.input, nullptr, cTitle, QString(), cText, QStringLiteral("vorgabe"));
         return shownBasicDialog();
       }},
      {"password",
       [](World& w) {
         return NRVbasicDialog::createAndShowInputPassword(&w.input, nullptr, cTitle, QString(), cText);
       }},
      {"passwordBox",
       [](World& w) {
         return NRVbasicDialog::createAndShowInputPasswordwSaveCheckBox(&w.input, nullptr, cTitle, QString(), cText,
                                                                        QStringLiteral("Speichern"));
       }},
      {"progressReceiver",
       [](World& w) {
         NRVbasicDialog* d = NRVbasicDialog::progressCreate(nullptr, cTitle, QString(), cText, &w.progress, 100);
         d->show();
         return d;
       }},
      {"progressCallback",
       [](World& w) {
         NRVbasicDialog* d = NRVbasicDialog::progressCreate(nullptr, cTitle, QString(), cText, w.calls.fn("cancel"), 100);
         d->show();
         return d;
       }},
  };
  return table;
}

using Role = QDialogButtonBox::ButtonRole;
using Strings = std::vector<std::string>;

struct ButtonRow {
  std::string variant;
  std::vector<std::pair<QString, Role>> buttons;
  QString defaultButton;
  Strings afterEscape;
};

const QString cOk = QStringLiteral("OK");
const QString cJa = QStringLiteral("Ja");
const QString cNein = QStringLiteral("Nein");
const QString cCancel = QStringLiteral("Abbrechen");
const std::vector<std::pair<QString, Role>> cThree = {{QStringLiteral("Eins"), QDialogButtonBox::YesRole},
                                                      {QStringLiteral("Zwei"), QDialogButtonBox::NoRole},
                                                      {QStringLiteral("Drei"), QDialogButtonBox::RejectRole}};
const std::vector<std::pair<QString, Role>> cOkCancel = {{cOk, QDialogButtonBox::AcceptRole},
                                                         {cCancel, QDialogButtonBox::RejectRole}};

const std::vector<ButtonRow> cButtonRows = {
    {"info", {{cOk, QDialogButtonBox::AcceptRole}}, cOk, {"close"}},
    {"yesno", {{cJa, QDialogButtonBox::YesRole}, {cNein, QDialogButtonBox::NoRole}}, cJa, {"no"}},
    {"yesnoTimeout", {{cJa, QDialogButtonBox::YesRole}, {cNein, QDialogButtonBox::NoRole}}, cJa, {"no"}},
    {"okBox", {{cOk, QDialogButtonBox::AcceptRole}}, cOk, {"cancel"}},
    {"three", cThree, QStringLiteral("Eins"), {"third"}},
    {"threeReceiver", cThree, QStringLiteral("Eins"), {}},
    {"input", cOkCancel, cOk, {}},
    {"password", cOkCancel, cOk, {}},
    {"passwordBox", cOkCancel, cOk, {}},
    {"progressReceiver", {{cCancel, QDialogButtonBox::RejectRole}}, cCancel, {"killer"}},
    {"progressCallback", {{cCancel, QDialogButtonBox::RejectRole}}, cCancel, {"cancel"}},
};

TEST(NRVbasicDialog, EveryVariantsButtonsRolesDefaultAndEscape)
{
  inDialogApplication([] {
    ASSERT_EQ(variants().size(), cButtonRows.size());
    for (const ButtonRow& row : cButtonRows) {
      SCOPED_TRACE(row.variant);
      World w;
      QPointer<NRVbasicDialog> dialog = variants().at(row.variant)(w);
      ASSERT_TRUE(dialog);
      ASSERT_TRUE(dialog->isVisible());
      const QList<QAbstractButton*> buttons = dialog->buttonBox()->buttons();
      ASSERT_EQ(buttons.size(), static_cast<int>(row.buttons.size()));
      for (const auto& [text, role] : row.buttons) {
        QPushButton* b = button(dialog, text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        EXPECT_EQ(dialog->buttonBox()->buttonRole(b), role) << text.toStdString();
        EXPECT_EQ(b->size(), QSize(94, 26)) << text.toStdString();
        EXPECT_EQ(b->isDefault(), text == row.defaultButton) << text.toStdString();
      }
      press(dialog, Qt::Key_Escape);
      EXPECT_FALSE(dialog->isVisible());
      EXPECT_FALSE(dialog->timeOutRunning());
      EXPECT_TRUE(gone(dialog));
      letRun();
      EXPECT_EQ(w.calls.got, row.afterEscape);
      EXPECT_TRUE(openDialogs().empty());
    }
  });
}

struct AnswerRow {
  std::string variant;
  QString buttonText;
  bool tick;  // tick the dialog's check box first
  Strings expected;
};

TEST(NRVbasicDialog, EachButtonGivesExactlyOneAnswerAndEndsTheDialog)
{
  const std::vector<AnswerRow> rows = {
      {"info", cOk, false, {"close"}},
      {"yesno", cJa, false, {"yes"}},
      {"yesno", cNein, false, {"no"}},
      {"yesnoTimeout", cJa, false, {"yes"}},
      {"yesnoTimeout", cNein, false, {"no"}},
      {"okBox", cOk, true, {"ok:1"}},
      {"okBox", cOk, false, {"ok:0"}},
      {"three", QStringLiteral("Eins"), false, {"first"}},
      {"three", QStringLiteral("Zwei"), false, {"second"}},
      {"three", QStringLiteral("Drei"), false, {"third"}},
      {"threeReceiver", QStringLiteral("Eins"), false, {"three:1"}},
      {"threeReceiver", QStringLiteral("Zwei"), false, {"three:2"}},
      {"threeReceiver", QStringLiteral("Drei"), false, {"three:3"}},
      {"input", cOk, false, {"input:1:vorgabe:0"}},
      {"input", cCancel, false, {"input:0:vorgabe:0"}},
      {"progressReceiver", cCancel, false, {"killer"}},
      {"progressCallback", cCancel, false, {"cancel"}},
  };
  inDialogApplication([&] {
    for (const AnswerRow& row : rows) {
      SCOPED_TRACE(row.variant + " " + row.buttonText.toStdString());
      World w;
      QPointer<NRVbasicDialog> dialog = variants().at(row.variant)(w);
      ASSERT_TRUE(dialog);
      if (row.tick) QTest::mouseClick(dialog->checkBox(), Qt::LeftButton, {}, QPoint(4, dialog->checkBox()->height() / 2));
      ASSERT_TRUE(click(dialog, row.buttonText));
      EXPECT_TRUE(gone(dialog));
      letRun();
      EXPECT_EQ(w.calls.got, row.expected);
    }
  });
}

TEST(NRVbasicDialog, ThePasswordPromptReportsEveryAnswerAndStaysOpen)
{
  inDialogApplication([] {
    World w;
    QPointer<NRVbasicDialog> dialog = variants().at("passwordBox")(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->lineEdit()->text().isEmpty());
    QTest::keyClicks(dialog->lineEdit(), QStringLiteral("geheim"));
    QTest::mouseClick(dialog->checkBox(), Qt::LeftButton, {}, QPoint(4, dialog->checkBox()->height() / 2));
    ASSERT_TRUE(click(dialog, cOk));
    ASSERT_TRUE(click(dialog, cCancel));
    letRun();
    EXPECT_EQ(w.calls.got, (Strings{"input:1:geheim:1", "input:0:geheim:1"}));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    NRVbasicDialog::inputPasswordSetNewText(dialog, QStringLiteral("Falsch"));
    EXPECT_EQ(dialog->textLine()->text(), QStringLiteral("Falsch"));
    EXPECT_TRUE(dialog->lineEdit()->text().isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    dialog->resetInstance();
    EXPECT_TRUE(gone(dialog));
    EXPECT_EQ(w.calls.got.size(), 2u);
  });
}

TEST(NRVbasicDialog, ATimeOutAloneRunsOnlyOnTimeoutAndTheDialogGoes)
{
  inDialogApplication([] {
    Calls calls;
    QPointer<NRVbasicDialog> dialog = NRVbasicDialog::showYesNoDialog_w_Timeout(
        nullptr, cTitle, QString(), cText, 100, calls.fn("yes"), calls.fn("no"), calls.fn("timeout"), nullptr,
        QString());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->timeOutRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.got.empty(); }, cDialogWaitMs));
    EXPECT_TRUE(gone(dialog));
    letRun(150);
    EXPECT_EQ(calls.got, (Strings{"timeout"}));
  });
}

TEST(NRVbasicDialog, AnAnswerBeforeTheTimeOutMeansNoTimeOut)
{
  inDialogApplication([] {
    Calls calls;
    QPointer<NRVbasicDialog> dialog = NRVbasicDialog::showYesNoDialog_w_Timeout(
        nullptr, cTitle, QString(), cText, 150, calls.fn("yes"), calls.fn("no"), calls.fn("timeout"), nullptr,
        QString());
    ASSERT_TRUE(click(dialog, cJa));
    EXPECT_TRUE(gone(dialog));
    letRun(400);
    EXPECT_EQ(calls.got, (Strings{"yes"}));
  });
}

TEST(NRVbasicDialog, AnExpiryQueuedBehindTheAnswerDoesNothing)
{
  inDialogApplication([] {
    Calls calls;
    QPointer<NRVbasicDialog> dialog = NRVbasicDialog::showYesNoDialog_w_Timeout(
        nullptr, cTitle, QString(), cText, 20, calls.fn("yes"), calls.fn("no"), calls.fn("timeout"), nullptr,
        QString());
    // The main thread is busy while the time-out expires: its delivery
    // waits in the queue when the answer comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    button(dialog, cNein)->click();
    EXPECT_TRUE(gone(dialog));
    letRun(100);
    EXPECT_EQ(calls.got, (Strings{"no"}));
  });
}

TEST(NRVbasicDialog, ProgressMovesBelowTheMaximumAndEndsSilentlyAtIt)
{
  inDialogApplication([] {
    Calls calls;
    QPointer<NRVbasicDialog> dialog =
        NRVbasicDialog::progressCreate(nullptr, cTitle, QString(), cText, calls.fn("cancel"), 10);
    EXPECT_FALSE(dialog->isVisible()) << "the owner shows it";
    dialog->show();
    NRVbasicDialog::progressSet(dialog, 9);
    EXPECT_EQ(dialog->progressBar()->value(), 9);
    EXPECT_TRUE(dialog->isVisible());
    NRVbasicDialog::progressSet(dialog, 10);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(gone(dialog));

    NRVbasicDialog::progressSet(nullptr, 3);
    NRVbasicDialog::progressClose(nullptr);
    QPointer<NRVbasicDialog> second =
        NRVbasicDialog::progressCreate(nullptr, cTitle, QString(), cText, calls.fn("cancel"), 100);
    second->show();
    NRVbasicDialog::progressClose(second);
    EXPECT_TRUE(gone(second));
    letRun();
    EXPECT_TRUE(calls.got.empty());
  });
}

TEST(NRVbasicDialog, ReturnPressesTheDefaultButton)
{
  inDialogApplication([] {
    Calls calls;
    QPointer<NRVbasicDialog> dialog = NRVbasicDialog::showYesNoDialog(nullptr, cTitle, QString(), cText,
                                                                      calls.fn("yes"), calls.fn("no"), nullptr, QString());
    button(dialog, cNein)->setFocus();
    press(dialog, Qt::Key_Return);
    EXPECT_TRUE(gone(dialog));
    EXPECT_EQ(calls.got, (Strings{"yes"}));
  });
}

TEST(NRVbasicDialog, ModalExactlyWithAParentOnTopWithoutCloseButtonAndItsLook)
{
  inDialogApplication([] {
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    Calls calls;
    NRVbasicDialog* withParent = NRVbasicDialog::showYesNoDialog(&parent, cTitle, QString(), cText, calls.fn("yes"),
                                                                 calls.fn("no"), nullptr, QString());
    NRVbasicDialog* alone = NRVbasicDialog::showYesNoDialog(nullptr, cTitle, QString(), cText, calls.fn("yes"),
                                                            calls.fn("no"), nullptr, QString());
    EXPECT_EQ(withParent->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(alone->windowModality(), Qt::NonModal);
    for (NRVbasicDialog* dialog : {withParent, alone}) {
      const Qt::WindowFlags flags = dialog->windowFlags();
      EXPECT_TRUE(dialog->isWindow());
      EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
      EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
      EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
      EXPECT_TRUE(flags & Qt::WindowTitleHint);
      EXPECT_EQ(dialog->windowTitle(), cTitle);
      EXPECT_EQ(dialog->maximumWidth(), 400);
      EXPECT_LE(dialog->width(), 400);
      EXPECT_GE(dialog->height(), 120);
      EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(QStringLiteral("#f7f7f7")));
      EXPECT_EQ(dialog->font().family(), QStringLiteral("Interstate-Light"));
      EXPECT_EQ(dialog->textLine()->font().pixelSize(), 14);
      EXPECT_TRUE(dialog->textLine()->wordWrap());
      dialog->resetInstance();
    }
    letRun();
    EXPECT_TRUE(calls.got.empty()) << "withdrawn by the owner: no answer";
  });
}

TEST(NRVbasicDialog, PicturesAvatarsAndTextlessDialogs)
{
  inDialogApplication([] {
    Calls calls;
    struct Row {
      QString picture;
      QSize size;  // empty: no picture
      bool avatar;
    } rows[] = {
        {QStringLiteral("Firma#a.b@c.de"), QSize(92, 92), true},
        {QStringLiteral("a.b@c.de"), QSize(92, 92), true},
        {NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion), QSize(64, 64), false},
        {QStringLiteral("Firma mit Leerzeichen#a.b@c.de"), QSize(), false},
        {QStringLiteral("kein Bild"), QSize(), false},
        {QString(), QSize(), false},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.picture.toStdString());
      NRVbasicDialog* dialog = NRVbasicDialog::showYesNoDialog(nullptr, cTitle, row.picture, cText, calls.fn("yes"),
                                                               calls.fn("no"), nullptr, QString());
      QLabel* picture = dialog->pictureLabel();
      if (row.size.isEmpty()) {
        EXPECT_EQ(picture, nullptr);
      } else {
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), row.size);
        EXPECT_EQ(qobject_cast<Label_w_Gravatar*>(picture) != nullptr, row.avatar);
        if (row.avatar) {
          EXPECT_EQ(qobject_cast<Label_w_Gravatar*>(picture)->currentUsedEmailAddress(), row.picture);
        } else {
          EXPECT_FALSE(picture->pixmap().isNull());
        }
      }
      dialog->resetInstance();
    }
    NRVbasicDialog* textless = NRVbasicDialog::showYesNoDialog(nullptr, cTitle, QString(), QString(), calls.fn("yes"),
                                                               calls.fn("no"), nullptr, QString());
    EXPECT_EQ(textless->textLine(), nullptr);
    textless->resetInstance();
    EXPECT_EQ(NRVbasicDialog::pixmapLabel(static_cast<NRVbasicDialog::PixmapLabel>(0)), QString());
    EXPECT_EQ(NRVbasicDialog::pixmapLabel(static_cast<NRVbasicDialog::PixmapLabel>(6)), QString());
  });
}

TEST(NRVbasicDialog, ALinkInTheTextOpensInTheBrowserOnlyForWebAddresses)
{
  inDialogApplication([] {
    norvale::testing::UrlCapture capture({QStringLiteral("smb")});
    Calls calls;
    NRVbasicDialog* dialog = NRVbasicDialog::showYesNoDialog(
        nullptr, cTitle, QString(), QStringLiteral("Siehe <a href=\"https://norvale.test/faq\">hier</a>"),
        calls.fn("yes"), calls.fn("no"), nullptr, QString());
    QLabel* line = dialog->textLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->textFormat(), Qt::RichText);
    EXPECT_FALSE(line->openExternalLinks());
    for (const char* link : {"https://norvale.test/faq", "file:///etc/passwd", "smb://host/share", "http://a.test/"})
      Q_EMIT line->linkActivated(QString::fromUtf8(link));
    EXPECT_EQ(capture.urls(), (QList<QUrl>{QUrl(QStringLiteral("https://norvale.test/faq")),
                                           QUrl(QStringLiteral("http://a.test/"))}));
    dialog->resetInstance();
  });
}

}  // namespace
