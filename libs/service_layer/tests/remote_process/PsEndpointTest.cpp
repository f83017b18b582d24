// The client end of a remote process against the stand-in instance.
#include "remote_process/support/PsInstanceFixture.h"
#include "TextConversion.h"
#include "remote_process/PsClientService.h"
#include "remote_process/PsEndpoint.h"
#include "service/ServiceRepository.h"

#include <chrono>
#include <thread>

namespace {

using service::PsEndpoint;
using service::testing::PsInstanceFixture;

class PsEndpointTest : public PsInstanceFixture {
protected:
  void TearDown() override
  {
    onOwner([this] {
      client.reset();
      clients.reset();
    });
    PsInstanceFixture::TearDown();
  }
  // The instance's URL with its token as passphrase.
  static sl::Url withToken(const std::string& url, const std::string& token)
  {
    sl::Url full(url);
    full.setPassphrase(token);
    return full;
  }
  void makeClient(const std::string& uid, const sl::Url& url)
  {
    onOwner([&] { client = PsEndpoint::createAndConnect(nullptr, uid, url); });
  }
  std::string outputText() { return on([&] { return hx::toString(client->get(0, service::Output::cNoId)); }); }

  boost::shared_ptr<PsEndpoint> client;
  std::unique_ptr<service::PsClientService> clients;
};

TEST_F(PsEndpointTest, MirrorsOutputAndStateAndDrivesTheProcess)
{
  const std::string url = startInstance("end-1", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  const sl::Url same = withToken(url, service::PsAccessToken::read("end-1"));
  makeClient("end-1", same);
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return client->isConnected(); }); }));
  EXPECT_EQ(2, on([&] { return client->lastConnectionState(); }));
  EXPECT_EQ(QProcess::Running, on([&] { return client->state(); }));
  EXPECT_EQ(hx::hx_UnknownOsError, on([&] { return client->error(); }));

  onOwner([&] {
    client->writeChannel("one\n");
    client->writeChannel("two\n");
  });
  ASSERT_TRUE(sl::testing::waitFor([&] { return outputText() == "one\ntwo\n"; })) << outputText();
  EXPECT_EQ("end-1", on([&] { return client->psUid(); }));

  int answers = 0;
  hx::ErrorID failure = hx::NoError;
  onOwner([&] {
    client->setTextCodec("UTF-8", [&] { ++answers; }, [&](hx::ErrorID e) { failure = e; });
    client->setTextCodec("no-such-codec", [&] { ++answers; }, [&](hx::ErrorID e) { failure = e; });
  });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return answers == 1 && failure != hx::NoError; }); }));
  EXPECT_EQ(hx::hx_NotSupportedFormat, on([&] { return failure; }));

  onOwner([&] { client->kill(); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return client->exitStatus() == QProcess::CrashExit; }); }));
  EXPECT_EQ(QProcess::NotRunning, on([&] { return client->state(); }));
  EXPECT_EQ("finished", waitFor(*instance, "^(finished)$"));
  // The held output stays after the instance has gone.
  EXPECT_EQ("one\ntwo\n", outputText());

  // The same URL again changes nothing, even while the connection is down.
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return client->lastConnectionState() != 2; }); }));
  // A new URL starts again from state 0 at once; the same one keeps it.
  EXPECT_NE(0, on([&] {
    client->tryReconnect(same);
    return client->lastConnectionState();
  }));
  EXPECT_EQ(0, on([&] {
    client->tryReconnect(sl::Url("http://127.0.0.1:1"));
    return client->lastConnectionState();
  }));
  EXPECT_EQ("one\ntwo\n", outputText());
}

TEST_F(PsEndpointTest, AUrlWithoutServerOrPortGivesNoEndpointAndACodecRequestStillAnswers)
{
  for (const sl::Url& url : {sl::Url(), sl::Url("http://127.0.0.1:0"), sl::Url("http://:18701")}) {
    makeClient("none", url);
    hx::ErrorID failure = hx::NoError;
    onOwner([&] {
      client->writeChannel("dropped");
      client->setTextCodec("UTF-8", [] {}, [&](hx::ErrorID e) { failure = e; });
    });
    ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return failure != hx::NoError; }); })) << url.toString();
    EXPECT_EQ(hx::sl_NotConnectedToServer, on([&] { return failure; }));
    EXPECT_FALSE(on([&] { return client->isConnected(); }));
    EXPECT_EQ(0, on([&] { return client->lastConnectionState(); }));
  }
}

TEST_F(PsEndpointTest, AWrongOrMissingTokenIsRefused)
{
  const std::string url = startInstance("end-2", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  for (const std::string& token : {std::string("wrong"), std::string()}) {
    makeClient("end-2", withToken(url, token));
    onOwner([&] { client->writeChannel("stranger\n"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(on([&] { return client->isConnected(); })) << token;
    EXPECT_FALSE(on([&] { return client->remoteStateIsInitialized(); })) << token;
  }
  makeClient("end-2", withToken(url, service::PsAccessToken::read("end-2")));
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return client->isConnected(); }); }));
  onOwner([&] { client->writeChannel("friend\n"); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return outputText() == "friend\n"; })) << outputText();
}

TEST_F(PsEndpointTest, TheServiceHandsOutTheLivingClientEndOfAUid)
{
  boost::shared_ptr<PsEndpoint> first;
  onOwner([&] {
    clients = std::make_unique<service::PsClientService>();
    first = clients->get("u");
    EXPECT_EQ(first, clients->get("u"));
    EXPECT_NE(first, clients->get("v"));
  });
  onOwner([&] {
    const boost::weak_ptr<PsEndpoint> gone = first;
    first.reset();
    ASSERT_TRUE(gone.expired());
    const boost::shared_ptr<PsEndpoint> again = clients->get("u");
    EXPECT_EQ(service::Output::cNoId, again->last());
    EXPECT_FALSE(again->remoteStateIsInitialized());
    EXPECT_EQ(again, clients->get("u"));
  });
}

}  // namespace
