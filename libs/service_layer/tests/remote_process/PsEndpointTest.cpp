// The client end of a remote process against the stand-in instance.
#include "remote_process/support/PsInstanceFixture.h"
#include "LogCapture.h"
#include "SshdFixture.h"
#include "support/FakeNetwork.h"
#include "TextConversion.h"
#include "middleware/common/RpcReceiver.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "remoteAccess/support/LoopbackForwarder.h"
#include "remote_process/PsClientService.h"
#include "remote_process/PsEndpoint.h"
#include "service/ServiceRepository.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <regex>
#include <set>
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
  bool waitState(int wanted)
  {
    return sl::testing::waitFor([&] { return on([&] { return client->lastConnectionState(); }) == wanted; });
  }
  // Writes `text` through the client end and waits until it came back.
  bool echo(const std::string& text, const std::string& all)
  {
    onOwner([&] { client->writeChannel(text); });
    return sl::testing::waitFor([&] { return outputText() == all; });
  }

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

// Every byte value, in a run long enough for many reads and entries, comes
// out of the client end as the instance's first codec (Latin-1) reads it:
// control bytes, quotes and backslashes travel as escapes, bytes from 0x80
// on as two UTF-8 bytes, and the long strings cross the framing's 16-byte
// steps and the socket's reads at every offset.
TEST_F(PsEndpointTest, TheMirroredOutputIsTheCommandsBytesReadAsLatin1)
{
  std::string bytes;
  for (int round = 0; round < 1500; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>((b * 7 + round) & 0xFF));
  const std::string file = norvale::testing::testFolder() + "/all-bytes";
  std::ofstream(file, std::ios::binary) << bytes;
  std::string expected;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      expected.push_back(c);
    } else {
      expected.push_back(static_cast<char>(0xC0 | b >> 6));
      expected.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  const std::string url =
      startInstance("end-bytes", {"--finish", "IfCmdFinishes"}, {"/bin/sh", "-c", "read go && cat '" + file + "'"});
  ASSERT_FALSE(url.empty());
  makeClient("end-bytes", withToken(url, service::PsAccessToken::read("end-bytes")));
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return client->isConnected(); }); }));
  onOwner([&] { client->writeChannel("go\n"); });
  EXPECT_EQ("finished", waitFor(*instance, "^(finished)$"));
  ASSERT_TRUE(sl::testing::waitFor([&] { return outputText().size() >= expected.size(); })) << outputText().size();
  const std::string got = outputText();
  // Compared as a whole, reported by the first difference: the texts are
  // too long to print.
  const auto diverges = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(diverges.first - got.begin(), static_cast<std::ptrdiff_t>(std::min(got.size(), expected.size())));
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

TEST_F(PsEndpointTest, AfterACutConnectionItSubscribesAgainFromTheIdAfterTheNewest)
{
  norvale::testing::LogCapture log;
  const std::string url = startInstance("cut-1", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  const std::string token = service::PsAccessToken::read("cut-1");
  const sl::Url direct(url);
  service::testing::LoopbackForwarder relay;
  const int port = relay.forward(direct.getServer(), direct.getPortAsInt());
  ASSERT_GT(port, 0);
  makeClient("cut-1", withToken("http://127.0.0.1:" + std::to_string(port), token));
  ASSERT_TRUE(waitState(2));
  ASSERT_TRUE(echo("a\n", "a\n"));
  ASSERT_TRUE(echo("b\n", "a\nb\n"));

  relay.cutConnections();
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return client->lastConnectionState(); }) != 2; }));
  // Output made while the client end is away, through a peer of its own.
  const SmartPtr<Endpoint> other = PsInstanceFixture::client(url, "cut-1");
  call(other, "QProcess::writeChannel", "[\"c\\n\"]", "write");
  ASSERT_TRUE(waitForEventsOf("write", 1));
  ASSERT_TRUE(waitState(2));
  ASSERT_TRUE(sl::testing::waitFor([&] { return outputText() == "a\nb\nc\n"; })) << outputText();
  ASSERT_TRUE(echo("d\n", "a\nb\nc\nd\n"));
  EXPECT_EQ(0u, on([&] { return client->first(); }));
  EXPECT_EQ(3u, on([&] { return client->last(); }));

  // What the client end asked for on each connection: everything, then
  // only what came after the two entries it held.
  const std::string sent = relay.clientBytes();
  const std::regex request("QProcess::subscribeOutputChannels\"\\s*,\\s*\"params\"\\s*:\\s*\\[\\s*(\\d+)");
  std::vector<std::string> firsts;
  for (auto it = std::sregex_iterator(sent.begin(), sent.end(), request); it != std::sregex_iterator(); ++it)
    firsts.push_back((*it)[1]);
  EXPECT_EQ(std::vector<std::string>({"0", "2"}), firsts) << sent;
  // The closed subscriptions are no problem worth a line.
  EXPECT_TRUE(log.linesWith("problem while").empty()) << log.linesWith("problem while")[0].text;
}

TEST_F(PsEndpointTest, FailedRequestsAreLoggedWithTheirLabel)
{
  norvale::testing::LogCapture log;
  // Nothing listens on port 1: the endpoint stands, its connection does not.
  makeClient("down", withToken("http://127.0.0.1:1", "t"));
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return client->lastConnectionState(); }) == 3; }));
  onOwner([&] {
    client->writeChannel("x");
    client->terminate();
    client->kill();
  });
  for (const char* label : {"QProcess::writeChannel", "QProcess::terminate", "QProcess::kill"}) {
    const std::string line = std::string("problem while ") + label + " due to: sl_NotConnectedToServer";
    ASSERT_TRUE(sl::testing::waitFor([&] { return log.linesWith(line).size() == 1; })) << line;
  }
  // Ending the client end fails its calls with sl_ObjectIsFinishing: not
  // logged.
  const std::string url = startInstance("end-3", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  makeClient("end-3", withToken(url, service::PsAccessToken::read("end-3")));
  ASSERT_TRUE(waitState(2));
  onOwner([&] { client.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(3u, log.linesWith("problem while").size());
}

TEST_F(PsEndpointTest, AnOutputThatCannotBeDecodedIsLoggedAndDropped)
{
  norvale::testing::LogCapture log;
  SmartPtr<service::IPC_ServerService> server;
  onOwner([&] {
    server = new service::IPC_ServerService;
    server->onCreationDone();
    server->listen([] { return std::string("garbage"); }, false);
    // Its remote process answers output that is none.
    server->rcv()->registerHandler("QProcess::subscribeOutputChannels",
                                   [](const std::string&, const std::string&, const sl::ResultCallback& onResult,
                                      const sl::ErrorCallback&) { onResult("[[\"1.0\",\"no entries\"]]"); });
  });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return server->isListening(); }); }));
  sl::Url url = on([&] { return server->listenAddr(); });
  url.setPassphrase(on([&] { return server->listenToken(); }));
  makeClient("garbage", url);
  ASSERT_TRUE(waitState(2));
  ASSERT_TRUE(sl::testing::waitFor([&] { return !log.linesWith("could not decode the ").empty(); }));
  EXPECT_NE(std::string::npos, log.linesWith("could not decode the ")[0].text.find("bytes of a result"));
  EXPECT_TRUE(log.linesWith("no entries").empty());
  EXPECT_EQ(service::Output::cNoId, on([&] { return client->last(); }));
  onOwner([&] {
    client.reset();
    server->onShutdownBegin();
    server.reset();
  });
}

// A port of 127.0.0.1 that nothing holds right now.
int freePort()
{
  const sl::testing::RawSocket socket = sl::testing::RawSocket::listenOn(0);
  return socket.valid() ? socket.port() : 0;
}

TEST_F(PsEndpointTest, AnotherLoopbackAddressIsReachedThroughTheSocks5Port)
{
  // A SOCKS5 server open to every local user is started only where nobody
  // else can reach it.
  if (!norvale::testing::inOwnNetworkNamespace()) GTEST_SKIP() << "runs in a network namespace of its own";
  const std::string url = startInstance("socks-1", {"--finish", "IfCmdFinishes"}, {"/bin/cat"});
  ASSERT_FALSE(url.empty());
  const sl::Url direct(url);
  service::testing::LoopbackForwarder forwarded("127.0.0.2");
  const int port = forwarded.forward(direct.getServer(), direct.getPortAsInt());
  ASSERT_GT(port, 0);
  const int socksPort = freePort();
  ASSERT_GT(socksPort, 0);
  Peer socks({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort)}, true);
  ASSERT_TRUE(sl::testing::waitFor([&] {
    return sl::testing::RawSocket::connectTo(static_cast<unsigned short>(socksPort)).valid();
  }));

  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::testing::FakeNetwork> network;
  onOwner([&] {
    registry = std::make_unique<service::ServiceRepository>();
    network = new service::testing::FakeNetwork;
    network->setSocks5(sl::Url("127.0.0.1", static_cast<unsigned>(socksPort)));
    network->setConnected(true);
    registry->registerType(service::NetworkConnectionService::cServiceName, SmartPtr<service::Service>(network.get()));
    client = PsEndpoint::createAndConnect(
        registry.get(), "socks-1",
        withToken("http://127.0.0.2:" + std::to_string(port), service::PsAccessToken::read("socks-1")));
  });
  ASSERT_TRUE(waitState(2));
  ASSERT_TRUE(echo("via socks\n", "via socks\n"));
  EXPECT_GT(network->socks5Queries(), 0);
  EXPECT_NE(std::string::npos, forwarded.clientBytes().find("QProcess::writeChannel"));
  onOwner([&] {
    client.reset();
    registry.reset();
    network.reset();
  });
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
