#include "LogCapture.h"
#include "support/FakeLowerLayer.h"
#include "support/FactoryPairFixture.h"
#include "support/TransportTesting.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/TcpIpLayer.h"
#include "transport/JSON_EndpointFactory.h"
#include "transport/Url.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using sl::testing::FakeLowerLayer;
using sl::testing::QueueThread;
using sl::testing::RecordingTop;
using Layer = sl::SessionTokenCheckLayer;

// top (recording) -> token layer -> fake connection, on one worker.
class SessionTokenCheckLayerTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    ASSERT_TRUE(worker.run([this] { top.reset(); }));
  }

  void build(bool accepting, const std::string& token = "abc")
  {
    successes = 0;
    errors.clear();
    onWorker([&] {
      top = new RecordingTop;
      layer = Layer::create(token);
      fake = new FakeLowerLayer;
      top->append(SmartPtr<sl::TransportLayer>(layer));
      top->append(SmartPtr<sl::TransportLayer>(fake));
    });
    onWorker([this, accepting] {
      const sl::TransportLayer::SuccessCallback success = [this] { ++successes; };
      const sl::TransportLayer::ErrorCallback error = [this](hx::ErrorID e) { errors.push_back(e); };
      if (accepting)
        layer->accept(success, error);
      else
        layer->connect(success, error);
    });
  }

  void onWorker(const std::function<void()>& fn)
  {
    ASSERT_TRUE(worker.run(fn));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.run([] {}));
  }
  void peerSends(const std::string& bytes)
  {
    onWorker([&] { fake->deliver(bytes); });
  }

  QueueThread worker;
  SmartPtr<RecordingTop> top;
  Layer* layer = nullptr;
  FakeLowerLayer* fake = nullptr;
  int successes = 0;
  std::vector<hx::ErrorID> errors;
};

TEST_F(SessionTokenCheckLayerTest, TheConnectingSideSendsItsLineInOneWriteAndNothingElse)
{
  build(false);
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{"STOKEN abc\n"}));
  peerSends("CHECK ");
  EXPECT_EQ(successes, 0);
  peerSends("OK\n");
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(fake->writes().size(), 1u);
  EXPECT_EQ(layer->state(), sl::CONNECTED);

  build(true);
  EXPECT_TRUE(fake->writes().empty());
}

TEST_F(SessionTokenCheckLayerTest, EachReceivedLineGetsItsAnswerAndCode)
{
  struct Case {
    bool accepting;
    std::string line;
    std::string answer;
    hx::ErrorID code;
  };
  const Case cases[] = {
      {true, "STOKEN abc\n", "CHECK OK\n", hx::NoError},
      {true, "STOKEN abd\n", "CHECK INVALID\n", hx::sl_ConnectionRefused},
      {true, "STOKEN abcd\n", "CHECK INVALID\n", hx::sl_ConnectionRefused},
      {true, "STOKEN ab\n", "CHECK INVALID\n", hx::sl_ConnectionRefused},
      {true, "STOKEN abc\r\n", "CHECK INVALID\n", hx::sl_ConnectionRefused},
      {true, "STOKEN  abc\n", "", hx::sl_UnsupportedProtocol},
      {true, std::string("STOKEN a\0c\n", 11), "", hx::sl_UnsupportedProtocol},
      {true, "STOKENabc\n", "", hx::sl_UnsupportedProtocol},
      {true, "stoken abc\n", "", hx::sl_UnsupportedProtocol},
      {true, "CHECK abc\n", "", hx::sl_UnsupportedProtocol},
      {false, "CHECK OK\n", "", hx::NoError},
      {false, "CHECK INVALID\n", "", hx::sl_ConnectionRefused},
      {false, "CHECK OK more\n", "", hx::sl_UnsupportedProtocol},
      {false, "CHECK OK\r\n", "", hx::sl_UnsupportedProtocol},
      {false, "CHECK ok\n", "", hx::sl_UnsupportedProtocol},
      {false, "STOKEN OK\n", "", hx::sl_UnsupportedProtocol},
      {false, "CHECKOK\n", "", hx::sl_UnsupportedProtocol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.accepting ? "accepting: " : "connecting: ") + c.line);
    TearDown();
    build(c.accepting);
    const std::size_t before = fake->writes().size();
    peerSends(c.line);
    // A further line before the close comes back draws no second answer.
    peerSends("STOKEN abc\nCHECK OK\n");
    const std::vector<std::string> sent(fake->writes().begin() + static_cast<long>(before), fake->writes().end());
    EXPECT_EQ(sent, c.answer.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.answer});
    if (c.code == hx::NoError) {
      EXPECT_EQ(successes, 1);
      EXPECT_TRUE(errors.empty());
      EXPECT_TRUE(fake->closeRequests().empty());
    } else {
      EXPECT_EQ(successes, 0);
      EXPECT_EQ(errors, (std::vector<hx::ErrorID>{c.code}));
      EXPECT_TRUE(top->closes().empty());
    }
  }
}

TEST_F(SessionTokenCheckLayerTest, AnEmptyTokenIsAcceptedByAnEmptyToken)
{
  build(false, "");
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{"STOKEN \n"}));
  build(true, "");
  peerSends("STOKEN \n");
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{"CHECK OK\n"}));
  EXPECT_EQ(successes, 1);
}

TEST_F(SessionTokenCheckLayerTest, ALineInPiecesIsDecidedAtItsLineFeedAndThePayloadBehindItPasses)
{
  build(true);
  peerSends("STO");
  peerSends("KEN ab");
  EXPECT_TRUE(fake->writes().empty());
  peerSends("c");
  EXPECT_TRUE(fake->writes().empty());
  EXPECT_EQ(successes, 0);
  peerSends("\n[\"payload\"]");
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{"CHECK OK\n"}));
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(top->received(), "[\"payload\"]");
}

TEST_F(SessionTokenCheckLayerTest, ALineWithoutLineFeedClosesAtTheCapWithoutAnAnswer)
{
  build(true);
  peerSends("STOKEN " + std::string(Layer::cMaxLineLength - 7, 'x'));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(fake->closeRequests().empty());
  peerSends("x");
  EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::sl_UnsupportedProtocol}));
  EXPECT_TRUE(fake->writes().empty());
  // The byte past the cap was not stored, nor anything behind it.
  EXPECT_EQ(fake->buffered(), 0u);

  // A line of exactly the cap is still read to its end.
  build(true);
  peerSends("STOKEN " + std::string(Layer::cMaxLineLength - 7, 'x') + "\n");
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{"CHECK INVALID\n"}));
}

TEST(SessionTokenCheckLayer, IsInitializedWantsAToken)
{
  QueueThread worker;
  ASSERT_TRUE(worker.run([] {
    EXPECT_TRUE(SmartPtr<Layer>(Layer::create("t"))->isInitialized());
    EXPECT_FALSE(SmartPtr<Layer>(Layer::create(""))->isInitialized());
  }));
}

// ---- both sides over loopback, under JSON channels

using Channel = SmartPtr<sl::JSON2TransportLayerAdapter>;

void tokenStack(const std::string& token, Channel* adapter, sl::TcpSocket* socket)
{
  *adapter = sl::JSON2TransportLayerAdapter::create();
  (*adapter)->append(SmartPtr<sl::TransportLayer>(Layer::create(token)));
  (*adapter)->append(SmartPtr<sl::TransportLayer>(new sl::TcpIpLayer(socket)));
}

struct Side {
  std::mutex lock;
  std::vector<Channel> channels;
  std::vector<std::string> texts;
  std::vector<hx::ErrorID> errors;
  int port = 0;

  template <class F>
  auto with(F f)
  {
    std::lock_guard<std::mutex> hold(lock);
    return f();
  }
  sl::JSON_EndpointFactory::EstablishedCallback established()
  {
    return [this](const Channel& channel) {
      channel->registerReceiver([this](hx::ErrorID, sl::JSON2TransportLayerAdapter::Text text) {
        if (text) with([&] { texts.push_back(*text); return 0; });
      });
      with([&] { channels.push_back(channel); return 0; });
    };
  }
};

class SessionTokenOverLoopbackTest : public sl::testing::FactoryPairFixture<Side> {
protected:
  void listenAndConnect(const std::string& serverToken, const std::string& clientToken)
  {
    ASSERT_TRUE(owner.run([&] {
      server->listen(
          sl::Url(std::string("127.0.0.1"), 0u),
          [serverToken](Channel* adapter, sl::TcpSocket* socket) { tokenStack(serverToken, adapter, socket); },
          serverSide.established(),
          [this](const sl::Url& bound) { serverSide.with([&] { serverSide.port = bound.getPortAsInt(); return 0; }); },
          [](hx::ErrorID) {});
    }));
    ASSERT_TRUE(sl::testing::waitFor([this] { return serverSide.with([this] { return serverSide.port; }) != 0; }));
    client->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned int>(serverSide.port)),
        [clientToken](Channel* adapter, sl::TcpSocket* socket) { tokenStack(clientToken, adapter, socket); },
        clientSide.established(),
        [this](hx::ErrorID e) { clientSide.with([&] { clientSide.errors.push_back(e); return 0; }); });
  }

};

TEST_F(SessionTokenOverLoopbackTest, TheOwnTokenOpensBothSidesAndTextsPassWithoutTheTokenInTheLog)
{
  const std::string token = "Zq7-session-token-Xy";
  norvale::testing::LogCapture log;
  listenAndConnect(token, token);
  ASSERT_TRUE(sl::testing::waitFor([this] { return clientSide.with([this] { return clientSide.channels.size(); }) == 1; }));
  ASSERT_TRUE(sl::testing::waitFor([this] { return serverSide.with([this] { return serverSide.channels.size(); }) == 1; }));
  clientSide.with([this] { return clientSide.channels[0]; })->writeJson(boost::make_shared<std::string>("[\"up\"]"));
  serverSide.with([this] { return serverSide.channels[0]; })->writeJson(boost::make_shared<std::string>("[\"down\"]"));
  ASSERT_TRUE(sl::testing::waitFor([this] { return serverSide.with([this] { return serverSide.texts.size(); }) == 1; }));
  ASSERT_TRUE(sl::testing::waitFor([this] { return clientSide.with([this] { return clientSide.texts.size(); }) == 1; }));
  EXPECT_EQ(serverSide.texts[0], "[\"up\"]");
  EXPECT_EQ(clientSide.texts[0], "[\"down\"]");
  EXPECT_TRUE(clientSide.errors.empty());
  EXPECT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.linesWith(token).empty());
}

TEST_F(SessionTokenOverLoopbackTest, AWrongTokenIsRefusedAndTheAcceptedSideIsDropped)
{
  const std::string token = "Zq7-session-token-Xy";
  norvale::testing::LogCapture log;
  listenAndConnect(token, "Zq7-session-token-Xz");
  ASSERT_TRUE(sl::testing::waitFor([this] { return clientSide.with([this] { return clientSide.errors.size(); }) == 1; }));
  ASSERT_TRUE(sl::testing::runOn(*client->networkThread(), [] {}));
  ASSERT_TRUE(sl::testing::runOn(*server->networkThread(), [] {}));
  EXPECT_EQ(clientSide.errors, (std::vector<hx::ErrorID>{hx::sl_ConnectionRefused}));
  EXPECT_TRUE(clientSide.channels.empty());
  EXPECT_TRUE(serverSide.channels.empty());
  EXPECT_TRUE(log.linesWith(token).empty());
  EXPECT_TRUE(log.linesWith("Zq7-session-token-Xz").empty());
}

}  // namespace
