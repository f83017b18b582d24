// The links into the service's web pages by table, exact texts: jump links
// with language, operating system and product, the client download, FAQ,
// feedback and sales links with the caller's parameters in their place, the
// storage bucket and the links before the server announced its addresses;
// values are percent-encoded, so a supporter's name with "&", "#" and "="
// reads back whole. The open functions hand the link to the browser.
#include "support/ConsentWorld.h"
#include "support/ServerAddresses.h"

#include "TextConversion.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/user/Supporter.h"
#include "service/ServiceRepository.h"

#include "presentation/UI/WebLinks.h"
#include "UrlCapture.h"

#include <QUrlQuery>

namespace {

using namespace application::testing;
using application::dm::CompanyAccount;
using application::dm::Supporter;

const std::string cBase = "https://portal.norvale.test:8443/jump";

struct Registry {
  Registry()
  {
    network->jumpLinkBase = sl::Url("https://portal.norvale.test:8443/jump");
    network->portalBase = sl::Url("https://portal.norvale.test:8443/home");
    network->s3Bucket = "avatars.s3.norvale.test";
    services.registerType(::service::testing::FakeNetwork::cServiceName, SmartPtr<::service::Service>(network.get()));
  }
  SmartPtr<ServerAddresses> network{new ServerAddresses};
  ::service::ServiceRepository services;
};

std::string text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

TEST(WebLinks, ExactTextsOnAGermanSystem)
{
  inDialogApplication([] {
    Registry r;
    const std::string lang = "?langid=de-DE&bs=mac_osx&productid=18";
    const struct {
      const char* name;
      QUrl link;
      std::string expected;
    } rows[] = {
        {"maintenance", createJumplink(tools::maintenance, r.services), cBase + lang + "&func=maintenance"},
        {"startguest with version",
         createJumplink(tools::startguest, r.services, hx::ParamBase{{"version", "15.2"}}),
         cBase + lang + "&func=startguest&version=15.2"},
        {"faq 10", createLinkForFAQ(tools::COMPANY_ID_AND_LINKS, r.services),
         cBase + lang + "&func=faq&topic=COMPANY_ID_AND_LINKS"},
        {"feedback", createLinkForFeedback(tools::IDEA, r.services, hx::ParamBase{{"a", "1"}, {"b", "2"}}),
         cBase + lang + "&func=customerFeedback&a=1&b=2&topic=IDEA"},
        {"sales without supporter",
         createLinkForSales(tools::Sales_Product(1), r.services, hx::ParamBase{{"workplaces", "3"}},
                            SmartPtr<Supporter>(), SmartPtr<CompanyAccount>()),
         cBase + lang + "&func=sales&workplaces=3&product=" + hx::toString(tools::Sales_Product(1)) +
             "&name=&email=&phone=&company="},
        {"client download with session",
         createLinkForClientDownloadWithSessionID("42", "x", r.services),
         cBase + "?productid=18&func=client_download&id=.c.S42...g.x.."},
        {"client download with company", createLinkForClientDownloadWithCompanyID("123456789", "y", r.services),
         cBase + "?productid=18&func=client_download&id=.c.F123456789...g.y.."},
    };
    for (const auto& row : rows) EXPECT_EQ(text(row.link), row.expected) << row.name;
    EXPECT_EQ(getJumpLinkBaseUrl(r.services).toStdString(), "https://portal.norvale.test:8443/jump");
    EXPECT_EQ(getPortalBaseUrl(r.services).toStdString(), "https://portal.norvale.test:8443/home");
    EXPECT_EQ(getS3BucketUrl(r.services).toStdString(), "http://avatars.s3.norvale.test/");
  });
}

TEST(WebLinks, TheJoiningRuleAndTheLanguage)
{
  inDialogApplication([] {
    EXPECT_EQ(addLangid(std::string()), "?langid=de-DE");
    EXPECT_EQ(addOS(addLangid(std::string())), "?langid=de-DE&bs=mac_osx");
    EXPECT_EQ(addOS("?a=1"), "?a=1&bs=mac_osx");
    EXPECT_EQ(addParameter(std::string(), "k", "v"), "?k=v");
  });
  // A locale name without "_" is sent as it is.
  inDialogApplication([] { EXPECT_EQ(addLangid(std::string()), "?langid=C"); }, "C");
  inDialogApplication([] { EXPECT_EQ(addLangid(std::string()), "?langid=en-GB"); }, "en_GB.UTF-8");
}

TEST(WebLinks, BeforeTheServerAnnouncedItsAddresses)
{
  inDialogApplication([] {
    ::service::ServiceRepository empty;
    EXPECT_EQ(text(createJumplink(tools::maintenance, empty)),
              "/?langid=de-DE&bs=mac_osx&productid=18&func=maintenance");
    EXPECT_EQ(getJumpLinkBaseUrl(empty).toStdString(), "/");
    EXPECT_EQ(getS3BucketUrl(empty).toStdString(), "http:///");
    SmartPtr<ServerAddresses> silent(new ServerAddresses);
    ::service::ServiceRepository announcedNothing;
    announcedNothing.registerType(::service::testing::FakeNetwork::cServiceName,
                                  SmartPtr<::service::Service>(silent.get()));
    EXPECT_EQ(getJumpLinkBaseUrl(announcedNothing).toStdString(), "/");
    EXPECT_EQ(getPortalBaseUrl(announcedNothing).toStdString(), "/");
    EXPECT_EQ(getS3BucketUrl(announcedNothing).toStdString(), "http:///");
  });
}

TEST(WebLinks, AnUnnamedValueIsWrittenByItsPrinter)
{
  inDialogApplication([] {
    Registry r;
    const QUrlQuery query(createLinkForFAQ(static_cast<tools::FAQ_Topic>(77), r.services));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("topic"), QUrl::FullyDecoded).toStdString(),
              hx::toString(static_cast<tools::FAQ_Topic>(77)));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("topic"), QUrl::FullyDecoded).left(8), QStringLiteral("unknown "));
  });
}

TEST(WebLinks, ASupportersNameAndAddressArriveWholeInTheQuery)
{
  inDialogApplication([] {
    Registry r;
    ConsentWorld world;
    const SmartPtr<Supporter> supporter = world.logIn(::service::supporter, "a+b#c@firma.test", "A&B #1 = Müller");
    ASSERT_EQ(supporter->displayName(), "A&B #1 = Müller");
    SmartPtr<CompanyAccount> company(new CompanyAccount);
    company->namedByUser("Meier & Co = Müller?");
    const QUrl link = createLinkForSales(tools::Sales_Product(0), r.services, hx::ParamBase{{"x", "a&b=c"}},
                                         supporter, company);
    EXPECT_TRUE(link.fragment().isEmpty()) << text(link);
    const QUrlQuery query(link);
    const auto value = [&](const char* key) {
      return query.queryItemValue(QString::fromUtf8(key), QUrl::FullyDecoded).toStdString();
    };
    EXPECT_EQ(value("name"), "A&B #1 = Müller");
    EXPECT_EQ(value("email"), "a+b#c@firma.test");
    EXPECT_EQ(value("phone"), "+49 30 1");
    EXPECT_EQ(value("company"), "Meier & Co = Müller?");
    EXPECT_EQ(value("x"), "a&b=c");
    QStringList keys;
    for (const auto& item : query.queryItems()) keys << item.first;
    EXPECT_EQ(keys, (QStringList{"langid", "bs", "productid", "func", "x", "product", "name", "email", "phone",
                                 "company"}));
    EXPECT_EQ(text(createLinkForSales_RemoteDiagnosisDemo(supporter, company, r.services)),
              text(createLinkForSales(tools::Sales_Product(1), r.services, hx::ParamBase(), supporter, company)));
    company->onShutdownBegin();
  });
}

TEST(WebLinks, TheOpenFunctionsHandTheLinkToTheBrowser)
{
  inDialogApplication([] {
    Registry r;
    norvale::testing::UrlCapture capture;
    openJumplink(tools::maintenance, r.services);
    openJumplink(tools::startguest, r.services, hx::ParamBase{{"version", "15"}});
    openLinkForFAQ(tools::ADVANTAGES_OF_LOGIN, r.services);
    openLinkForFeedback(tools::LIKE, r.services, hx::ParamBase());
    openLinkForSales_RemoteDiagnosis(SmartPtr<Supporter>(), SmartPtr<CompanyAccount>(), r.services);
    EXPECT_EQ(capture.urls(),
              (QList<QUrl>{createJumplink(tools::maintenance, r.services),
                           createJumplink(tools::startguest, r.services, hx::ParamBase{{"version", "15"}}),
                           createLinkForFAQ(tools::ADVANTAGES_OF_LOGIN, r.services),
                           createLinkForFeedback(tools::LIKE, r.services, hx::ParamBase()),
                           createLinkForSales_RemoteDiagnosis(SmartPtr<Supporter>(), SmartPtr<CompanyAccount>(),
                                                              r.services)}));
  });
}

}  // namespace
