// The stock messages and the password prompt, as a person meets them: the
// session-full texts in red with one onClose on OK and on Escape; the login
// hint with its FAQ link, stored and suppressed as the check box says and
// never shown in web mode; the prompt that keeps asking until the password
// is right, gives one callback, and is gone after Abbrechen or Escape.
#include "support/DialogTesting.h"
#include "support/ServerAddresses.h"

#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/product/ProductRole.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ConfigurationWorld.h"
#include "UiTools/TextSnippets.h"

#include "presentation/UI/DefaultDialogs.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/WebLinks.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

using namespace application::testing;
using application::dm::Configuration_w_Qt;

const QString cInfoPicture = NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelInfo);

TEST(DefaultDialogs, TheSessionFullMessagesInRedCloseOnceOnOkAndOnEscape)
{
  const struct {
    void (*show)(QWidget*, const DefaultDialogs::Callback&);
    const char* text;
  } rows[] = {
      {&DefaultDialogs::showMaxSessionMemberLimitReachedForClient,
       "Diese Fernwartung hat bereits die maximale Anzahl an Teilnehmern erreicht. Bitte wenden Sie sich an Ihren "
       "Supporter."},
      {&DefaultDialogs::showMaxSessionMemberLimitReachedForSupporter,
       "Diese Fernwartung hat die maximale Teilnehmerzahl erreicht."},
  };
  inDialogApplication([&] {
    for (const auto& row : rows) {
      for (bool escape : {false, true}) {
        SCOPED_TRACE(std::string(row.text) + (escape ? " Escape" : " OK"));
        Calls calls;
        row.show(nullptr, calls.fn("closed"));
        QPointer<NRVbasicDialog> dialog = theDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Fernwartung nicht möglich"));
        EXPECT_EQ(dialog->textLine()->text(), QStringLiteral("<font color=#ff0000>%1</font>").arg(QString::fromUtf8(row.text)));
        ASSERT_NE(dialog->pictureLabel(), nullptr);
        if (escape) {
          press(dialog, Qt::Key_Escape);
        } else {
          ASSERT_TRUE(click(dialog, QStringLiteral("OK")));
        }
        EXPECT_TRUE(gone(dialog));
        letRun();
        EXPECT_EQ(calls.got, (std::vector<std::string>{"closed"}));
      }
    }
  });
}

// A configuration of its own over the per-user store, with a product role
// when one is given, and the server connection that announces the jump
// link base.
struct HintWorld {
  explicit HintWorld(std::optional<norvale::UsageMode> mode = std::nullopt)
  {
    ConfigurationWorld::useApplicationNames();
    network->jumpLinkBase = sl::Url("https://portal.norvale.test/jump");
    services.registerType(::service::testing::FakeNetwork::cServiceName, SmartPtr<::service::Service>(network.get()));
    facade.reset(application::service::DO_Repository::createIsolated_Repository(&services));
    facade->localRepo()->creator().registerType<application::dm::ProductRole>();
    facade->localRepo()->creator().registerType<Configuration_w_Qt>();
    if (mode) {
      const auto role = facade->createLocalSingleton<application::dm::ProductRole>(tirem::guest, *mode);
      facade->localRepo()->add(SmartPtr<application::dm::DomainObject>(role.get()));
    }
    config = facade->createLocalSingleton<Configuration_w_Qt>(
        &commandLine, application::dm::UserStorage::create(application::dm::STORAGE_IN_REGISTRY),
        application::dm::GlobalStorage::create(application::dm::NO_STORAGE));
    facade->localRepo()->add(SmartPtr<application::dm::DomainObject>(config.get()));
  }
  ~HintWorld()
  {
    config->onShutdownBegin();
    config.reset();
    facade.reset();
    letRun();
  }
  SmartPtr<application::dm::Configuration> configuration() const
  {
    return SmartPtr<application::dm::Configuration>(config.get());
  }

  SmartPtr<ServerAddresses> network{new ServerAddresses};
  ::service::ServiceRepository services;
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  std::unique_ptr<application::service::DO_Repository> facade;
  SmartPtr<Configuration_w_Qt> config;
};

TEST(DefaultDialogs, TheLoginHintStoresTheBoxAndThenStaysAway)
{
  inDialogApplication([] {
    HintWorld world;
    Calls calls;
    for (bool tick : {false, true}) {
      SCOPED_TRACE(tick);
      DefaultDialogs::showLoginAdvantageHint(nullptr, world.configuration(), world.services, calls.fn("closed"));
      QPointer<NRVbasicDialog> dialog = theDialog();
      ASSERT_TRUE(dialog);
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Wichtiger Hinweis"));
      ASSERT_NE(dialog->checkBox(), nullptr);
      EXPECT_EQ(dialog->checkBox()->text(), QStringLiteral("Nicht mehr anzeigen"));
      const QString link = createLinkForFAQ(tools::ADVANTAGES_OF_LOGIN, world.services).toString(QUrl::FullyEncoded);
      EXPECT_TRUE(link.endsWith(QStringLiteral("&func=faq&topic=ADVANTAGES_OF_LOGIN"))) << link.toStdString();
      EXPECT_EQ(dialog->textLine()->text(),
                QStringLiteral("Wenn Sie norvale innerhalb eines Support-Teams einsetzen, dann beachten Sie bitte die "
                               "folgenden %1.")
                    .arg(tools::link(link, QStringLiteral("Informationen"), QStringLiteral("#ffaa00"))));
      if (tick) QTest::mouseClick(dialog->checkBox(), Qt::LeftButton);
      ASSERT_TRUE(click(dialog, QStringLiteral("OK")));
      EXPECT_TRUE(gone(dialog));
      EXPECT_EQ(world.config->loginAdvantagesHintIsSuppressed(), tick);
    }
    EXPECT_EQ(calls.got, (std::vector<std::string>{"closed", "closed"}));
    // Suppressed now: nothing more is shown.
    DefaultDialogs::showLoginAdvantageHint(nullptr, world.configuration(), world.services, calls.fn("closed"));
    letRun();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_EQ(calls.got.size(), 2u);
  });
}

TEST(DefaultDialogs, EscapeOnTheHintStoresNothingAndWebModeShowsNone)
{
  inDialogApplication([] {
    {
      HintWorld world;
      DefaultDialogs::showLoginAdvantageHint(nullptr, world.configuration(), world.services, {});
      QPointer<NRVbasicDialog> dialog = theDialog();
      ASSERT_TRUE(dialog);
      QTest::mouseClick(dialog->checkBox(), Qt::LeftButton);
      press(dialog, Qt::Key_Escape);
      EXPECT_TRUE(gone(dialog));
      EXPECT_FALSE(world.config->loginAdvantagesHintIsSuppressed());
    }
    HintWorld web(norvale::FromInternet);
    DefaultDialogs::showLoginAdvantageHint(nullptr, web.configuration(), web.services, {});
    letRun();
    EXPECT_TRUE(openDialogs().empty());
  });
}

// The prompt's answers: the passwords tried, and the results.
struct Prompt {
  std::vector<std::string> tried;
  std::vector<bool> results;
  boost::weak_ptr<GetVerifiedPasswordFromUser> open(const QString& saveText = QString())
  {
    return GetVerifiedPasswordFromUser::createAndShow(
        nullptr, QStringLiteral("Passwortabfrage"), QStringLiteral("Bitte geben Sie das Einstellungspasswort ein."),
        saveText, tools::color(0xff0000, QStringLiteral("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das Richtige ein.")),
        [this](const std::string& password) {
          tried.push_back(password);
          return password == "richtig";
        },
        [this](bool save) { results.push_back(save); });
  }
};

void typeAndConfirm(NRVbasicDialog* dialog, const QString& password)
{
  QTest::keyClicks(dialog->lineEdit(), password);
  ASSERT_TRUE(click(dialog, QStringLiteral("OK")));
}

TEST(GetVerifiedPasswordFromUser, ThreeWrongPasswordsThenTheRightOneInOnePrompt)
{
  inDialogApplication([] {
    Prompt prompt;
    const auto alive = prompt.open();
    QPointer<NRVbasicDialog> dialog = theDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Passwortabfrage"));
    EXPECT_EQ(dialog->textLine()->text(), QStringLiteral("Bitte geben Sie das Einstellungspasswort ein."));
    EXPECT_EQ(dialog->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->checkBox(), nullptr);
    for (const char* wrong : {"falsch", "auch falsch", "123"}) {
      typeAndConfirm(dialog, QString::fromUtf8(wrong));
      letRun();
      ASSERT_TRUE(dialog) << "the same prompt throughout";
      EXPECT_EQ(openDialogs(), std::vector<NRVbasicDialog*>{dialog.data()});
      EXPECT_TRUE(dialog->textLine()->text().contains(QStringLiteral("Einstellungspasswort ist falsch")));
      EXPECT_TRUE(dialog->lineEdit()->text().isEmpty());
    }
    EXPECT_TRUE(prompt.results.empty());
    typeAndConfirm(dialog, QStringLiteral("richtig"));
    EXPECT_TRUE(prompt.results.empty()) << "posted, not inside the click";
    EXPECT_TRUE(gone(dialog));
    letRun();
    EXPECT_EQ(prompt.tried, (std::vector<std::string>{"falsch", "auch falsch", "123", "richtig"}));
    EXPECT_EQ(prompt.results, (std::vector<bool>{false}));
    EXPECT_TRUE(alive.expired());
  });
}

TEST(GetVerifiedPasswordFromUser, ATickedSaveBoxGivesTrue)
{
  inDialogApplication([] {
    for (bool tick : {true, false}) {
      Prompt prompt;
      const auto alive = prompt.open(QStringLiteral("Passwort speichern"));
      QPointer<NRVbasicDialog> dialog = theDialog();
      ASSERT_TRUE(dialog);
      ASSERT_NE(dialog->checkBox(), nullptr);
      if (tick) QTest::mouseClick(dialog->checkBox(), Qt::LeftButton);
      typeAndConfirm(dialog, QStringLiteral("richtig"));
      EXPECT_TRUE(gone(dialog));
      letRun();
      EXPECT_EQ(prompt.results, (std::vector<bool>{tick}));
      EXPECT_TRUE(alive.expired());
    }
  });
}

TEST(GetVerifiedPasswordFromUser, AbbrechenEscapeAndWithdrawalGiveNoCallbackAndTheObjectGoes)
{
  inDialogApplication([] {
    for (const char* end : {"Abbrechen", "Escape", "resetInstance"}) {
      SCOPED_TRACE(end);
      Prompt prompt;
      const auto alive = prompt.open();
      QPointer<NRVbasicDialog> dialog = theDialog();
      ASSERT_TRUE(dialog);
      typeAndConfirm(dialog, QStringLiteral("falsch"));
      const std::string how(end);
      if (how == "Abbrechen") {
        ASSERT_TRUE(click(dialog, QStringLiteral("Abbrechen")));
      } else if (how == "Escape") {
        press(dialog, Qt::Key_Escape);
      } else {
        ASSERT_FALSE(alive.expired());
        alive.lock()->resetInstance();
      }
      EXPECT_TRUE(gone(dialog));
      letRun();
      EXPECT_TRUE(prompt.results.empty());
      EXPECT_TRUE(alive.expired());
      EXPECT_TRUE(openDialogs().empty());
    }
  });
}

}  // namespace
