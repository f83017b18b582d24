// The remote host's settings page "Erweitert" over the real configuration,
// offscreen with real typing: how it shows and stores the company ID, the
// company look-up with its answers held back and released in an order the
// test chooses (a repository double), the look-up and the company's logo
// through the local service program seeded with a company, the print-key
// switch and the FAQ button.
#include "presentation/UI/SettingsTabExtentedInRH.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"

#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "network/KeyValueService.h"
#include "rpc/RpcServiceImpl.h"
#include "support/AvatarWorld.h"
#include "support/RpcServiceFixture.h"
#include "support/SettingsWorld.h"
#include "time/LayerTimer.h"
#include "support/StatusArea.h"

#include "UrlCapture.h"
#include "presentation/UI/WebLinks.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace application::testing;
using namespace application::dm;

// A facade whose company look-ups wait until the test releases them, each
// with the company the test knows under its ID, or hx_DoesNotExists.
class HeldCompanyLookups : public application::service::DO_Repository {
public:
  explicit HeldCompanyLookups(::service::ServiceRepository* services) : DO_Repository(services, ISOLATED_SETUP) {}

  void findCompanyAccountFromCompanyAccountNameIdentity(const CompanyAccountNameIdentity& name,
                                                        const Success& success, const Failure& failure) override
  {
    held.push_back({name.name(), success, failure});
  }
  // Answers look-up `i` (in the order they were asked).
  void release(std::size_t i, hx::ErrorID error = hx::NoError)
  {
    ASSERT_LT(i, held.size());
    const Held& h = held[i];
    const auto known = companies.find(h.id);
    if (error == hx::NoError && known != companies.end())
      h.success(SmartPtr<DomainObject>(known->second.get()));
    else
      h.failure(error == hx::NoError ? hx::hx_DoesNotExists : error);
  }
  void add(const std::string& id, const std::string& name, const std::string& email)
  {
    SmartPtr<CompanyAccount> account(new CompanyAccount());
    account->setIdentity("CompanyAccount~" + id);
    account->setKey(CompanyAccount::cNameKey, name);
    account->setKey(CompanyAccount::cEmailKey, email);
    account->set(CompanyAccountNameIdentity(id));
    companies[id] = account;
  }
  ~HeldCompanyLookups() override
  {
    for (auto& [id, account] : companies) account->onShutdownBegin();
  }

  struct Held {
    std::string id;
    Success success;
    Failure failure;
  };
  std::vector<Held> held;
  std::map<std::string, SmartPtr<CompanyAccount>> companies;
};

SettingsWorld::Options heldLookups()
{
  SettingsWorld::Options options;
  options.role = tirem::remoteHost;
  options.makeFacade = [](::service::ServiceRepository* services) { return new HeldCompanyLookups(services); };
  return options;
}

struct ExtendedInRHPage {
  explicit ExtendedInRHPage(SettingsWorld& world)
      : lookups(*dynamic_cast<HeldCompanyLookups*>(world.facade.get())), page(*world.facade, nullptr)
  {
    page.show();
    settle();
  }
  template <class W>
  W* get(const char* name)
  {
    return child<W>(page, name);
  }
  QLineEdit* field() { return get<QLineEdit>("lineEditSupporterID"); }
  void enter(const char* text)
  {
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClicks(field(), QString::fromUtf8(text));
  }
  std::string border() { return field()->styleSheet().toStdString(); }
  std::string name() { return get<ElidedLabel>("companyName")->text().toStdString(); }
  std::string mail() { return get<QLabel>("companyMail")->text().toStdString(); }
  std::string logo() { return get<Label_w_Gravatar>("labelCompanyLogo")->currentUsedEmailAddress().toStdString(); }
  std::vector<std::string> asked()
  {
    std::vector<std::string> ids;
    for (const auto& h : lookups.held) ids.push_back(h.id);
    return ids;
  }
  HeldCompanyLookups& lookups;
  SettingsTabExtentedInRH page;
};

const std::string kGreen = SettingsTabExtentedInRH::cFoundStyle;
const std::string kNotFoundStyle = SettingsTabExtentedInRH::cNotFoundStyle;

TEST(SettingsTabExtentedInRH, AStoredIdShowsInGroupsAndAnUnchangedApplyWritesNothing)
{
  inProgram([] {
    SettingsWorld world(heldLookups());
    world.config->setPreferedCompanyAccount("123456789");
    settle();
    ExtendedInRHPage p(world);
    EXPECT_EQ(p.field()->text(), QStringLiteral("F 123 456 789"));
    EXPECT_EQ(p.asked(), std::vector<std::string>{"123456789"}) << "one look-up, from the fill's end";
    EXPECT_FALSE(p.get<QCheckBox>("checkBoxPrintForSupportRequest")->isChecked());
    world.config->requests = 0;
    p.page.overtake();
    settle();
    EXPECT_EQ(world.config->requests, 0);
    EXPECT_EQ(world.config->getPreferedCompanyAccount(), "123456789");
    EXPECT_FALSE(p.page.hasChangedDataWhichRequiresReconnect());
  });
}

TEST(SettingsTabExtentedInRH, EveryFormOfAnIdIsNormalisedAlikeAndLookedUpOrRefusedAtOnce)
{
  struct Case {
    const char* typed;
    const char* stored;
    bool lookedUp;
  };
  const Case cases[] = {
      {"F 123 456 789", "123456789", true},  {"f123456789", "123456789", true},
      {"1 2 3 4 5 6 7 8 9", "123456789", true}, {" F12 34 56789 ", "123456789", true},
      {"12345678", "12345678", false},     {"Fx", "x", true},
      {"F", "", true},                     {"abcdefghi", "abcdefghi", false},
      {"", "", false},
  };
  inProgram([&] {
    SettingsWorld world(heldLookups());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      ExtendedInRHPage p(world);
      p.enter(c.typed);
      const std::vector<std::string> asked = p.asked();
      if (c.lookedUp) {
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), c.stored);
        EXPECT_TRUE(p.name().empty()) << "nothing before the answer";
      } else {
        EXPECT_EQ(p.border(), kNotFoundStyle) << "at once";
        EXPECT_TRUE(p.name().empty());
      }
      p.lookups.held.clear();
      p.page.overtake();
      EXPECT_EQ(world.config->getPreferedCompanyAccount(), c.stored);
    }
  });
}

TEST(SettingsTabExtentedInRH, FoundShowsTheCompanyNotFoundOrFailedEmptiesTheViews)
{
  inProgram([] {
    SettingsWorld world(heldLookups());
    ExtendedInRHPage p(world);
    p.lookups.add("987654321", "Meier <IT> & Co", "hilfe@meier.example");
    p.enter("F 987 654 321");
    ASSERT_EQ(p.asked().back(), "987654321");
    settle();
    EXPECT_TRUE(p.name().empty()) << "never inside the call";
    p.lookups.release(p.lookups.held.size() - 1);
    EXPECT_EQ(p.border(), kGreen);
    EXPECT_EQ(p.name(), "Meier <IT> & Co");
    EXPECT_EQ(p.mail(), "hilfe@meier.example");
    EXPECT_EQ(p.logo(), "987654321") << "the logo is looked up under the company ID";

    for (const hx::ErrorID error : {hx::NoError, hx::sl_TimeOut}) {
      SCOPED_TRACE(static_cast<int>(error));
      p.enter("F 111 222 333");
      p.lookups.release(p.lookups.held.size() - 1, error);
      EXPECT_EQ(p.border(), kNotFoundStyle);
      EXPECT_TRUE(p.name().empty());
      EXPECT_TRUE(p.mail().empty());
      EXPECT_TRUE(p.logo().empty()) << "the default picture";
    }
  });
}

TEST(SettingsTabExtentedInRH, OnlyTheAnswerToTheLatestLookUpChangesTheViews)
{
  inProgram([] {
    SettingsWorld world(heldLookups());
    ExtendedInRHPage p(world);
    p.lookups.add("1", "Eins GmbH", "eins@example.test");
    p.lookups.add("123456789", "Neun AG", "neun@example.test");
    p.lookups.held.clear();
    QTest::keyClicks(p.field(), QStringLiteral("F123456789"));
    const std::vector<std::string> asked = p.asked();
    ASSERT_EQ(asked.size(), 10u) << "one look-up per change from the first digit on";
    EXPECT_EQ(asked.front(), "");
    EXPECT_EQ(asked[1], "1");
    EXPECT_EQ(asked.back(), "123456789");
    // The latest first, then every earlier one, "1" (a found company) last.
    p.lookups.release(asked.size() - 1);
    for (std::size_t i = asked.size() - 1; i-- > 0;) p.lookups.release(i);
    EXPECT_EQ(p.name(), "Neun AG");
    EXPECT_EQ(p.mail(), "neun@example.test");
    EXPECT_EQ(p.border(), kGreen);
    EXPECT_EQ(p.logo(), "123456789");

    // In order, the last answer is the latest look-up's, as before.
    p.lookups.held.clear();
    p.enter("F1");
    p.enter("F 123456789");
    for (std::size_t i = 0; i < p.lookups.held.size(); ++i) p.lookups.release(i);
    EXPECT_EQ(p.name(), "Neun AG");

    // A text that is no ID makes pending answers stale too.
    p.lookups.held.clear();
    p.enter("F1");
    const std::size_t pending = p.lookups.held.size();
    ASSERT_GT(pending, 0u);
    p.enter("12345678");
    for (std::size_t i = 0; i < pending; ++i) p.lookups.release(i);
    EXPECT_EQ(p.border(), kNotFoundStyle);
    EXPECT_TRUE(p.name().empty());

    // Answers for a page that is gone reach nobody.
    p.enter("F 123456789");
    p.lookups.release(p.lookups.held.size() - 1);
    ASSERT_EQ(p.name(), "Neun AG");
    p.lookups.held.clear();
    {
      ExtendedInRHPage gone(world);
      gone.enter("F1");
    }
    ASSERT_FALSE(p.lookups.held.empty());
    for (std::size_t i = 0; i < p.lookups.held.size(); ++i) p.lookups.release(i);
    settle();
    EXPECT_EQ(p.name(), "Neun AG");
  });
}

TEST(SettingsTabExtentedInRH, AnEmptyFieldClearsThePreferredCompanyAndTheSwitchWritesOnlyItsKey)
{
  inProgram([] {
    SettingsWorld world(heldLookups());
    world.config->setPreferedCompanyAccount("123456789");
    world.config->sync();
    settle();
    {
      ExtendedInRHPage p(world);
      QCheckBox* print = p.get<QCheckBox>("checkBoxPrintForSupportRequest");
      clickBox(print);
      ASSERT_TRUE(print->isChecked());
      world.config->requests = 0;
      p.page.overtake();
      EXPECT_EQ(world.config->requests, 1) << "the switch only";
      world.config->sync();
      settle();
      EXPECT_TRUE(world.config->getPrintKeyForSupportRequest());
      EXPECT_EQ(world.config->getPreferedCompanyAccount(), "123456789");
      EXPECT_EQ(ConfigurationWorld::fileValue(ConfigurationWorld::allUsersFile(), "remotehost/preferedCompanyAccount"),
                "123456789");
    }
    ExtendedInRHPage p(world);
    EXPECT_TRUE(p.get<QCheckBox>("checkBoxPrintForSupportRequest")->isChecked());
    p.enter("");
    EXPECT_EQ(p.border(), kNotFoundStyle);
    EXPECT_TRUE(p.logo().empty());
    p.page.overtake();
    EXPECT_EQ(world.config->getPreferedCompanyAccount(), "");
  });
}

TEST(SettingsTabExtentedInRH, TheFaqButtonOpensTheCompanyIdPage)
{
  inProgram([] {
    SettingsWorld world(heldLookups());
    world.server->jumpLinkBase = sl::Url("https://portal.norvale.test:8443/jump");
    ExtendedInRHPage p(world);
    norvale::testing::UrlCapture capture;
    QPushButton* faq = p.get<QPushButton>("pushButtonCompanyIDFAQLink");
    EXPECT_EQ(faq->size(), QSize(26, 26));
    QTest::mouseClick(faq, Qt::LeftButton);
    settle();
    EXPECT_EQ(capture.urls(), QList<QUrl>{createLinkForFAQ(tools::COMPANY_ID_AND_LINKS, world.services)});
  });
}

// The local service program as the look-up's server: companies seeded in
// its key/value store and their logos in its avatar store, reached by the
// real RPC link and key/value service over its SOCKS5 front.
class CompanyService {
public:
  static constexpr unsigned cTimeOutMs = 15000;

  // The world of a remote host whose repository looks companies up there.
  SettingsWorld::Options options()
  {
    SettingsWorld::Options options;
    options.role = tirem::remoteHost;
    options.makeFacade = [](::service::ServiceRepository* services) -> application::service::DO_Repository* {
      auto* facade = application::service::DO_Repository::createConnected_Repository(services);
      facade->serverDO_Repo()->creator().registerType<CompanyAccountName>();
      facade->serverDO_Repo()->creator().registerType<CompanyAccount>();
      return facade;
    };
    options.serverSide = [this](::service::ServiceRepository& registry) {
      avatars.reachFrom(registry);
      registry.registerType<::service::testing::FakeOs>();
      boost::scoped_ptr<::service::middleware::JSON_ChannelFactory> factory(
          new ::service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), avatars.network));
      endpoint = new ::service::testing::Endpoint(avatars.network, factory, cTimeOutMs);
      const SmartPtr<::service::middleware::RpcEndpoint> given(endpoint.get());
      registry.registerType<::service::RpcServiceImpl>(
          [given](::service::Service* made) { ::service::RpcServiceImpl::configure(made, given, cTimeOutMs); });
      registry.registerType<::service::KeyValueService>();
    };
    return options;
  }
  // The network up and the link's name bound.
  bool link(::service::ServiceRepository& registry)
  {
    const SmartPtr<::service::RpcService> rpc = registry.instance<::service::RpcService>();
    avatars.network->setConnected(true);
    return QTest::qWaitFor([&] { return rpc->isConnected(); }, 20000);
  }
  // A company under its ID, as the service's web portal leaves it: the name
  // entry that leads to the account, and the account.
  bool company(const std::string& id, const std::string& account, const std::string& name, const std::string& email)
  {
    return avatars.command(R"({"cmd":"kvs.seed","key":"CompanyAccountName~)" + id +
                           R"(","fields":[["$type","CompanyAccountName"],["CompanyAccountName","CompanyAccount~)" +
                           account + R"("]]})") &&
           avatars.command(R"({"cmd":"kvs.seed","key":"CompanyAccount~)" + account +
                           R"(","fields":[["$type","CompanyAccount"],["UsrDefinedCompanyName",")" + name +
                           R"("],["CompanyEmail",")" + email + R"("],["CompanyAccountNameIdentity","CompanyAccountName~)" +
                           id + R"("]]})");
  }

  AvatarWorld avatars;
  SmartPtr<::service::testing::Endpoint> endpoint;
};

TEST(SettingsTabExtentedInRH, TheLocalServiceFindsASeededCompanyWithItsLogoAndNothingForAnotherId)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    CompanyService server;
    ASSERT_TRUE(server.company("123456789", "0815", "Meier IT", "hilfe@meier.example"));
    ASSERT_TRUE(server.avatars.seedStore("123456789", "/pictures/red.png"));
    {
      SettingsWorld world(server.options());
      ASSERT_TRUE(server.link(world.services));
      SettingsTabExtentedInRH page(*world.facade, nullptr);
      page.show();
      settle();
      QLineEdit* field = child<QLineEdit>(page, "lineEditSupporterID");
      Label_w_Gravatar* logo = child<Label_w_Gravatar>(page, "labelCompanyLogo");
      const auto shows = [&](const std::string& style, QSize picture) {
        return QTest::qWaitFor(
            [&] { return field->styleSheet().toStdString() == style && logo->picture().size() == picture; }, 20000);
      };
      const auto logoColour = [&] {
        QApplication::processEvents();
        return logo->grab().toImage().pixel(logo->width() / 2, logo->height() / 2);
      };

      QTest::keyClicks(field, QStringLiteral("F 123 456 789"));
      ASSERT_TRUE(shows(kGreen, QSize(40, 40))) << field->styleSheet().toStdString() << server.avatars.webLog();
      EXPECT_EQ(child<ElidedLabel>(page, "companyName")->text(), QStringLiteral("Meier IT"));
      EXPECT_EQ(child<QLabel>(page, "companyMail")->text(), QStringLiteral("hilfe@meier.example"));
      EXPECT_EQ(logoColour(), AvatarWorld::cRed) << "the company's logo from the avatar store";
      EXPECT_EQ(server.avatars.storeRequests(AvatarWorld::md5("123456789")), 1u);

      field->selectAll();
      QTest::keyClicks(field, QStringLiteral("F 111 222 333"));
      ASSERT_TRUE(shows(kNotFoundStyle, QSize(160, 60))) << "the default company picture" << server.avatars.webLog();
      EXPECT_TRUE(child<ElidedLabel>(page, "companyName")->text().isEmpty());
      EXPECT_TRUE(child<QLabel>(page, "companyMail")->text().isEmpty());
      EXPECT_NE(logoColour(), AvatarWorld::cRed);
      world.services.shutdownServices();
    }
    server.endpoint.reset();
  });
}

}  // namespace
