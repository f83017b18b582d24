// The web access service against the local service's web documents behind
// its SOCKS5 front: the bytes handed over, the errors, redirects, what the
// cache is given and answers, aborts and empty callbacks.
#include "support/WebAccessFixture.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "QtNetworkErrorMap.h"
#include "network/NetworkMemoryCache.h"
#include "support/ClockSteps.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <chrono>

namespace {

using service::WebAccessService;
using service::testing::DownloadResult;
using service::testing::WebAccessFixture;

class WebAccessServiceTest : public WebAccessFixture {};

std::string errorOf(const DownloadResult& result)
{
  return result.error ? std::to_string(*result.error) : std::string("none");
}

TEST(WebAccessByteArrayTest, TextKeepsEveryByte)
{
  const std::string bytes("a\0b\xff\x80z", 6);
  const WebAccessService::ByteArrayPtr array = WebAccessService::ByteArrayPtr::createFromStdString(bytes);
  ASSERT_EQ(array->size(), 6u);
  EXPECT_EQ(array->data()[3], '\xff');
  EXPECT_EQ(array->toStdString(), bytes);
  EXPECT_TRUE(WebAccessService::ByteArrayPtr::createFromStdString("")->empty());
}

TEST_F(WebAccessServiceTest, TheBodyArrivesWithNulAndHighBytesIntact)
{
  // The JSON escapes become a NUL byte and the two UTF-8 bytes of U+00FF.
  ASSERT_TRUE(script(R"("path":"/bytes","body":"a\u0000b\u00ffc")"));
  const DownloadResult result = download(tunnelUrl("/bytes"));
  ASSERT_TRUE(result.bytes) << errorOf(result);
  EXPECT_EQ(*result.bytes, std::string("a\0b\xc3\xbf" "c", 6));
  EXPECT_EQ(result.dataCalls, 1);
  EXPECT_EQ(result.errorCalls, 0);

  ASSERT_TRUE(script(R"("path":"/empty","body":"")"));
  const DownloadResult empty = download(tunnelUrl("/empty"));
  ASSERT_TRUE(empty.bytes) << errorOf(empty);
  EXPECT_EQ(*empty.bytes, "");
}

TEST_F(WebAccessServiceTest, AnInvalidUrlIsReportedBeforeDownloadReturns)
{
  const QUrl bad("http://exa mple.com/");
  ASSERT_FALSE(bad.isValid());
  DownloadResult result;
  start(bad, 0, result);
  EXPECT_EQ(result.errorCalls, 1);
  EXPECT_EQ(result.error, hx::hx_WrongFormat);
  spinFor(100);
  EXPECT_EQ(result.dataCalls, 0);
  EXPECT_EQ(result.errorCalls, 1);
}

TEST_F(WebAccessServiceTest, Age60PreparesTheCacheBeforeTheRequestAndAge0DoesNot)
{
  ASSERT_TRUE(script(R"("path":"/slow","body":"late","delayMs":500)"));
  DownloadResult zero;
  start(tunnelUrl("/slow"), 0, zero);
  EXPECT_EQ(web->cache()->cacheSize(), 0);
  ASSERT_TRUE(spinUntil([&] { return zero.done(); }));

  // The answer above may have been stored by the manager; the next
  // prepare adds exactly one entry.
  const qint64 before = web->cache()->cacheSize();
  const QUrl url = tunnelUrl("/slow?sixty");
  DownloadResult sixty;
  start(url, 60, sixty);
  EXPECT_EQ(web->cache()->cacheSize(), before + 16);
  const QNetworkCacheMetaData meta = web->cache()->metaData(url);
  EXPECT_EQ(meta.url(), url);
  const QList<QNetworkCacheMetaData::RawHeader> expected{{"Age", "60000000"}};
  EXPECT_EQ(meta.rawHeaders(), expected);
  ASSERT_TRUE(spinUntil([&] { return sixty.done(); }));
  EXPECT_EQ(sixty.bytes, "late") << errorOf(sixty);
}

TEST_F(WebAccessServiceTest, RedirectsAreFollowedWithTheSameCallbacks)
{
  ASSERT_TRUE(script(R"("path":"/final","body":"the end")"));
  ASSERT_TRUE(script(R"("path":"/dir/final","body":"the relative end")"));
  ASSERT_TRUE(script(R"("path":"/absolute","status":302,"headers":[["Location","http://127.0.0.1:8080/final"]],"body":"dropped")"));
  ASSERT_TRUE(script(R"("path":"/dir/relative","status":301,"headers":[["Location","final"]],"body":"dropped")"));
  ASSERT_TRUE(script(R"("path":"/twice","status":307,"headers":[["Location","/dir/relative"]])"));

  struct Hop {
    const char* from;
    const char* body;
  };
  for (const Hop& hop : {Hop{"/absolute", "the end"}, Hop{"/dir/relative", "the relative end"},
                         Hop{"/twice", "the relative end"}}) {
    SCOPED_TRACE(hop.from);
    const DownloadResult result = download(tunnelUrl(hop.from));
    EXPECT_EQ(result.bytes, hop.body) << errorOf(result);
    spinFor(50);
    EXPECT_EQ(result.dataCalls, 1);
    EXPECT_EQ(result.errorCalls, 0);
  }
  EXPECT_EQ(fetches("/final"), 1u);
  EXPECT_EQ(fetches("/dir/final"), 2u);
}

TEST_F(WebAccessServiceTest, RedirectsEndAfterTenHops)
{
  // /hop1 leads to /hop2 ..., /hop10 to /end: ten redirects are followed.
  for (int i = 1; i <= 10; ++i) {
    const std::string next = i == 10 ? "/end" : "/hop" + std::to_string(i + 1);
    ASSERT_TRUE(script(R"("path":"/hop)" + std::to_string(i) + R"(","status":302,"headers":[["Location",")" +
                       next + R"("]])"));
  }
  ASSERT_TRUE(script(R"("path":"/end","body":"reached")"));
  EXPECT_EQ(download(tunnelUrl("/hop1")).bytes, "reached");

  ASSERT_TRUE(script(R"("path":"/loop","status":302,"headers":[["Location","/loop"]])"));
  const DownloadResult loop = download(tunnelUrl("/loop"));
  EXPECT_EQ(loop.error, hx::sl_UnsupportedProtocol);
  EXPECT_FALSE(loop.bytes);
  EXPECT_EQ(fetches("/loop"), 11u) << "the first request and ten redirects";
}

TEST_F(WebAccessServiceTest, HttpAndNetworkErrorsFollowTheErrorTable)
{
  ASSERT_TRUE(script(R"("path":"/broken","status":500,"body":"oops")"));
  ASSERT_TRUE(service->command(R"({"cmd":"socks.refuse","destination":"127.0.0.1:9","code":4})") == R"({"ok":true})");
  ASSERT_TRUE(service->command(R"({"cmd":"socks.refuse","destination":"127.0.0.1:10","code":5})") == R"({"ok":true})");
  struct Row {
    const char* url;
    QNetworkReply::NetworkError qtError;
    hx::ErrorID expected;
  };
  const Row rows[] = {
      {"http://127.0.0.1:8080/missing", QNetworkReply::ContentNotFoundError, hx::sl_ServerNotFound},
      {"http://127.0.0.1:8080/broken", QNetworkReply::InternalServerError, hx::hx_UnknownOsError},
      {"http://127.0.0.1:9/", QNetworkReply::HostNotFoundError, hx::sl_InvalidServerAddress},
      {"http://127.0.0.1:10/", QNetworkReply::ConnectionRefusedError, hx::sl_ConnectionRefused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    ASSERT_EQ(service::getTiremErrorId(row.qtError), row.expected);
    const DownloadResult result = download(QUrl(row.url));
    EXPECT_EQ(result.error, row.expected);
    EXPECT_FALSE(result.bytes);
    EXPECT_EQ(result.errorCalls, 1);
  }
}

// A SOCKS5 port as ssh's dynamic forwarding is for a destination the server
// cannot reach: it takes the greeting, and closes the connection on the
// connect request without an answer.
class ClosingSocks5Port {
public:
  ClosingSocks5Port()
  {
    mServer.listen(QHostAddress::LocalHost);
    QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = mServer.nextPendingConnection()) {
        ++mConnections;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, greeted = false]() mutable {
          socket->readAll();
          if (!greeted) {
            greeted = true;
            socket->write(QByteArray("\x05\x00", 2));
          } else {
            socket->close();
            socket->deleteLater();
          }
        });
      }
    });
  }
  quint16 port() const { return mServer.serverPort(); }
  int connections() const { return mConnections; }

private:
  QTcpServer mServer;
  int mConnections = 0;
};

TEST_F(WebAccessServiceTest, ADownloadThatBringsNothingEndsWithATimeOutAndAQuickOneDoesNot)
{
  web->setDownloadStallTimeout(std::chrono::milliseconds(300));
  ASSERT_TRUE(script(R"("path":"/silent","body":"late","delayMs":3000)"));
  const DownloadResult silent = download(tunnelUrl("/silent"));
  EXPECT_EQ(errorOf(silent), std::to_string(hx::sl_TimeOut));
  EXPECT_EQ(silent.errorCalls, 1);
  EXPECT_FALSE(silent.bytes);
  EXPECT_EQ(download(tunnelUrl("/alive/check.json")).error, std::nullopt) << "an answer in time is not cut";

  ClosingSocks5Port closing;
  ASSERT_NE(closing.port(), 0);
  network->setSocks5(sl::Url("127.0.0.1", closing.port()));
  const DownloadResult unreachable = download(QUrl(QStringLiteral("http://store.unreachable.test/picture")));
  EXPECT_EQ(errorOf(unreachable), std::to_string(hx::sl_TimeOut));
  EXPECT_EQ(unreachable.errorCalls, 1);
  EXPECT_GE(closing.connections(), 1);
}

TEST_F(WebAccessServiceTest, AbortReplyCancelsAndDropsTheCacheEntry)
{
  ASSERT_TRUE(script(R"("path":"/slow","body":"late","delayMs":5000)"));
  QNetworkRequest request(tunnelUrl("/slow"));
  std::unique_ptr<QNetworkReply> reply(web->get(request, 60'000'000UL));
  EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), QNetworkRequest::PreferCache);
  EXPECT_TRUE(request.attribute(QNetworkRequest::CacheSaveControlAttribute).toBool());
  ASSERT_TRUE(web->cache()->metaData(request.url()).isValid());
  ASSERT_TRUE(spinUntil([&] { return fetches("/slow") == 1; }));

  web->abortReply(reply.get());
  EXPECT_TRUE(reply->isFinished());
  EXPECT_EQ(service::getTiremErrorId(reply->error()), hx::sl_ApplicationCancelsPackage);
  EXPECT_FALSE(web->cache()->remove(request.url())) << "the entry is gone";
  EXPECT_EQ(web->cache()->cacheSize(), 0);
}

TEST_F(WebAccessServiceTest, EmptyCallbacksAreSkipped)
{
  ASSERT_TRUE(script(R"("path":"/quiet","body":"nobody listens")"));
  web->download(tunnelUrl("/quiet"), 0, {}, {});
  web->download(tunnelUrl("/not-there"), 0, {}, {});
  web->download(QUrl("http://exa mple.com/"), 0, {}, {});
  ASSERT_TRUE(spinUntil([&] { return fetches("/quiet") == 1 && fetches("/not-there") == 1; }));
  spinFor(200);
  // The service still serves after the dropped results.
  EXPECT_EQ(download(tunnelUrl("/quiet")).bytes, "nobody listens");
}

TEST_F(WebAccessServiceTest, AnAnswerIsReusedOnlyWhenTheServerAllowsIt)
{
  ASSERT_TRUE(script(R"("path":"/fresh","body":"kept","headers":[["Cache-Control","max-age=3600"]])"));
  ASSERT_TRUE(script(R"("path":"/plain","body":"not kept")"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(download(tunnelUrl("/fresh")).bytes, "kept");
    EXPECT_EQ(download(tunnelUrl("/plain")).bytes, "not kept");
  }
  EXPECT_EQ(fetches("/fresh"), 1u) << "the second came from the cache";
  EXPECT_EQ(fetches("/plain"), 2u);
}

TEST_F(WebAccessServiceTest, AStreamedGetTakesACachedAnswerButNeverStoresOne)
{
  ASSERT_TRUE(script(R"("path":"/archive","body":"streamed","headers":[["Cache-Control","max-age=3600"]])"));
  ASSERT_TRUE(script(R"("path":"/known","body":"cached","headers":[["Cache-Control","max-age=3600"]])"));
  const auto streamed = [this](const std::string& path) {
    QNetworkRequest request(tunnelUrl(path));
    std::unique_ptr<QNetworkReply> reply(web->getStreamed(request));
    EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); })) << path;
    return reply->readAll().toStdString();
  };
  for (int i = 0; i < 2; ++i) EXPECT_EQ(streamed("/archive"), "streamed");
  EXPECT_EQ(fetches("/archive"), 2u) << "the first answer was stored";
  EXPECT_FALSE(web->cache()->metaData(tunnelUrl("/archive")).isValid());

  EXPECT_EQ(download(tunnelUrl("/known")).bytes, "cached");
  EXPECT_EQ(streamed("/known"), "cached");
  EXPECT_EQ(fetches("/known"), 1u) << "the stored answer was passed over";
}

TEST_F(WebAccessServiceTest, Age60LimitsTheCachedAnswerTo60SecondsOfTheClock)
{
  hx::time::testing::FakeWallClock clock;
  const auto passSeconds = [&clock](int seconds) { service::testing::passSeconds(clock, seconds); };
  ASSERT_TRUE(script(R"("path":"/services.json","body":"[]","headers":[["Cache-Control","max-age=3600"]])"));
  EXPECT_EQ(download(tunnelUrl("/services.json"), 60).bytes, "[]");
  passSeconds(59);
  EXPECT_EQ(download(tunnelUrl("/services.json")).bytes, "[]");
  EXPECT_EQ(fetches("/services.json"), 1u) << "answered from the cache within the 60 s";
  passSeconds(1);
  EXPECT_EQ(download(tunnelUrl("/services.json")).bytes, "[]");
  EXPECT_EQ(fetches("/services.json"), 2u) << "the entry is no longer usable";
}

TEST_F(WebAccessServiceTest, AuthenticationRequestsReachTheCallbackWhenOneIsSet)
{
  ASSERT_TRUE(script(R"("path":"/guarded","status":401,"headers":[["WWW-Authenticate","Basic realm=\"x\""]])"));
  EXPECT_EQ(download(tunnelUrl("/guarded")).error, hx::sl_UnknownNetworkProperties) << "no credentials without a callback";

  int asked = 0;
  web->set([&asked](QNetworkReply*, QAuthenticator*) { ++asked; });
  EXPECT_EQ(download(tunnelUrl("/guarded?again")).error, hx::sl_UnknownNetworkProperties);
  EXPECT_EQ(asked, 1);
}

}  // namespace
