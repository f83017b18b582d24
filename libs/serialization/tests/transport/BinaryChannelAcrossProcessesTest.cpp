// Binary channels between this process and the peer program: two RPC
// servers, each joined to its end of the channel by a URP hub, over the
// compressing and the version-0 stack, and through the local service's
// SOCKS5 front with a session token.
#include "LogCapture.h"
#include "presentation/AddressLabel.h"
#include "presentation/RPCServerBios.h"
#include "support/PeerObjects.h"
#include "support/PeerProcess.h"
#include "support/RemoteObjects.h"
#include "support/RouteLog.h"
#include "support/RpcServerTesting.h"
#include "support/ServiceProcess.h"
#include "support/ThreadSupport.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <boost/bind/bind.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>

namespace {

using sl::SourceSinkChannelFactory;
using sl::testing::PeerProbe;
using sl::testing::PeerProcess;
using sl::testing::RouteLog;
using Channel = SourceSinkChannelFactory::Adapter;

// The lines grouped by their first word (the method), each group in order.
std::map<std::string, std::vector<std::string>> byMethod(const std::vector<std::string>& lines)
{
  std::map<std::string, std::vector<std::string>> groups;
  for (const std::string& line : lines) groups[line.substr(0, line.find(' '))].push_back(line);
  return groups;
}

std::string randomText(std::size_t length, unsigned seed)
{
  std::mt19937 random(seed);
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

std::string randomWord(unsigned seed)
{
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 random(seed);
  std::string word;
  for (int i = 0; i < 24; ++i) word += letters[random() % 36];
  return word;
}

// This process's end: a server with the object "echoes" (which the peer's
// probe answers to), a hub, a factory, and a capturing multiplexer joined
// to every granted channel, which sees what the peer sends from then on.
class AcrossProcesses : public ::testing::Test {
protected:
  void SetUp() override
  {
    RouteLog::get().clear();
    alpha->getOnChangedRouteEvent().connect(&RouteLog::record);
    ASSERT_TRUE(hx::testsupport::runOn(alpha.thread(), [this] {
      echoes = new PeerProbe(std::string("echoes"));
      alpha->assignObject(echoes.get());
    }));
    ASSERT_TRUE(owner.run([this] {
      factory = new SourceSinkChannelFactory;
      hub = std::make_unique<sl::UrpHub>(*alpha.get());
    }));
  }
  void TearDown() override
  {
    owner.run([this] {
      if (hub) hub->exit();
      hub.reset();
    });
    for (const Channel& c : channelsNow()) sl::SourceSinkConnector::disconnect(*c, capture);
    sl::testing::eventually([this] { return capture.getNumberConnections() == 0; });
    owner.run([this] {
      std::lock_guard<std::mutex> hold(lock);
      channels.clear();
    });
    owner.run([this] { factory.reset(); });
    hx::testsupport::runOn(alpha.thread(), [this] { echoes.reset(); });
    alpha->getOnChangedRouteEvent().disconnect_all();
  }

  void connect(const sl::Url& url, const SourceSinkChannelFactory::StackBuilder& builder)
  {
    factory->connect(
        url, builder,
        [this](const Channel& c) {
          SmartPtr<sl::SourceSinkConnector> joined(c.get());
          owner.thread().post(hx::testsupport::makeCall([this, joined] { hub->add(joined); }));
          std::lock_guard<std::mutex> hold(lock);
          channels.push_back(c);
        },
        [this](hx::ErrorID e) {
          std::lock_guard<std::mutex> hold(lock);
          errors.push_back(e);
        });
  }
  std::vector<Channel> channelsNow()
  {
    std::lock_guard<std::mutex> hold(lock);
    return channels;
  }
  std::vector<hx::ErrorID> errorsNow()
  {
    std::lock_guard<std::mutex> hold(lock);
    return errors;
  }
  // Polls `done`, keeping the peer's output read meanwhile. Two processes
  // under sanitizers on a loaded machine get more time than one.
  static constexpr unsigned cLimitMs = 3 * hx::testsupport::cLimitMs;
  bool until(PeerProcess& peer, const std::function<bool()>& done, unsigned ms = cLimitMs)
  {
    return sl::testing::eventually(
        [&] {
          peer.pump();
          return done();
        },
        ms);
  }
  // Connects to the peer and waits until both servers have granted each
  // other; the channel, and the peer's id of its end in `peerSide`.
  Channel connectAndGrant(PeerProcess& peer, const sl::Url& url, const SourceSinkChannelFactory::StackBuilder& builder,
                          std::string* peerSide)
  {
    connect(url, builder);
    if (!until(peer, [this] { return channelsNow().size() == 1; })) return Channel();
    const Channel channel = channelsNow()[0];
    const int side = channel->getId();
    EXPECT_TRUE(until(peer, [&] { return alpha->channelState(side) == sl::CONNECTOR_GRANTED; }));
    // Only now: the channel hands what comes to the subscribers it has, and
    // the server must be the first one to hear the peer's registration.
    EXPECT_TRUE(sl::testing::join(*channel, capture));
    std::vector<std::string> groups;
    EXPECT_TRUE(peer.waitFor("^accepted ([0-9]+)$", &groups));
    if (groups.size() == 2) {
      *peerSide = groups[1];
      EXPECT_TRUE(peer.waitFor("^route " + groups[1] + " " + std::to_string(sl::CONNECTOR_GRANTED) + " "));
    }
    return channel;
  }
  void expectCallsCrossIntact(PeerProcess& peer, int side, const std::string& peerSide);
  template <class M, class... A>
  void call(int channel, const std::string& path, M member, const A&... args)
  {
    ASSERT_TRUE(hx::testsupport::runOn(alpha.thread(),
                                       [&] { echoes->remoteInvoke(sl::AddressLabel(channel, path), member, args...); }));
  }

  sl::testing::QueueThread owner{"channel owner"};
  sl::testing::ServerOnThread alpha{"alpha"};
  sl::testing::CapturePeer capture;
  SmartPtr<PeerProbe> echoes;
  SmartPtr<SourceSinkChannelFactory> factory;
  std::unique_ptr<sl::UrpHub> hub;
  std::mutex lock;
  std::vector<Channel> channels;
  std::vector<hx::ErrorID> errors;
};

sl::Url loopback(unsigned port) { return sl::Url(std::string("127.0.0.1"), port); }

struct StackCase {
  const char* name;
  const char* peerStack;
  SourceSinkChannelFactory::StackBuilder builder;
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class OverEachStack : public AcrossProcesses, public ::testing::WithParamInterface<StackCase> {
protected:
  // The peer listening with the case's stack, and this end connected to it
  // with the same stack and granted; empty when that failed.
  Channel connectToPeer()
  {
    peer = std::make_unique<PeerProcess>(
        std::vector<std::string>{"--name", "peer", "--answer-to", "echoes", "listen", GetParam().peerStack});
    const unsigned short port = peer->listeningPort();
    if (port == 0) return Channel();
    return connectAndGrant(*peer, loopback(port), GetParam().builder, &peerSide);
  }
  std::unique_ptr<PeerProcess> peer;
  std::string peerSide;
};

// The exchanges every route must carry, over the granted channel `side`
// whose far end the peer knows as `peerSide`; the peer's probe answers to
// "echoes".
void AcrossProcesses::expectCallsCrossIntact(PeerProcess& peer, int side, const std::string& peerSide)
{
  // The peer's built-in object answers with the prefix of its channel.
  call(side, "RpcServerBios", &sl::RPCServerBios::RequestNamingPrefix);
  ASSERT_TRUE(until(peer, [&] { return !capture.with("foo=\"ResponseNamingPrefix\"").empty(); }));
  EXPECT_NE(capture.with("foo=\"ResponseNamingPrefix\"")[0].xml.find("\"c" + peerSide + "\""), std::string::npos)
      << capture.with("foo=\"ResponseNamingPrefix\"")[0].xml;

  // Calls of four priorities, interleaved; each comes back from the probe.
  const std::vector<std::string> texts = {"plain", "<tag a=\"1\">&amp; 'q'</tag>", "gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac",
                                          ""};
  hx::Region region;
  region.AddRect(hx::Rect(0, 0, 10, 10));
  region.AddRect(hx::Rect(20, 5, 30, 40));
  const std::vector<std::string> blocks = {randomText(1u << 20, 1), randomText(100, 2), "", randomText(2049, 3)};
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const int number = i % 2 == 0 ? -7 - static_cast<int>(i) : 2147483647;
    const double real = i % 2 == 0 ? 0.1 * static_cast<double>(i + 1) : -1e300;
    call(side, "probe", &PeerProbe::TakeScalars, number, real, i % 2 == 0);
    expected.push_back("TakeScalars " + std::to_string(number) + " " + PeerProbe::exact(real) +
                       (i % 2 == 0 ? " true" : " false"));
    hx::mem::MemoryAtomList block;
    block.write(blocks[i]);
    call(side, "probe", &PeerProbe::TakeBinary, block, static_cast<int>(i));
    expected.push_back("TakeBinary " + std::to_string(i) + " " + PeerProbe::digestOf(block));
    call(side, "probe", &PeerProbe::TakeText, texts[i]);
    expected.push_back("TakeText " + PeerProbe::hexOf(texts[i]));
    call(side, "probe", &PeerProbe::TakeRegion, region);
    expected.push_back("TakeRegion " + PeerProbe::digestOf(region));
  }
  ASSERT_TRUE(until(peer, [&] { return echoes->calls().size() >= expected.size(); }, 2 * cLimitMs))
      << echoes->calls().size() << " of " << expected.size();
  EXPECT_EQ(byMethod(echoes->calls()), byMethod(expected));
  std::vector<std::string> atPeer;
  for (const std::string& line : peer.linesMatching("^call ")) atPeer.push_back(line.substr(5));
  EXPECT_EQ(byMethod(atPeer), byMethod(expected));
  // The answers came at the priority of their method.
  const std::map<std::string, int> priorities = {{"TakeScalars", PeerProbe::cScalarPriority},
                                                 {"TakeText", PeerProbe::cTextPriority},
                                                 {"TakeRegion", PeerProbe::cRegionPriority},
                                                 {"TakeBinary", PeerProbe::cBinaryPriority}};
  for (const auto& [method, priority] : priorities) {
    const auto packages = capture.with("foo=\"" + method + "\"");
    EXPECT_EQ(packages.size(), blocks.size()) << method;
    for (const auto& p : packages) EXPECT_EQ(p.priority, priority) << method;
  }

  // A request to an object the peer does not have.
  call(side, "nobody", &sl::testing::Widget::SetValueRequest, 5);
  ASSERT_TRUE(until(peer, [&] { return !capture.with("foo=\"OnMissingDestinationResponse\"").empty(); }));
  EXPECT_NE(capture.with("foo=\"OnMissingDestinationResponse\"")[0].xml.find("nobody"), std::string::npos)
      << capture.with("foo=\"OnMissingDestinationResponse\"")[0].xml;
  EXPECT_EQ(capture.with("foo=\"ResponseNamingPrefix\"").size(), 1u);
}

TEST_P(OverEachStack, ServersGrantEachOtherAndCallsCrossIntactBothWays)
{
  const Channel channel = connectToPeer();
  ASSERT_TRUE(channel);
  const int side = channel->getId();
  EXPECT_EQ(alpha->resolve(side), "peer/");

  expectCallsCrossIntact(*peer, side, peerSide);
}

TEST_P(OverEachStack, KillingThePeerClosesTheChannelAndTheServerDropsIt)
{
  const Channel channel = connectToPeer();
  ASSERT_TRUE(channel);
  const int side = channel->getId();
  bool held = false;
  ASSERT_TRUE(owner.run([&] { held = hub->holds(channel.get()); }));
  EXPECT_TRUE(held);

  peer->kill();
  ASSERT_TRUE(sl::testing::eventually([&] { return channel->isClosed(); }, cLimitMs));
  EXPECT_EQ(channel->mCloseError, hx::sl_ConnectionClosed);
  ASSERT_TRUE(sl::testing::eventually([&] {
    const std::vector<sl::ConnectorState> states = RouteLog::get().of(side);
    return !states.empty() && states.back() == sl::CONNECTOR_REMOVED;
  }));
  ASSERT_TRUE(sl::testing::eventually([&] {
    owner.run([&] { held = hub->holds(channel.get()); });
    return !held;
  }));
}

INSTANTIATE_TEST_SUITE_P(Stacks, OverEachStack,
                         ::testing::Values(StackCase{"Compressing", "plain", &SourceSinkChannelFactory::createTcpIpStack},
                                           StackCase{"Version0", "uncompressed",
                                                     &SourceSinkChannelFactory::createTcpIpStackwoCompression}),
                         [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

// The route through the server: the SOCKS5 front of the local service,
// with a login, to the peer listening behind a session-token check.
TEST_F(AcrossProcesses, ThroughTheServiceSocks5FrontOnlyTheRightTokenIsAccepted)
{
  const std::string password = "pw-" + randomWord(11);
  const std::string token = "tk-" + randomWord(12);
  norvale::testing::LogCapture log;
  nsvc::test::ServiceProcess service(NORVALE_SERVICE_EXE);
  ASSERT_TRUE(service.started());
  ASSERT_EQ(service.command(R"({"cmd":"socks.login","user":"joe","password":")" + password + R"("})"),
            R"({"ok":true})");
  PeerProcess peer({"--name", "peer", "--log-level", "32", "--answer-to", "echoes", "listen", "token"}, {token});
  const unsigned short port = peer.listeningPort();
  ASSERT_NE(port, 0);
  const sl::Url front = loopback(service.port("socks5"));
  auto through = [&](const std::string& presented) {
    return SourceSinkChannelFactory::StackBuilder(
        boost::bind(&SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken, boost::placeholders::_1,
                    boost::placeholders::_2, loopback(port), std::string("joe"), password, presented));
  };

  connect(front, through("not-" + token));
  ASSERT_TRUE(until(peer, [this] { return !errorsNow().empty(); }));
  EXPECT_EQ(errorsNow(), std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
  EXPECT_TRUE(channelsNow().empty());

  std::string peerSide;
  const Channel channel = connectAndGrant(peer, front, through(token), &peerSide);
  ASSERT_TRUE(channel);
  expectCallsCrossIntact(peer, channel->getId(), peerSide);
  // Only the stack with the right token reached the peer's on-accepted.
  EXPECT_EQ(peer.linesMatching("^accepted ").size(), 1u);
  EXPECT_EQ(errorsNow().size(), 1u);

  const std::string answer = service.command(R"({"cmd":"socks.sessions"})");
  EXPECT_EQ(answer.find(password), std::string::npos);
  const boost::json::value parsed = boost::json::parse(answer);
  const boost::json::array& sessions = parsed.at("sessions").as_array();
  const std::string destination = "127.0.0.1:" + std::to_string(port);
  std::vector<boost::json::object> toPeer;
  for (const auto& s : sessions)
    if (s.at("destinationUsed").as_string() == destination) toPeer.push_back(s.as_object());
  ASSERT_EQ(toPeer.size(), 2u) << answer;
  for (const auto& s : toPeer) {
    EXPECT_EQ(s.at("user").as_string(), "joe");
    EXPECT_TRUE(s.at("passwordGiven").as_bool());
    EXPECT_EQ(s.at("reply").to_number<int>(), 0);
  }
  EXPECT_GT(toPeer[1].at("bytesUp").to_number<std::uint64_t>(), 0u);
  EXPECT_GT(toPeer[1].at("bytesDown").to_number<std::uint64_t>(), 0u);

  EXPECT_EQ(peer.quit(), 0);
  EXPECT_EQ(service.stop(), 0);
  const std::string peerText = peer.allOutput();
  const std::string serviceText = service.process().text(nsvc::test::ChildProcess::Output) +
                                  service.process().text(nsvc::test::ChildProcess::Errors);
  EXPECT_NE(peerText.find("SessionTokenCheckLayer"), std::string::npos) << "the peer logged its stack";
  EXPECT_FALSE(log.lines().empty());
  for (const std::string& secret : {password, token}) {
    EXPECT_EQ(peerText.find(secret), std::string::npos);
    EXPECT_EQ(serviceText.find(secret), std::string::npos);
    EXPECT_TRUE(log.linesWith(secret).empty());
  }
}

}  // namespace
