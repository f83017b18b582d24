// The start screen under real input: what the session field accepts, the
// message and border colours by answer and connection, the terms link of
// a company with markup in its name, the preset connection IDs and the
// events of the first showing, entering another product generation, the
// retry of entering while the inquiry's company is looked up, the close
// request and the size hints; and the support-request tab: "Erstellen"
// by the found company, the sender check, "Abbrechen", coming back to the
// tab and a creation that fails; joining: once per view by "SessionId",
// the password prompt (wrong, right, cancelled; the password in no log
// line), the wait for the owner's company and the two log events; the
// pages built in their stacks, so that no styled subtree moves while the
// view is made.
#include "support/StartWorld.h"
#include "support/SubtreeMoves.h"

#include "LogCapture.h"
#include "presentation/UI/AGBs.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/StartView.h"
#include "presentation/UI/StartViewModel.h"
#include "ui_StartView.h"

#include "UiTools/StyleSheets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using CompanyEvent = application::AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<application::dm::CompanyAccount>>;

// The border colour the view gave a field.
QColor borderOf(QWidget* widget)
{
  const QRegularExpression rgb(QStringLiteral("border-color:\\s*rgb\\((\\d+),\\s*(\\d+),\\s*(\\d+)\\)"));
  const QRegularExpressionMatch match = rgb.match(widget->styleSheet());
  if (!match.hasMatch()) return QColor();
  return QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

// Records the company carried by each CURRENT_COMPANY_ACCOUNT as "null" or
// its identity, besides the types.
class CompanyProbe : public application::EventBusEndpoint {
public:
  explicit CompanyProbe(application::EventBus& bus) : EventBusEndpoint(bus, 20) {}
  ~CompanyProbe() override { disconnect_all(); }
  void onEventBus(const boost::shared_ptr<QEvent>& event) override
  {
    if (const auto* company = dynamic_cast<const CompanyEvent*>(event.get()))
      companies.push_back(company->value1 ? company->value1->getIdentity() : std::string("null"));
  }
  std::vector<std::string> companies;
};

// A number of this product generation (15: the parities of its last five
// digits) and one of another.
constexpr const char* cOurs = "12341111";
constexpr const char* cOther = "55556666";

struct Screen {
  explicit Screen(StartWorld& w) : world(w) {}
  void make()
  {
    view = std::make_unique<StartView>(*world.facade, world.bus, &world.commandLine);
    view->show();
    world.serve();
    ui = view->form();
  }
  void type(QWidget* field, const QString& text)
  {
    field->setFocus();
    QTest::keyClicks(field, text);
    world.serve();
  }
  StartWorld& world;
  std::unique_ptr<StartView> view;
  Ui_StartView* ui = nullptr;
};

TEST(StartView, TheSessionFieldTakesACapitalSInFrontBlanksAndTwelveCharacters)
{
  inDialogApplication([] {
    StartWorld world;
    Screen s(world);
    s.make();
    struct Row {
      const char* typed;
      const char* kept;
    } rows[] = {{"s1234", "1234"}, {"S1234S5", "S12345"}, {"12a3x4", "1234"}, {"S 1234 56789", "S 1234 56789"},
                {"1234 5678 9012", "1234 5678 90"}};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.typed);
      s.ui->lineEditRemoteSupportId->clear();
      s.type(s.ui->lineEditRemoteSupportId, QString::fromLatin1(row.typed));
      EXPECT_EQ(s.ui->lineEditRemoteSupportId->text(), QString::fromLatin1(row.kept));
    }
  });
}

TEST(StartView, MessageAndBorderByLengthAnswerAndConnection)
{
  inDialogApplication([] {
    SettingsWorld::Options online;
    online.desired = application::dm::ONLINE;
    StartWorld world(online);
    world.addSession("11112222", "closed", false);
    world.addSession(cOurs, "open");
    Screen s(world);
    s.make();
    const QString invalid = "Die von Ihnen eingegebene Fernwartungs-ID ist ungültig.";
    QLineEdit* field = s.ui->lineEditRemoteSupportId;
    EXPECT_EQ(borderOf(field), QColor("#f0aa00"));

    // Nine digits are wrong at once, offline too.
    s.type(field, "123456789");
    EXPECT_EQ(s.ui->labelWrongSessionId->text(), invalid);
    EXPECT_EQ(borderOf(field), QColor("#c92f06"));

    // Eight unknown digits offline: orange, no message.
    field->clear();
    s.type(field, "87654321");
    EXPECT_TRUE(s.ui->labelWrongSessionId->text().isEmpty());
    EXPECT_EQ(borderOf(field), QColor("#f0aa00"));
    EXPECT_FALSE(s.ui->pushButtonStartRemoteSupport->isEnabled());

    // When the link comes up the number is looked up again, and is wrong.
    world.holdBack.insert("SessionName~87654321");
    world.goOnline();
    world.serve();
    EXPECT_GE(world.held("SessionName~87654321"), 1u) << "no look-up when the link came up";
    world.release("SessionName~87654321");
    ASSERT_EQ(world.wish->getCurrentConnectionState(), application::dm::ONLINE);
    EXPECT_EQ(s.ui->labelWrongSessionId->text(), invalid);
    EXPECT_EQ(borderOf(field), QColor("#c92f06"));

    // A closed inquiry: disabled, no message.
    field->clear();
    s.type(field, "11112222");
    EXPECT_FALSE(s.ui->pushButtonStartRemoteSupport->isEnabled());
    EXPECT_TRUE(s.ui->labelWrongSessionId->text().isEmpty());

    // Found open: enabled, green, check mark.
    field->clear();
    s.type(field, QString::fromLatin1(cOurs));
    EXPECT_TRUE(s.ui->pushButtonStartRemoteSupport->isEnabled());
    EXPECT_EQ(borderOf(field), QColor("#a1cf00"));
    EXPECT_FALSE(s.ui->labelRAIDCorrect->pixmap().isNull());
  });
}

TEST(StartView, ReturnOnTheDisabledStartButtonDoesNothing)
{
  inDialogApplication([] {
    StartWorld world;
    Screen s(world);
    s.make();
    s.type(s.ui->lineEditRemoteSupportId, QString::fromLatin1(cOther));
    world.probe.seen.clear();
    QTest::keyClick(s.ui->lineEditRemoteSupportId, Qt::Key_Return);
    QTest::keyClick(s.ui->lineEditRemoteSupportId, Qt::Key_Enter);
    world.serve();
    EXPECT_EQ(world.probe.count(application::SWITCH_PRODUCT_GENERATION), 0);
  });
}

TEST(StartView, ReturnWithAnotherGenerationsNumberSwitchesAndJoinsNothing)
{
  inDialogApplication([] {
    StartWorld world;
    const auto inquiry = world.addSession(cOther, "other");
    Screen s(world);
    s.make();
    s.type(s.ui->lineEditRemoteSupportId, QString::fromLatin1(cOther));
    ASSERT_TRUE(s.ui->pushButtonStartRemoteSupport->isEnabled());
    QTest::keyClick(s.ui->lineEditRemoteSupportId, Qt::Key_Return);
    world.serve();
    EXPECT_EQ(world.probe.count(application::SWITCH_PRODUCT_GENERATION), 1);
    EXPECT_TRUE(inquiry->calls.empty());
  });
}

TEST(StartView, TheSessionIdOptionEntersOncePerViewHoweverOftenTheModelChanges)
{
  inDialogApplication([] {
    StartWorld world;
    world.commandLine = hx::commandLineInterface(std::vector<std::string>{"client", "--SessionId", cOther});
    const auto inquiry = world.addSession(cOther, "other");
    world.config->setDefaultConnectId(cOther);
    Screen s(world);
    s.make();
    ASSERT_TRUE(s.view->model().hasOpenInquiry());
    for (int i = 0; i < 3; ++i) {
      world.computer->notifyChange();
      s.view->updateViewModel();
      world.serve();
    }
    inquiry->notifyChange();
    world.serve();
    EXPECT_EQ(world.probe.count(application::SWITCH_PRODUCT_GENERATION), 1);
    EXPECT_TRUE(inquiry->calls.empty());
  });
}

TEST(StartView, EnteringWaitsForTheInquirysCompanyOnATimerAndStopsWhenItsLookUpFailed)
{
  inDialogApplication([] {
    StartWorld world;
    StartView::retryEnterMilliseconds = 20;
    const auto inquiry = world.addSession(cOurs, "open");
    Screen s(world);
    s.make();
    // The company's find is held: entering retries on its timer without
    // flooding the queue.
    world.holdBack.insert("SessionName~" + std::string(cOurs));
    s.type(s.ui->lineEditRemoteSupportId, QString::fromLatin1(cOurs));
    world.holdBack.clear();
    HeldBackRepository::Find companyFind;
    // Answer the inquiry's finds, keep its owner's find unanswered.
    // The second find of the name is the one for the owner's company.
    ASSERT_EQ(world.held("SessionName~" + std::string(cOurs)), 2u);
    companyFind = world.repository().held.back();
    world.repository().held.pop_back();
    world.serve();
    ASSERT_TRUE(s.view->model().hasOpenInquiry());
    norvale::testing::LogCapture log;
    QTest::mouseClick(s.ui->pushButtonStartRemoteSupport, Qt::LeftButton);
    letRun(100);
    EXPECT_TRUE(inquiry->calls.empty());
    EXPECT_TRUE(log.linesWith("not entering").empty()) << "still waiting for the company";
    // The company's look-up fails: the retries stop.
    if (companyFind.failure) companyFind.failure(hx::hx_DoesNotExists);
    letRun(100);
    EXPECT_EQ(log.linesWith("not entering").size(), 1u);
    EXPECT_TRUE(inquiry->calls.empty());
  });
}

// A found open session of this generation whose inquiry belongs to a
// supporter of "Acme" (terms active unless told otherwise).
struct OpenSession {
  explicit OpenSession(StartWorld& world, bool terms = true)
      : inquiry(world.addSession(cOurs, "open")), company(world.addCompany("123456789", "Acme", terms)),
        owner(world.addOwner(inquiry, "123456789"))
  {
  }
  // What the owner's company chain asks for first: his published user.
  std::string ownerFind() const { return std::string(owner->userIdentity()); }
  SmartPtr<FakeInquiry> inquiry;
  SmartPtr<application::dm::CompanyAccount> company;
  SmartPtr<application::dm::Supporter> owner;
};

const std::string cAttends = "attend LoggedOnUser~kunde";

TEST(StartView, TheSessionIdOptionJoinsOnceAndLogsTheParticipantAndTheTermsOnlyWhenActive)
{
  for (bool terms : {true, false}) {
    SCOPED_TRACE(terms ? "terms active" : "no terms");
    inDialogApplication([terms] {
      StartWorld world;
      world.commandLine = hx::commandLineInterface(std::vector<std::string>{"client", "--SessionId", cOurs});
      StartView::retryEnterMilliseconds = 20;
      OpenSession session(world, terms);
      world.config->setDefaultConnectId(cOurs);
      Screen s(world);
      s.make();
      ASSERT_TRUE(s.view->model().getContactedCompany());
      letRun(100);
      // Every later refresh leaves it at the one join.
      for (int i = 0; i < 3; ++i) {
        world.computer->notifyChange();
        s.view->updateViewModel();
        world.serve();
      }
      session.inquiry->notifyChange();
      world.serve();
      letRun(100);
      EXPECT_EQ(session.inquiry->calls, std::vector<std::string>{cAttends});
      std::vector<std::string> expected{"6 Jürgen €"};
      if (terms) expected.push_back("10 Jürgen €");
      EXPECT_EQ(world.events.events, expected);
      EXPECT_TRUE(openDialogs().empty()) << "no password, no prompt";
    });
  }
}

TEST(StartView, TheJoinWaitsForTheOwnersCompanyWhileItsLookUpIsHeld)
{
  inDialogApplication([] {
    StartWorld world;
    StartView::retryEnterMilliseconds = 20;
    OpenSession session(world);
    Screen s(world);
    s.make();
    world.holdBack.insert(session.ownerFind());
    s.type(s.ui->lineEditRemoteSupportId, QString::fromLatin1(cOurs));
    ASSERT_TRUE(s.ui->pushButtonStartRemoteSupport->isEnabled());
    ASSERT_EQ(world.held(session.ownerFind()), 0u) << "held as a published find";
    ASSERT_EQ(world.repository().count("distributed", session.ownerFind()), 1u)
        << ::testing::PrintToString(world.repository().pending());
    QTest::mouseClick(s.ui->pushButtonStartRemoteSupport, Qt::LeftButton);
    letRun(100);
    EXPECT_TRUE(session.inquiry->calls.empty()) << "joined before the company was known";
    EXPECT_TRUE(world.events.events.empty());
    world.release(session.ownerFind());
    ASSERT_TRUE(s.view->model().getContactedCompany());
    letRun(100);
    EXPECT_EQ(session.inquiry->calls, std::vector<std::string>{cAttends});
    EXPECT_EQ(world.events.events, (std::vector<std::string>{"6 Jürgen €", "10 Jürgen €"}));
  });
}

// What the password prompt of a session leads to: the entered passwords
// one after another, then OK or "Abbrechen".
TEST(StartView, ASessionPasswordIsAskedOnceWrongOnesStayInThePromptTheRightOneJoins)
{
  const struct Row {
    const char* name;
    std::vector<const char*> wrong;
    bool cancel;
  } rows[] = {{"right at once", {}, false}, {"wrong twice, then right", {"falsch", "geheim "}, false},
              {"wrong, then cancelled", {"falsch"}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    inDialogApplication([&row] {
      StartWorld world;
      world.commandLine = hx::commandLineInterface(std::vector<std::string>{"client", "--SessionId", cOurs});
      StartView::retryEnterMilliseconds = 20;
      OpenSession session(world);
      session.inquiry->password("geheim");
      norvale::testing::LogCapture log;
      Screen s(world);
      s.make();
      s.type(s.ui->lineEditRemoteSupportId, QString::fromLatin1(cOurs));
      letRun(100);
      // The automatic entry opened the prompt; another attempt (the modal
      // prompt keeps "Starten" from the mouse) and more refreshes open no
      // second one.
      s.view->onTryEnterSession();
      s.view->updateViewModel();
      world.serve();
      letRun(100);
      ASSERT_EQ(openDialogs().size(), 1u);
      QPointer<NRVbasicDialog> prompt = theDialog();
      EXPECT_EQ(prompt->windowTitle(), "Passwortabfrage");
      EXPECT_EQ(prompt->textLine()->text(), "Diese Fernwartung ist durch ein Passwort gesichert.");
      EXPECT_EQ(prompt->checkBox(), nullptr);
      for (const char* wrong : row.wrong) {
        QTest::keyClicks(prompt->lineEdit(), QString::fromLatin1(wrong));
        ASSERT_TRUE(click(prompt, "OK"));
        letRun();
        ASSERT_TRUE(prompt) << "a wrong password keeps the prompt";
        EXPECT_EQ(prompt->textLine()->text(),
                  "<font color=#ff0000>Das Passwort für diese Fernwartung ist falsch, bitte geben Sie das richtige "
                  "ein.</font>");
        EXPECT_TRUE(session.inquiry->calls.empty());
      }
      if (row.cancel) {
        ASSERT_TRUE(click(prompt, "Abbrechen"));
      } else {
        QTest::keyClicks(prompt->lineEdit(), "geheim");
        ASSERT_TRUE(click(prompt, "OK"));
      }
      EXPECT_TRUE(gone(prompt));
      world.serve();
      letRun();
      EXPECT_EQ(session.inquiry->calls, row.cancel ? std::vector<std::string>() : std::vector<std::string>{cAttends});
      EXPECT_EQ(world.events.events.size(), row.cancel ? 0u : 2u);
      EXPECT_TRUE(openDialogs().empty());
      EXPECT_TRUE(log.linesWith("geheim").empty()) << "the session password was logged";
    });
  }
}

TEST(StartView, ADestroyedViewRetriesNothing)
{
  inDialogApplication([] {
    StartWorld world;
    StartView::retryEnterMilliseconds = 20;
    world.addSession(cOurs, "open");
    {
      Screen s(world);
      s.make();
      s.type(s.ui->lineEditRemoteSupportId, QString::fromLatin1(cOurs));
      s.view->onTryEnterSession();
    }
    letRun(100);
    SUCCEED() << "ASan reports a retry on the destroyed view";
  });
}

TEST(StartView, ACompanyNameWithMarkupShowsLiterallyAndItsLinkOpensTheTerms)
{
  inDialogApplication([] {
    StartWorld world;
    const auto company = world.addCompany("123456789", "<b>&%2", true);
    Screen s(world);
    s.make();
    QTest::mouseClick(s.ui->pushButtonSupportRequest_2, Qt::LeftButton);
    s.type(s.ui->lineEditCompanyId, "123456789");
    const QString shown = s.ui->labelCompanyAgbLink->text();
    QTextDocument document;
    document.setHtml(shown);
    EXPECT_EQ(document.toPlainText(),
              "Klicken Sie auf 'Erstellen' und akzeptieren Sie somit die Support-Bedingungen von <b>&%2.");
    EXPECT_FALSE(s.ui->labelRequestSupportHint->isVisible());
    s.view->onCompanyAGBLinkClicked("Open_AGBs");
    letRun();
    AGBs* terms = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* candidate = qobject_cast<AGBs*>(window); candidate && candidate->isVisible()) terms = candidate;
    EXPECT_NE(terms, nullptr);
    if (terms) terms->close();
  });
}

TEST(StartView, AStoredCompanyIdIsPresetOnItsTabWhileTheSessionPageStays)
{
  inDialogApplication([] {
    StartWorld world;
    world.addCompany("123456789", "Acme", false);
    world.config->setDefaultConnectId("F 123 456 789");
    CompanyProbe companies(world.bus);
    Screen s(world);
    s.make();
    EXPECT_EQ(s.ui->lineEditCompanyId->text(), "F 123 456 789");
    EXPECT_EQ(s.view->model().getCompanyName().name(), "123456789");
    EXPECT_TRUE(s.view->model().hasRequestedCompany());
    EXPECT_EQ(s.ui->stackedWidget->currentIndex(), 0);
    EXPECT_TRUE(world.config->getDefaultConnectId().empty());
    ASSERT_GE(world.probe.seen.size(), 3u);
    EXPECT_EQ(std::vector<int>(world.probe.seen.begin(), world.probe.seen.begin() + 3),
              (std::vector<int>{application::ENTER_SHOW_START_REMOTE_SUPPORT, application::CURRENT_COMPANY_ACCOUNT,
                                application::CONNECT_TO_EVENT}));
    EXPECT_EQ(world.probe.count(application::CONNECT_TO_EVENT), 1);
    ASSERT_FALSE(companies.companies.empty());
    EXPECT_EQ(companies.companies.front(), "null");
  });
}

TEST(StartView, CloseOnlyPostsTheCloseEventAndTheSizeFollowsTheSubPage)
{
  inDialogApplication([] {
    StartWorld world;
    world.addCompany("123456789", "Acme", false);
    Screen s(world);
    s.make();
    EXPECT_EQ(s.view->sizeHint().height(), 336);
    world.probe.seen.clear();
    QCloseEvent close;
    QApplication::sendEvent(s.view.get(), &close);
    world.serve();
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(world.probe.seen, std::vector<int>{application::CLOSE_VIEW_EVENT});
    EXPECT_TRUE(s.view->isVisible());
    QTest::mouseClick(s.ui->pushButtonSupportRequest_2, Qt::LeftButton);
    s.type(s.ui->lineEditCompanyId, "123456789");
    EXPECT_EQ(s.view->sizeHint().height(), 336);
    QTest::keyClick(s.ui->lineEditCompanyId, Qt::Key_Return);
    world.serve();
    EXPECT_EQ(s.ui->stackedWidget_2->currentIndex(), 1);
    EXPECT_EQ(s.view->sizeHint().height(), 440);
    EXPECT_EQ(s.view->minimumSizeHint(), s.view->sizeHint());
  });
}

// The view's own sheet: its white background by its name, then the
// context-menu style, which reaches a menu opened inside the view and
// changes none of the form's own colours.
TEST(StartView, ItsSheetPaintsItWhiteAndStylesTheMenusOpenedInside)
{
  inDialogApplication([] {
    StartWorld world;
    Screen s(world);
    s.make();
    EXPECT_EQ(s.view->styleSheet().toStdString(),
              "#StartView { background-color: rgb(255,255,255); }" + tools::getContextMenuStyle());

    const QImage view = s.view->grab().toImage();
    // The spacer above the pages shows the view itself.
    EXPECT_EQ(view.pixelColor(view.width() / 2, 5), QColor(255, 255, 255));
    const QPoint info = s.ui->frameRemoteSupportInfo->mapTo(s.view.get(), QPoint(5, 5));
    EXPECT_EQ(view.pixelColor(info), QColor(247, 247, 247));

    QMenu menu(s.ui->lineEditRemoteSupportId);
    menu.addAction(QStringLiteral("Kopieren"));
    menu.addAction(QStringLiteral("Einfügen"));
    menu.ensurePolished();
    menu.adjustSize();
    const QImage shown = menu.grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() - 3, 2), QColor(57, 58, 66));
    EXPECT_EQ(menu.font().pointSize(), 10);
  });
}

TEST(StartView, ItsPagesAreBuiltInTheirStacksSoNoStyledSubtreeMovesWhileTheViewIsMade)
{
  inDialogApplication([] {
    StartWorld world;
    SubtreeMoves moves;
    StartView view(*world.facade, world.bus, &world.commandLine);
    // A page built apart and then handed to its stack would be restyled
    // with all its widgets, and a sub-page once more with its page.
    EXPECT_EQ(moves.moved(), QStringList());
    Ui_StartView* ui = view.form();
    const struct {
      QStackedWidget* stack;
      QWidget* pages[2];
    } stacks[] = {{ui->stackedWidget, {ui->pageStartRemoteSupport, ui->pageRequestSupport}},
                  {ui->stackedWidget_2, {ui->pageStartRequestSupport, ui->pageEnterRequestSupport}}};
    for (const auto& row : stacks) {
      SCOPED_TRACE(row.stack->objectName().toStdString());
      ASSERT_EQ(row.stack->count(), 2);
      for (int index = 0; index < 2; ++index) EXPECT_EQ(row.stack->widget(index), row.pages[index]) << index;
      EXPECT_EQ(row.stack->currentIndex(), 0);
      EXPECT_STREQ(row.stack->metaObject()->className(), "QStackedWidget");
    }
  });
}

TEST(StartView, ErstellenFollowsTheFoundCompanyAndStoresItEvenWhenAborted)
{
  inDialogApplication([] {
    StartWorld world;
    world.addCompany("123456789", "Acme", false);
    Screen s(world);
    s.make();
    QTest::mouseClick(s.ui->pushButtonSupportRequest_2, Qt::LeftButton);
    s.type(s.ui->lineEditCompanyId, "123456789");
    EXPECT_TRUE(s.ui->pushButtonRequestSupport->isEnabled());
    EXPECT_EQ(borderOf(s.ui->lineEditCompanyId), QColor("#a1cf00"));
    EXPECT_FALSE(s.ui->labelCIDCorrect->pixmap().isNull());
    QTest::keyClick(s.ui->lineEditCompanyId, Qt::Key_Backspace);
    world.serve();
    EXPECT_FALSE(s.ui->pushButtonRequestSupport->isEnabled());
    EXPECT_EQ(borderOf(s.ui->lineEditCompanyId), QColor("#f0aa00"));
    EXPECT_TRUE(s.ui->labelCIDCorrect->pixmap().isNull());
    s.type(s.ui->lineEditCompanyId, "9");
    QTest::mouseClick(s.ui->pushButtonRequestSupport, Qt::LeftButton);
    world.serve();
    EXPECT_EQ(s.ui->stackedWidget_2->currentIndex(), 1);
    QTest::mouseClick(s.ui->pushButtonAbortSupportRequest, Qt::LeftButton);
    world.serve();
    EXPECT_EQ(s.ui->stackedWidget_2->currentIndex(), 0);
    EXPECT_EQ(world.config->getPreferedCompanyAccount(), "123456789");
  });
}

TEST(StartView, TheSenderCheckMarksOnlyEmptyFieldsAndAbbrechenKeepsTheCompanyId)
{
  inDialogApplication([] {
    StartWorld world;
    world.addCompany("123456789", "Acme", false);
    Screen s(world);
    s.make();
    QTest::mouseClick(s.ui->pushButtonSupportRequest_2, Qt::LeftButton);
    s.type(s.ui->lineEditCompanyId, "123456789");
    QTest::keyClick(s.ui->lineEditCompanyId, Qt::Key_Return);
    world.serve();
    ASSERT_EQ(s.ui->stackedWidget_2->currentIndex(), 1);
    s.type(s.ui->lineEditClientCompany, "  ");
    s.ui->lineEditClientName->insert("Jürgen €");  // QTest types Latin-1 only
    QTest::mouseClick(s.ui->pushButtonCreateSupportRequest, Qt::LeftButton);
    world.serve();
    EXPECT_FALSE(s.ui->labelClientCompanyHint->isVisible()) << "blanks count as content";
    EXPECT_FALSE(s.ui->labelClientNameHint->isVisible());
    EXPECT_TRUE(s.ui->labelClientPhoneHint->isVisible());
    EXPECT_EQ(borderOf(s.ui->lineEditClientPhone), QColor("#c92f06"));
    EXPECT_EQ(borderOf(s.ui->lineEditClientName), QColor("#c7c7c4"));
    EXPECT_TRUE(s.ui->pushButtonCreateSupportRequest->isEnabled()) << "nothing was sent";

    s.ui->textEditSupportRequest->setPlainText("Drucker");
    QTest::mouseClick(s.ui->pushButtonAbortSupportRequest, Qt::LeftButton);
    world.serve();
    EXPECT_FALSE(s.ui->labelClientPhoneHint->isVisible());
    EXPECT_EQ(borderOf(s.ui->lineEditClientPhone), QColor("#c7c7c4"));
    EXPECT_TRUE(s.ui->lineEditClientCompany->text().isEmpty());
    EXPECT_TRUE(s.ui->lineEditClientName->text().isEmpty());
    EXPECT_TRUE(s.ui->textEditSupportRequest->toPlainText().isEmpty());
    EXPECT_EQ(s.ui->lineEditCompanyId->text(), "123456789");
  });
}

TEST(StartView, BackFromTheOtherTabTheSenderPageIsAsItWasAndAFailedCreationKeepsTheData)
{
  inDialogApplication([] {
    StartWorld world;
    world.addCompany("123456789", "Acme", false);
    Screen s(world);
    s.make();
    QTest::mouseClick(s.ui->pushButtonSupportRequest_2, Qt::LeftButton);
    s.type(s.ui->lineEditCompanyId, "123456789");
    QTest::keyClick(s.ui->lineEditCompanyId, Qt::Key_Return);
    world.serve();
    s.ui->lineEditClientCompany->insert("Müller GmbH");
    s.ui->lineEditClientName->insert("Jürgen €");  // QTest types Latin-1 only
    QTest::mouseClick(s.ui->pushButtonRemoteSupport, Qt::LeftButton);
    world.serve();
    EXPECT_EQ(s.ui->stackedWidget->currentIndex(), 0);
    world.probe.seen.clear();
    QTest::mouseClick(s.ui->pushButtonSupportRequest_2, Qt::LeftButton);
    world.serve();
    EXPECT_EQ(s.ui->stackedWidget_2->currentIndex(), 1);
    EXPECT_EQ(s.ui->lineEditClientName->text(), "Jürgen €");
    EXPECT_EQ(world.probe.count(application::CHANGE_WINDOW_SIZE_TO_BIGGEST), 1);

    // Without a server the creation fails: the buttons come back, the data stay.
    s.type(s.ui->lineEditClientPhone, "0301234");
    QTest::mouseClick(s.ui->pushButtonCreateSupportRequest, Qt::LeftButton);
    world.serve();
    letRun();
    EXPECT_TRUE(s.ui->pushButtonCreateSupportRequest->isEnabled());
    EXPECT_TRUE(s.ui->pushButtonAbortSupportRequest->isEnabled());
    EXPECT_EQ(s.ui->lineEditClientPhone->text(), "0301234");
    EXPECT_EQ(s.ui->lineEditClientCompany->text(), "Müller GmbH");
  });
}

}  // namespace
