#include "support/Bytes.h"
#include "support/FakeLowerLayer.h"
#include "support/TransportTesting.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

namespace {

using sl::testing::FakeLowerLayer;
using sl::testing::QueueThread;
using sl::testing::RecordingTop;

using sl::testing::bytes;

const std::string cMethodNone = bytes({5, 0});
const std::string cMethodPassword = bytes({5, 2});
const std::string cAuthOk = bytes({1, 0});
const std::string cConnectOk = bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0xBB});
const std::string cConnectTo8123 = bytes({5, 1, 0, 1, 0x7F, 0, 0, 1, 0x1F, 0xBB});

// top (recording) -> SOCKS5 client -> fake proxy connection, on one worker.
class Socks5ClientLayerTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    ASSERT_TRUE(worker.run([this] { top.reset(); }));
  }

  void build(const std::string& destination, const std::string& user = "", const std::string& password = "")
  {
    onWorker([&] {
      top = new RecordingTop;
      socks = sl::Socks5ClientLayer::create(sl::Url(destination), user, password);
      fake = new FakeLowerLayer;
      top->append(SmartPtr<sl::TransportLayer>(socks));
      top->append(SmartPtr<sl::TransportLayer>(fake));
    });
    onWorker([this] {
      socks->connect([this] { ++successes; }, [this](hx::ErrorID e) { errors.push_back(e); });
    });
  }

  void onWorker(const std::function<void()>& fn)
  {
    ASSERT_TRUE(worker.run(fn));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.run([] {}));
  }
  void proxySends(const std::string& reply)
  {
    onWorker([&] { fake->deliver(reply); });
  }

  QueueThread worker;
  SmartPtr<RecordingTop> top;
  sl::Socks5ClientLayer* socks = nullptr;
  FakeLowerLayer* fake = nullptr;
  int successes = 0;
  std::vector<hx::ErrorID> errors;
};

TEST_F(Socks5ClientLayerTest, WithoutAUserTheExchangeIsGreetingAndConnect)
{
  build("127.0.0.1:8123");
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{bytes({5, 1, 0})}));
  proxySends(cMethodNone);
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{bytes({5, 1, 0}), cConnectTo8123}));
  EXPECT_EQ(successes, 0);
  proxySends(cConnectOk);
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(socks->state(), sl::CONNECTED);
  EXPECT_TRUE(socks->is(sl::Socks5ClientLayer::SOCKS_ESTABLISHED));
}

TEST_F(Socks5ClientLayerTest, WithAUserTheCredentialsGoBeforeTheConnect)
{
  build("10.1.2.3:1", "user", "secret");
  proxySends(cMethodPassword);
  proxySends(cAuthOk);
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{bytes({5, 1, 2}), std::string("\x01\x04user\x06secret"),
                                                      bytes({5, 1, 0, 1, 10, 1, 2, 3, 0, 1})}));
}

TEST_F(Socks5ClientLayerTest, APasswordMethodChosenForAnOfferOfNoneGetsEmptyCredentials)
{
  build("127.0.0.1:8123");
  proxySends(cMethodPassword);
  ASSERT_EQ(fake->writes().size(), 2u);
  EXPECT_EQ(fake->writes()[1], bytes({1, 0, 0}));
}

TEST_F(Socks5ClientLayerTest, LongCredentialsAreCutTo255Bytes)
{
  const std::string user(300, 'u');
  const std::string password(256, 'p');
  build("127.0.0.1:8123", user, password);
  proxySends(cMethodPassword);
  ASSERT_EQ(fake->writes().size(), 2u);
  EXPECT_EQ(fake->writes()[1], "\x01\xFF" + user.substr(0, 255) + "\xFF" + password.substr(0, 255));
}

TEST_F(Socks5ClientLayerTest, FailuresCloseWithTheirCodeAndSendNothingMore)
{
  struct Case {
    const char* what;
    std::string destination;
    std::string user;
    std::vector<std::string> replies;
    hx::ErrorID code;
    std::size_t writes;
  };
  const Case cases[] = {
      {"version 4 in the method reply", "127.0.0.1:8123", "", {bytes({4, 0})}, hx::sl_UnsupportedProtocol, 1},
      {"no acceptable method", "127.0.0.1:8123", "", {bytes({5, 0xFF})}, hx::sl_UnsupportedProtocol, 1},
      {"GSSAPI chosen", "127.0.0.1:8123", "", {bytes({5, 1})}, hx::sl_UnsupportedProtocol, 1},
      {"credentials refused", "127.0.0.1:8123", "u", {cMethodPassword, bytes({1, 1})}, hx::sl_UnsupportedProtocol, 2},
      {"auth reply version 5", "127.0.0.1:8123", "u", {cMethodPassword, bytes({5, 0})}, hx::sl_UnsupportedProtocol, 2},
      {"a host name", "localhost:8123", "", {cMethodNone}, hx::sl_UnsupportedProtocol, 1},
      {"a short address", "127.1:8123", "", {cMethodNone}, hx::sl_UnsupportedProtocol, 1},
      {"refused by the destination", "127.0.0.1:8123", "", {cMethodNone, bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})},
       hx::sl_ConnectionRefused, 2},
      {"general failure", "127.0.0.1:8123", "", {cMethodNone, bytes({5, 1, 0, 1, 0, 0, 0, 0, 0, 0})},
       hx::sl_ConnectionRefused, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    successes = 0;
    errors.clear();
    build(c.destination, c.user, "pw");
    for (const std::string& reply : c.replies) proxySends(reply);
    // Whatever follows before the close comes back is not answered.
    proxySends(cMethodNone + cConnectOk);
    EXPECT_EQ(errors, (std::vector<hx::ErrorID>{c.code}));
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(fake->writes().size(), c.writes);
    EXPECT_EQ(fake->closeRequests(), (std::vector<hx::ErrorID>{c.code}));
    EXPECT_TRUE(top->closes().empty());
    EXPECT_EQ(socks->state(), sl::CLOSED);
  }
}

TEST_F(Socks5ClientLayerTest, RepliesAreHandledOnceCompleteAndTogetherInOneDelivery)
{
  build("127.0.0.1:8123");
  proxySends(cMethodNone.substr(0, 1));
  EXPECT_EQ(fake->writes().size(), 1u);
  proxySends(cMethodNone.substr(1) + cConnectOk.substr(0, 9));
  EXPECT_EQ(fake->writes().size(), 2u);
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(fake->buffered(), 9u);
  proxySends(cConnectOk.substr(9));
  EXPECT_EQ(successes, 1);

  // Method reply, CONNECT reply and payload in one read.
  TearDown();
  successes = 0;
  build("127.0.0.1:8123");
  proxySends(cMethodNone + cConnectOk + "[\"payload\"]");
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(fake->writes().size(), 2u);
  EXPECT_EQ(top->received(), "[\"payload\"]");
}

TEST_F(Socks5ClientLayerTest, AnyBoundAddressTypeIsTakenAsTenBytes)
{
  build("127.0.0.1:8123");
  proxySends(cMethodNone + bytes({5, 0, 0, 3, 4, 'h', 'o', 's', 't', 0}) + "xy");
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(top->received(), "xy");
}

TEST(Socks5ClientLayer, IsInitializedWantsAServerAndAPort)
{
  QueueThread worker;
  ASSERT_TRUE(worker.run([] {
    struct Case {
      std::string url;
      bool initialized;
    };
    for (const Case& c : {Case{"127.0.0.1:8123", true}, Case{"127.0.0.1", false}, Case{":8123", false}}) {
      SmartPtr<sl::Socks5ClientLayer> layer(sl::Socks5ClientLayer::create(sl::Url(c.url), "", ""));
      EXPECT_EQ(layer->isInitialized(), c.initialized) << c.url;
    }
  }));
}

}  // namespace
