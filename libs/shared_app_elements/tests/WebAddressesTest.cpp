// Default picture addresses and the https gateway address of a server.
#include "UiTools/WebAddresses.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(WebAddresses, GatewayIsHttpsOnPort443)
{
  const struct {
    const char* server;
    const char* gateway;
  } cases[] = {
      {"relay.example.net", "https://relay.example.net:443"},
      {"http://relay.example.net:8080", "https://relay.example.net:443"},
      {"https://relay.example.net:443", "https://relay.example.net:443"},
      {"relay.example.net/tunnel/a", "https://relay.example.net:443/tunnel/a"},
      {"ftp://10.0.0.7:21/x", "https://10.0.0.7:443/x"},
      // No host: nothing to connect to.
      {"", ""},
      {"   ", ""},
      {"http://", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools::getGatewayAdress(QString::fromUtf8(c.server)), c.gateway) << "'" << c.server << "'";
    EXPECT_EQ(tools::getGatewayAdress(std::string(c.server)), c.gateway) << "'" << c.server << "'";
  }
}

TEST(WebAddresses, PictureAddressesOnThePublicWebServer)
{
  tools::setPublicWebHost(QStringLiteral("pictures.example.org"));
  EXPECT_EQ(tools::createLinkForDefaultSupporterImage(QStringLiteral("70")).toString(),
            QStringLiteral("http://pictures.example.org/function-url/product/resources/supporter_logo_70x70.png"));
  EXPECT_EQ(tools::createLinkForDefaultSupporterImage(QString()).toString(),
            QStringLiteral("http://pictures.example.org/function-url/product/resources/supporter_logo.png"));
  EXPECT_EQ(tools::createLinkForDefaultFixedSupporterImage().toString(),
            QStringLiteral("http://pictures.example.org/function-url/product/resources/fixed_supporter.png"));
  EXPECT_EQ(tools::createLinkForDefaultCompanyImage().toString(),
            QStringLiteral("http://pictures.example.org/function-url/product/resources/firmen_logo.png"));

  // An empty host returns to the build's default.
  tools::setPublicWebHost(QString());
  const QUrl url = tools::createLinkForDefaultSupporterImage(QStringLiteral("92"));
  EXPECT_EQ(url.host(), tools::publicWebHost());
  EXPECT_FALSE(url.host().isEmpty());
  EXPECT_NE(url.host(), QStringLiteral("pictures.example.org"));
  EXPECT_EQ(url.path(), QStringLiteral("/function-url/product/resources/supporter_logo_92x92.png"));
}

}  // namespace
