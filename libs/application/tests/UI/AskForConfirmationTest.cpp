// The consent question end to end: a logged-in supporter of another process
// asks the customer's logged-on user "askForAllowRemoteSupport"; the user
// object asks through AskForConfirmation, which finds the supporter and
// shows the question. "Ja", "Nein", Escape and the (shortened) time-out give
// the supporter success, hx_UserCanceldAction and sl_TimeOut; an unknown
// requester is refused without a dialog; requests stay apart; names are
// shown literally; the owner's end withdraws the latest question; the
// picture follows the supporter's address and role.
#include "support/ConsentWorld.h"

#include "support/LogCapture.h"

#include "PersonTexts.h"

#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/Label_w_Gravatar.h"

#include <QLabel>
#include <QTextDocument>

#include <memory>

namespace {

using namespace application::testing;
using application::dm::User;

const std::string cOkResult = "result []";
const std::string cRefused = std::to_string(static_cast<int>(hx::hx_UserCanceldAction));
const std::string cLate = std::to_string(static_cast<int>(hx::sl_TimeOut));
constexpr std::uint32_t cTeamSupporter = ::service::supporter;

struct Asker {
  explicit Asker(ConsentWorld& world, QWidget* parent = nullptr)
      : asker(std::make_shared<AskForConfirmation>(parent, *world.customer.facade))
  {
    world.user->hookGeneralConfirmationRequestFromMainView(asker->confirmationRequestCallbackWithTimeOut());
  }
  std::shared_ptr<AskForConfirmation> asker;
};

// Waits for the dialogs to open.
bool dialogsOpen(std::size_t n)
{
  return QTest::qWaitFor([n] { return openDialogs().size() == n; }, cDialogWaitMs);
}

QString plain(const QString& rich)
{
  QTextDocument document;
  document.setHtml(rich);
  return document.toPlainText();
}

TEST(AskForConfirmation, EachAnswerReachesTheSupporter)
{
  const struct {
    const char* how;
    std::string expected;
  } rows[] = {{"Ja", cOkResult}, {"Nein", cRefused}, {"Escape", cRefused}, {"time-out", cLate}};
  inDialogApplication([&] {
    AskForConfirmation::timeoutMs = 300;
    ConsentWorld world;
    const auto supporter = world.logIn(cTeamSupporter, "anna@firm.example", "Anna Supporterin");
    Asker owner(world);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.how);
      RemoteAnswer answer;
      world.ask(supporter->userIdentity(), answer);
      ASSERT_TRUE(dialogsOpen(1));
      QPointer<NRVbasicDialog> dialog = theDialog();
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zugriffsanfrage"));
      EXPECT_EQ(plain(dialog->textLine()->text()),
                QStringLiteral("Anna Supporterin möchte mit dem Support beginnen. Stimmen Sie zu?"));
      EXPECT_TRUE(answer.got.empty()) << "nothing before the person answers";
      const std::string how = row.how;
      if (how == "Escape") {
        press(dialog, Qt::Key_Escape);
      } else if (how != "time-out") {
        ASSERT_TRUE(click(dialog, QString::fromUtf8(row.how)));
      }
      ASSERT_TRUE(answer.arrived());
      EXPECT_TRUE(gone(dialog));
      letRun(how == "time-out" ? 50 : 400);
      EXPECT_EQ(answer.got, std::vector<std::string>{row.expected});
      EXPECT_EQ(owner.asker->rememberedDialog(), nullptr);
    }
  });
}

TEST(AskForConfirmation, AnUnknownRequesterIsRefusedWithoutADialogAndLogged)
{
  inDialogApplication([] {
    ConsentWorld world;
    Asker owner(world);
    norvale::testing::LogCapture log;
    RemoteAnswer answer;
    const std::string nobody = "home-b/Supporter~niemand";
    world.ask(nobody, answer);
    ASSERT_TRUE(answer.arrived());
    EXPECT_EQ(answer.got, std::vector<std::string>{cRefused});
    EXPECT_TRUE(openDialogs().empty());
    bool logged = false;
    for (const auto& line : log.linesWith("findUser")) logged = logged || line.text.find(nobody) != std::string::npos;
    EXPECT_TRUE(logged) << "a line with the identity and findUser";
  });
}

TEST(AskForConfirmation, TheRefusalOfAnUnknownRequesterComesAfterTheCall)
{
  inDialogApplication([] {
    ConsentWorld world;
    AskForConfirmation asker(nullptr, *world.customer.facade);
    std::vector<int> answers;
    asker.notFoundRequestingUser(hx::hx_DoesNotExists, [&answers](User::UserAnswer a) { answers.push_back(a); });
    EXPECT_TRUE(answers.empty());
    letRun();
    EXPECT_EQ(answers, std::vector<int>{User::AnswerRefused});
  });
}

TEST(AskForConfirmation, TwoRequestsTwoDialogsEachAnsweredForItself)
{
  inDialogApplication([] {
    ConsentWorld world;
    const auto first = world.logIn(cTeamSupporter, "erste@firm.example", "Erste");
    const auto second = world.logIn(cTeamSupporter, "zweite@firm.example", "Zweite");
    Asker owner(world);
    RemoteAnswer one, two;
    world.ask(first->userIdentity(), one);
    ASSERT_TRUE(dialogsOpen(1));
    world.ask(second->userIdentity(), two);
    ASSERT_TRUE(dialogsOpen(2));
    NRVbasicDialog* forFirst = nullptr;
    NRVbasicDialog* forSecond = nullptr;
    for (NRVbasicDialog* d : openDialogs()) (plain(d->textLine()->text()).startsWith("Erste") ? forFirst : forSecond) = d;
    ASSERT_NE(forFirst, nullptr);
    ASSERT_NE(forSecond, nullptr);
    EXPECT_EQ(owner.asker->rememberedDialog(), forSecond) << "the latest request";
    ASSERT_TRUE(click(forSecond, QStringLiteral("Nein")));
    ASSERT_TRUE(two.arrived());
    EXPECT_TRUE(one.got.empty());
    ASSERT_TRUE(click(forFirst, QStringLiteral("Ja")));
    ASSERT_TRUE(one.arrived());
    letRun();
    EXPECT_EQ(one.got, std::vector<std::string>{cOkResult});
    EXPECT_EQ(two.got, std::vector<std::string>{cRefused});
  });
}

TEST(AskForConfirmation, ADisplayNameIsShownLiterally)
{
  inDialogApplication([] {
    ConsentWorld world;
    const auto supporter = world.logIn(cTeamSupporter, "meier@firm.example", "Meier <IT> & Co");
    Asker owner(world);
    RemoteAnswer answer;
    world.ask(supporter->userIdentity(), answer);
    ASSERT_TRUE(dialogsOpen(1));
    NRVbasicDialog* dialog = theDialog();
    EXPECT_EQ(plain(dialog->textLine()->text()),
              QStringLiteral("Meier <IT> & Co möchte mit dem Support beginnen. Stimmen Sie zu?"));
    ASSERT_TRUE(click(dialog, QStringLiteral("Ja")));
    ASSERT_TRUE(answer.arrived());
  });
}

// Every person's text as the supporter's name: the question reads it with
// each character as it was, the dialog's rich text notwithstanding.
TEST(AskForConfirmation, ANameBeyondAsciiIsShownWithItsCharacters)
{
  inDialogApplication([] {
    ConsentWorld world;
    Asker owner(world);
    int n = 0;
    for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
      SCOPED_TRACE(c.what);
      const auto supporter = world.logIn(cTeamSupporter, "s" + std::to_string(++n) + "@firm.example", c.text);
      RemoteAnswer answer;
      world.ask(supporter->userIdentity(), answer);
      ASSERT_TRUE(dialogsOpen(1));
      NRVbasicDialog* dialog = theDialog();
      EXPECT_EQ(plain(dialog->textLine()->text()),
                QString::fromStdString(c.text + " möchte mit dem Support beginnen. Stimmen Sie zu?"));
      ASSERT_TRUE(click(dialog, QStringLiteral("Ja")));
      ASSERT_TRUE(answer.arrived());
      EXPECT_TRUE(QTest::qWaitFor([] { return openDialogs().empty(); }, cDialogWaitMs));
    }
  });
}

TEST(AskForConfirmation, TheOwnersEndClosesTheLatestQuestionUnanswered)
{
  inDialogApplication([] {
    ConsentWorld world;
    const auto supporter = world.logIn(cTeamSupporter, "anna@firm.example", "Anna");
    auto owner = std::make_unique<Asker>(world);
    RemoteAnswer earlier, latest;
    world.ask(supporter->userIdentity(), earlier);
    ASSERT_TRUE(dialogsOpen(1));
    NRVbasicDialog* first = theDialog();
    world.ask(supporter->userIdentity(), latest);
    ASSERT_TRUE(dialogsOpen(2));
    QPointer<NRVbasicDialog> remembered = owner->asker->rememberedDialog();
    ASSERT_TRUE(remembered);
    EXPECT_NE(remembered.data(), first);
    world.user->unhookGeneralConfirmationRequestFromMainView();
    owner.reset();
    EXPECT_TRUE(gone(remembered));
    letRun(200);
    EXPECT_TRUE(latest.got.empty()) << "its requester gets no answer";
    ASSERT_EQ(openDialogs(), std::vector<NRVbasicDialog*>{first});
    ASSERT_TRUE(click(first, QStringLiteral("Ja")));
    ASSERT_TRUE(earlier.arrived());
    EXPECT_EQ(earlier.got, std::vector<std::string>{cOkResult});
  });
}

TEST(AskForConfirmation, ThePictureFollowsTheAddressAndTheRole)
{
  inDialogApplication([] {
    ConsentWorld world;
    const struct {
      std::uint32_t roles;
      const char* email;
      bool avatar;
      bool withCompany;
    } rows[] = {
        {cTeamSupporter, "keine-adresse", false, false},
        {cTeamSupporter, "", false, false},
        {::service::localAdmin | ::service::supporter, "chef@firm.de", true, true},
        {cTeamSupporter, "anna@firm.de", true, false},
        // The pattern takes top-level names of two to four letters only.
        {cTeamSupporter, "anna@firm.example", false, false},
    };
    Asker owner(world);
    for (const auto& row : rows) {
      SCOPED_TRACE(row.email);
      const auto supporter = world.logIn(row.roles, row.email, "Anna");
      RemoteAnswer answer;
      world.ask(supporter->userIdentity(), answer);
      ASSERT_TRUE(dialogsOpen(1));
      NRVbasicDialog* dialog = theDialog();
      QLabel* picture = dialog->pictureLabel();
      ASSERT_NE(picture, nullptr);
      auto* avatar = qobject_cast<Label_w_Gravatar*>(picture);
      const std::string company = supporter->companyAccountNameIdentity().name();
      ASSERT_EQ(avatar != nullptr, row.avatar) << "company " << company;
      if (row.withCompany) {
        ASSERT_FALSE(company.empty());
        EXPECT_EQ(avatar->currentUsedEmailAddress().toStdString(), company + "#" + row.email);
        EXPECT_EQ(avatar->size(), QSize(92, 92));
      } else if (row.avatar) {
        EXPECT_EQ(avatar->currentUsedEmailAddress().toStdString(), row.email);
      } else {
        EXPECT_EQ(picture->size(), QSize(64, 64));
      }
      EXPECT_EQ(AskForConfirmation::labelForQuestionBySupporter(supporter),
                row.avatar ? (row.withCompany ? QString::fromStdString(company + "#" + row.email)
                                              : QString::fromUtf8(row.email))
                           : NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion));
      ASSERT_TRUE(click(dialog, QStringLiteral("Nein")));
      ASSERT_TRUE(answer.arrived());
      letRun();
    }
  });
}

TEST(AskForConfirmation, AFoundUserWhoIsNoSupporterGetsTheQuestionPictureAndItsName)
{
  inDialogApplication([] {
    ConsentWorld world;
    world.supporters.config->setUserAlias("Kollege Klaus");
    const SmartPtr<application::dm::LoggedOnUser> colleague =
        world.supporters.createUser<application::dm::LoggedOnUser>("pc2");
    letRun(100);
    Asker owner(world);
    RemoteAnswer answer;
    world.ask(colleague->userIdentity(), answer);
    ASSERT_TRUE(dialogsOpen(1));
    NRVbasicDialog* dialog = theDialog();
    EXPECT_EQ(plain(dialog->textLine()->text()),
              QString::fromStdString(colleague->displayName() + " möchte mit dem Support beginnen. Stimmen Sie zu?"));
    ASSERT_NE(dialog->pictureLabel(), nullptr);
    EXPECT_EQ(qobject_cast<Label_w_Gravatar*>(dialog->pictureLabel()), nullptr);
    ASSERT_TRUE(click(dialog, QStringLiteral("Ja")));
    ASSERT_TRUE(answer.arrived());
    EXPECT_EQ(answer.got, std::vector<std::string>{cOkResult});
    colleague->onShutdownBegin();
  });
}

TEST(AskForConfirmation, ModalOverTheMainViewFreeAndOnTopWithoutIt)
{
  inDialogApplication([] {
    ConsentWorld world;
    const auto supporter = world.logIn(cTeamSupporter, "anna@firm.example", "Anna");
    QWidget mainView;
    mainView.show();
    for (QWidget* parent : {&mainView, static_cast<QWidget*>(nullptr)}) {
      Asker owner(world, parent);
      RemoteAnswer answer;
      world.ask(supporter->userIdentity(), answer);
      ASSERT_TRUE(dialogsOpen(1));
      NRVbasicDialog* dialog = theDialog();
      EXPECT_EQ(dialog->windowModality(), parent != nullptr ? Qt::ApplicationModal : Qt::NonModal);
      EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
      ASSERT_TRUE(click(dialog, QStringLiteral("Ja")));
      ASSERT_TRUE(answer.arrived());
      letRun();
    }
  });
}

}  // namespace
