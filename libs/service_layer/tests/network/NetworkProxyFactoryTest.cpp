// The proxy factory: what it answers for any query, with the server
// connection's SOCKS5 address set, empty or carrying a login, and without a
// connection service; and that requests really go through the local
// service's SOCKS5 front.
#include "support/WebAccessFixture.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "network/NetworkProxyFactory.h"

#include <QtNetwork/QNetworkProxy>

namespace {

using service::NetworkProxyFactory;
using service::testing::DownloadResult;
using service::testing::FakeNetwork;
using service::testing::WebAccessFixture;

const QNetworkProxyQuery kQueries[] = {
    QNetworkProxyQuery(QUrl("http://127.0.0.1:8080/alive/check.json")),
    QNetworkProxyQuery(QUrl("https://bucket.example.com/object")),
    QNetworkProxyQuery(QUrl("ftp://files.example.com:2121/x")),
    QNetworkProxyQuery("localhost", 18700, "rpc", QNetworkProxyQuery::TcpSocket),
    QNetworkProxyQuery(8443, "server", QNetworkProxyQuery::TcpServer),
    QNetworkProxyQuery(),
};

class NetworkProxyFactoryTest : public ::testing::Test {
protected:
  NetworkProxyFactoryTest()
  {
    network = new FakeNetwork;
    registry.registerType(FakeNetwork::cServiceName, SmartPtr<service::Service>(network.get()));
  }

  // The factory's answer to every query of the table; they must agree.
  QNetworkProxy answerToAll(NetworkProxyFactory& factory)
  {
    std::optional<QNetworkProxy> first;
    for (const QNetworkProxyQuery& query : kQueries) {
      const QList<QNetworkProxy> proxies = factory.queryProxy(query);
      EXPECT_EQ(proxies.size(), 1) << query.url().toString().toStdString();
      if (proxies.isEmpty()) continue;
      if (!first)
        first = proxies.front();
      else
        EXPECT_EQ(proxies.front(), *first) << query.url().toString().toStdString();
    }
    return first.value_or(QNetworkProxy());
  }

  service::ServiceRepository registry;
  SmartPtr<FakeNetwork> network;
};

TEST_F(NetworkProxyFactoryTest, EveryQueryGetsTheConnectionsSocks5Port)
{
  network->setSocks5(sl::Url("127.0.0.1", 40123));
  NetworkProxyFactory factory(&registry);
  const QNetworkProxy proxy = answerToAll(factory);
  EXPECT_EQ(proxy.type(), QNetworkProxy::Socks5Proxy);
  EXPECT_EQ(proxy.hostName(), "127.0.0.1");
  EXPECT_EQ(proxy.port(), 40123);
  EXPECT_EQ(proxy.user(), "");
  EXPECT_EQ(proxy.password(), "");

  network->setSocks5(sl::Url("127.0.0.2", 40124));
  EXPECT_EQ(answerToAll(factory).port(), 40124) << "the address is read on every query";
  EXPECT_EQ(factory.queryProxy().front().hostName(), "127.0.0.2");
}

TEST_F(NetworkProxyFactoryTest, TheSocks5LoginTravelsWithTheProxy)
{
  sl::Url socks5("127.0.0.1", 40123);
  socks5.setLogin("joe");
  socks5.setPassphrase("s3cret");
  network->setSocks5(socks5);
  NetworkProxyFactory factory(&registry);
  const QNetworkProxy proxy = answerToAll(factory);
  EXPECT_EQ(proxy.user(), "joe");
  EXPECT_EQ(proxy.password(), "s3cret");
}

TEST_F(NetworkProxyFactoryTest, AnEmptySocks5UrlGivesAnEmptyHostAndPort0)
{
  NetworkProxyFactory factory(&registry);
  const QNetworkProxy proxy = answerToAll(factory);
  EXPECT_EQ(proxy.type(), QNetworkProxy::Socks5Proxy);
  EXPECT_EQ(proxy.hostName(), "");
  EXPECT_EQ(proxy.port(), 0);

  sl::Url outOfRange("127.0.0.1", 40123);
  outOfRange.setPortText("70000");
  network->setSocks5(outOfRange);
  EXPECT_EQ(answerToAll(factory).port(), 0) << "no port that wraps to another";
}

TEST_F(NetworkProxyFactoryTest, WithoutAConnectionServiceThereIsNoProxy)
{
  service::ServiceRepository empty;
  for (service::ServiceRepository* registryOf : {&empty, static_cast<service::ServiceRepository*>(nullptr)}) {
    NetworkProxyFactory factory(registryOf);
    const QNetworkProxy proxy = answerToAll(factory);
    EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(proxy.hostName(), "");
    EXPECT_EQ(proxy.port(), 0);
    EXPECT_EQ(proxy.user(), "");
  }
}

class NetworkProxyFactoryFrontTest : public WebAccessFixture {};

TEST_F(NetworkProxyFactoryFrontTest, RequestsTo127001Port8080GoThroughTheFront)
{
  const DownloadResult alive = download(tunnelUrl("/alive/check.json"));
  ASSERT_TRUE(alive.bytes) << (alive.error ? *alive.error : 0);
  EXPECT_EQ(*alive.bytes, R"(["ok",[]])");
  const std::string sessions = socksSessions();
  EXPECT_NE(sessions.find(R"("destinationAsked":"127.0.0.1:8080")"), std::string::npos) << sessions;
  EXPECT_NE(sessions.find(R"("destinationUsed":"127.0.0.1:)" + std::to_string(service->port("web"))),
            std::string::npos)
      << sessions;
  EXPECT_GT(network->socks5Queries(), 0);
}

TEST_F(NetworkProxyFactoryFrontTest, TheLoginIsOfferedToTheFront)
{
  ASSERT_EQ(service->command(R"({"cmd":"socks.login","user":"joe","password":"s3cret"})"), R"({"ok":true})");
  EXPECT_TRUE(download(tunnelUrl("/alive/check.json")).error) << "the front refuses a request without the login";

  sl::Url socks5("127.0.0.1", service->port("socks5"));
  socks5.setLogin("joe");
  socks5.setPassphrase("s3cret");
  network->setSocks5(socks5);
  const DownloadResult alive = download(tunnelUrl("/alive/check.json?login"));
  EXPECT_TRUE(alive.bytes) << (alive.error ? *alive.error : 0);
  const std::string sessions = socksSessions();
  EXPECT_NE(sessions.find(R"("user":"joe","passwordGiven":true,"destinationAsked":"127.0.0.1:8080")"),
            std::string::npos)
      << sessions;
}

TEST_F(NetworkProxyFactoryFrontTest, AnEmptySocks5UrlFailsTheRequest)
{
  network->setSocks5(sl::Url());
  const DownloadResult result = download(tunnelUrl("/alive/check.json"));
  EXPECT_FALSE(result.bytes);
  ASSERT_TRUE(result.error);
  EXPECT_NE(*result.error, hx::NoError);
  EXPECT_EQ(fetches("/alive/check.json"), 0u);
}

}  // namespace
