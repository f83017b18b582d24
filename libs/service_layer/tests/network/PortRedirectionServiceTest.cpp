// The port redirection service between a scripted JSON-RPC link and a
// scripted server connection: the server's address, shared remote
// forwardings, failures, shutdown and local forwardings; and the server's
// address answers of the local service through the real RPC service.
#include "network/PortRedirectionServiceImpl.h"

#include "service/ServiceRepository.h"
#include "support/ChangeCounter.h"
#include "support/ForwardingDoubles.h"
#include "support/RpcServiceFixture.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using service::PortRedirectionService;
using service::PortRedirectionServiceImpl;
using service::testing::FakeForwardingNetwork;
using service::testing::FakeRpc;
using sl::testing::waitFor;

// What the sponsors' callbacks received, in order, each with whether it ran
// inside a call of the service.
class SponsorLog {
public:
  PortRedirectionService::OnUrl success(const std::string& who)
  {
    return [this, who](const sl::Url& url) { add(who + " ok " + url.getServer() + ":" + url.getPort()); };
  }
  PortRedirectionService::OnError failure(const std::string& who)
  {
    return [this, who](hx::ErrorID error) { add(who + " failed " + std::to_string(static_cast<long>(error))); };
  }
  std::vector<std::string> lines() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mLines;
  }
  bool ranInsideACall() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mInside;
  }
  // Set while the test is inside a call of the service.
  bool inCall = false;

private:
  void add(const std::string& line)
  {
    std::lock_guard<std::mutex> hold(mLock);
    if (inCall) mInside = true;
    mLines.push_back(line);
  }
  mutable std::mutex mLock;
  std::vector<std::string> mLines;
  bool mInside = false;
};

std::string failureLine(const std::string& who, hx::ErrorID error)
{
  return who + " failed " + std::to_string(static_cast<long>(error));
}

// The change counter lives on the service's own thread.
using service::testing::ChangeCounter;

class PortRedirectionTest : public ::testing::Test {
public:
  void SetUp() override
  {
    run([this] {
      rpc = new FakeRpc;
      network = new FakeForwardingNetwork;
      registry = std::make_unique<service::ServiceRepository>();
      registry->registerType(service::RpcService::cServiceName, SmartPtr<service::Service>(rpc.get()));
      registry->registerType(service::NetworkConnectionService::cServiceName,
                             SmartPtr<service::Service>(network.get()));
      registry->registerType<PortRedirectionServiceImpl>();
      const SmartPtr<PortRedirectionService> made = registry->instance<PortRedirectionService>();
      redirection = SmartPtr<PortRedirectionServiceImpl>(static_cast<PortRedirectionServiceImpl*>(made.get()));
      redirection->changeSignal().connect(&changes, &ChangeCounter::onChange, redirection->getThreadInfo());
    });
  }
  void TearDown() override
  {
    run([this] {
      redirection.reset();
      registry.reset();
      rpc.reset();
      network.reset();
    });
  }

  // Runs `fn` on the owner thread, then lets everything it posted run.
  void run(const std::function<void()>& fn)
  {
    ASSERT_TRUE(owner.run(fn));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(owner.run([] {}));
  }
  template <class F>
  auto on(F fn) -> decltype(fn())
  {
    decltype(fn()) value{};
    EXPECT_TRUE(owner.run([&] { value = fn(); }));
    return value;
  }

  // Both services up and the address answered with `answer`.
  void connectWith(const std::string& answer)
  {
    run([this] {
      network->setConnected(true);
      rpc->setConnected(true);
    });
    answerAddress(answer);
  }
  // Every address call still open answered with `answer`.
  void answerAddress(const std::string& answer)
  {
    run([this, answer] {
      for (; answered < rpc->calls.size(); ++answered) {
        EXPECT_EQ(rpc->calls[answered].method, "utils::getServerAddress");
        EXPECT_EQ(rpc->calls[answered].params, "[]");
        rpc->calls[answered].onResult(answer);
      }
    });
  }
  void request(const std::string& who, unsigned port)
  {
    run([this, who, port] {
      log.inCall = true;
      redirection->addRemotePortForwarding(sl::Url("vnc://127.0.0.1:" + std::to_string(port)), log.success(who),
                                           log.failure(who));
      log.inCall = false;
    });
  }
  void succeed(std::size_t forwarding, const std::string& url)
  {
    run([this, forwarding, url] { network->remote.at(forwarding).onListening(sl::Url(url)); });
  }
  void fail(std::size_t forwarding, hx::ErrorID error)
  {
    run([this, forwarding, error] { network->remote.at(forwarding).onError(error); });
  }
  void shutdown()
  {
    run([this] {
      log.inCall = true;
      registry->shutdownServices();
      log.inCall = false;
    });
  }
  std::size_t forwardings() { return on([this] { return network->remote.size(); }); }
  int changeCount() { return on([this] { return changes.count; }); }

  sl::testing::QueueThread owner{"redirection owner"};
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<FakeRpc> rpc;
  SmartPtr<FakeForwardingNetwork> network;
  SmartPtr<PortRedirectionServiceImpl> redirection;
  ChangeCounter changes;
  SponsorLog log;
  std::size_t answered = 0;
};

struct ForwardingCase {
  const char* name;
  std::function<void(PortRedirectionTest&)> steps;
  std::vector<std::string> expected;
  std::size_t forwardings;
};
// Rows print as their names.
void PrintTo(const ForwardingCase& row, std::ostream* os) { *os << row.name; }


class PortRedirectionCases : public PortRedirectionTest, public ::testing::WithParamInterface<ForwardingCase> {};

const ForwardingCase kForwardingCases[] = {
    {"TwoAsksShareOneForwardingAndHearInTheirOrder",
     [](PortRedirectionTest& t) {
       t.connectWith(R"(["192.0.2.10"])");
       t.request("A", 6000);
       t.request("B", 6000);
       t.succeed(0, "vnc://192.0.2.10:40000");
     },
     {"A ok 192.0.2.10:40000", "B ok 192.0.2.10:40000"},
     1},
    {"AnEstablishedKeyIsAnsweredFromTheStore",
     [](PortRedirectionTest& t) {
       t.connectWith(R"(["192.0.2.10"])");
       t.request("A", 6000);
       t.succeed(0, "vnc://192.0.2.10:40000");
       t.request("B", 6000);
     },
     {"A ok 192.0.2.10:40000", "B ok 192.0.2.10:40000"},
     1},
    {"AnotherLocalPortIsAnotherForwarding",
     [](PortRedirectionTest& t) {
       t.connectWith(R"(["192.0.2.10"])");
       t.request("A", 6000);
       t.request("B", 6001);
       t.succeed(1, "vnc://192.0.2.10:40001");
       t.succeed(0, "vnc://192.0.2.10:40000");
     },
     {"B ok 192.0.2.10:40001", "A ok 192.0.2.10:40000"},
     2},
    {"ANewServerAddressMakesANewKey",
     [](PortRedirectionTest& t) {
       t.connectWith(R"(["192.0.2.10"])");
       t.request("A", 6000);
       t.succeed(0, "vnc://192.0.2.10:40000");
       t.run([&t] { t.network->notifyChange(); });
       t.answerAddress(R"(["192.0.2.99"])");
       t.request("B", 6000);
       t.succeed(1, "vnc://192.0.2.99:41000");
       // The old key keeps its sponsor until it fails.
       t.fail(0, hx::sl_WrongState);
     },
     {"A ok 192.0.2.10:40000", "B ok 192.0.2.99:41000", failureLine("A", hx::sl_WrongState)},
     2},
    {"AFailureReachesWaitingSponsorsOnceAndTheNextAskStartsAgain",
     [](PortRedirectionTest& t) {
       t.connectWith(R"(["192.0.2.10"])");
       t.request("A", 6000);
       t.request("B", 6000);
       t.fail(0, hx::sl_WrongState);
       t.fail(0, hx::sl_WrongState);
       t.request("C", 6000);
     },
     {failureLine("A", hx::sl_WrongState), failureLine("B", hx::sl_WrongState)},
     2},
    {"ALostForwardingReachesEveryEstablishedSponsor",
     [](PortRedirectionTest& t) {
       t.connectWith(R"(["192.0.2.10"])");
       t.request("A", 6000);
       t.succeed(0, "vnc://192.0.2.10:40000");
       t.request("B", 6000);
       t.fail(0, hx::sl_ConnectionClosed);
       t.request("C", 6000);
       t.succeed(1, "vnc://192.0.2.10:40002");
     },
     {"A ok 192.0.2.10:40000", "B ok 192.0.2.10:40000", failureLine("A", hx::sl_ConnectionClosed),
      failureLine("B", hx::sl_ConnectionClosed), "C ok 192.0.2.10:40002"},
     2},
    {"ShutdownCancelsWaitingThenEstablishedSponsorsOnce",
     [](PortRedirectionTest& t) {
       t.connectWith(R"(["192.0.2.10"])");
       t.request("A", 6000);
       t.succeed(0, "vnc://192.0.2.10:40000");
       t.request("B", 6001);
       t.shutdown();
       // Answers after the shutdown reach nobody.
       t.succeed(1, "vnc://192.0.2.10:40001");
       t.fail(0, hx::sl_WrongState);
     },
     {"A ok 192.0.2.10:40000", failureLine("B", hx::hx_UserCanceldAction), failureLine("A", hx::hx_UserCanceldAction)},
     2},
};

INSTANTIATE_TEST_SUITE_P(Table, PortRedirectionCases, ::testing::ValuesIn(kForwardingCases),
                         [](const ::testing::TestParamInfo<ForwardingCase>& info) { return info.param.name; });

TEST_P(PortRedirectionCases, SponsorsHearWhatTheConnectionAnswered)
{
  GetParam().steps(*this);
  EXPECT_EQ(log.lines(), GetParam().expected);
  EXPECT_EQ(forwardings(), GetParam().forwardings);
  EXPECT_FALSE(log.ranInsideACall()) << "a callback ran inside the call that caused it";
}

TEST_F(PortRedirectionTest, TheForwardingIsAskedForTheLocalUrlAtTheServersAddress)
{
  connectWith(R"(["192.0.2.10"])");
  request("A", 6000);
  ASSERT_EQ(forwardings(), 1u);
  EXPECT_EQ(on([this] { return network->remote[0].remoteAddress; }), "192.0.2.10");
  EXPECT_EQ(on([this] { return network->remote[0].target.toString(); }), "vnc://127.0.0.1:6000/");
  EXPECT_EQ(on([this] { return redirection->forwardingKey(sl::Url("vnc://127.0.0.1:5900")); }),
            "127.0.0.1:5900#192.0.2.10");
}

TEST_F(PortRedirectionTest, TheAddressFollowsBothServicesWithOneNotificationPerChange)
{
  EXPECT_FALSE(on([this] { return redirection->isWorking(); }));
  run([this] { network->setConnected(true); });
  EXPECT_TRUE(on([this] { return rpc->calls.empty(); })) << "asked before the RPC link was up";
  const int before = changeCount();
  connectWith(R"(["192.0.2.10"])");
  EXPECT_TRUE(on([this] { return redirection->isWorking(); }));
  EXPECT_EQ(changeCount(), before + 1);

  // The same address again: no notification.
  run([this] { rpc->notifyChange(); });
  answerAddress(R"(["192.0.2.10"])");
  EXPECT_EQ(changeCount(), before + 1);

  // Losing either service clears the address; established sponsors stay.
  request("A", 6000);
  succeed(0, "vnc://192.0.2.10:40000");
  for (const bool rpcGoes : {true, false}) {
    const int count = changeCount();
    run([this, rpcGoes] { rpcGoes ? rpc->setConnected(false) : network->setConnected(false); });
    EXPECT_FALSE(on([this] { return redirection->isWorking(); }));
    EXPECT_EQ(on([this] { return redirection->serverIP(); }), "");
    EXPECT_EQ(changeCount(), count + 1);
    run([this, rpcGoes] { rpcGoes ? rpc->setConnected(true) : network->setConnected(true); });
    answerAddress(R"(["192.0.2.10"])");
    EXPECT_TRUE(on([this] { return redirection->isWorking(); }));
  }
  request("B", 6000);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"A ok 192.0.2.10:40000", "B ok 192.0.2.10:40000"}));
  EXPECT_EQ(forwardings(), 1u);
}

TEST_F(PortRedirectionTest, ALateAnswerAfterTheLinkWentIsDropped)
{
  run([this] {
    network->setConnected(true);
    rpc->setConnected(true);
  });
  ASSERT_FALSE(on([this] { return rpc->calls.empty(); }));
  run([this] { rpc->setConnected(false); });
  answerAddress(R"(["192.0.2.10"])");
  EXPECT_EQ(on([this] { return redirection->serverIP(); }), "");
}

struct AnswerCase {
  const char* name;
  const char* answer;
  const char* address;
};
// Rows print as their names.
void PrintTo(const AnswerCase& row, std::ostream* os) { *os << row.name; }


class ServerAddressAnswers : public PortRedirectionTest, public ::testing::WithParamInterface<AnswerCase> {};

const AnswerCase kAnswerCases[] = {
    {"Plain", R"(["198.51.100.7"])", "198.51.100.7"},
    {"DoubleQuoted", R"(["\"198.51.100.7\""])", "198.51.100.7"},
    {"SingleQuotedAndPadded", R"([" '198.51.100.7' "])", "198.51.100.7"},
    {"LineEndAndTab", R"(["\t198.51.100.7\n"])", "198.51.100.7"},
    // One pass per character in the order blank, quotes, line feed, tab: a
    // blank before the line feed stays.
    {"OnePassPerCharacterInItsOrder", R"(["198.51.100.7 \n"])", "198.51.100.7 "},
    {"FirstOfSeveral", R"(["198.51.100.7","203.0.113.1"])", "198.51.100.7"},
    {"EmptyListKeepsTheAddress", "[]", "192.0.2.10"},
    {"NumberKeepsTheAddress", "[17]", "192.0.2.10"},
    {"MixedListKeepsTheAddress", R"(["198.51.100.7",1])", "192.0.2.10"},
    {"ObjectKeepsTheAddress", R"({"address":"198.51.100.7"})", "192.0.2.10"},
    {"OnlyQuotesKeepTheAddress", R"(["\"\""])", "192.0.2.10"},
    {"NoJsonKeepsTheAddress", "198.51.100.7", "192.0.2.10"},
};

INSTANTIATE_TEST_SUITE_P(Table, ServerAddressAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_P(ServerAddressAnswers, GiveAnAddressOrNoChange)
{
  connectWith(R"(["192.0.2.10"])");
  run([this] { rpc->notifyChange(); });
  answerAddress(GetParam().answer);
  EXPECT_EQ(on([this] { return redirection->serverIP(); }), GetParam().address);
}

TEST_F(PortRedirectionTest, LocalForwardingsGoStraightToTheConnection)
{
  connectWith(R"(["192.0.2.10"])");
  for (int i = 0; i < 2; ++i)
    run([this, i] {
      redirection->addLocalPortForwarding(sl::Url("rdp://10.1.1.1:3389"), log.success(i ? "B" : "A"),
                                          log.failure(i ? "B" : "A"));
    });
  ASSERT_EQ(on([this] { return network->local.size(); }), 2u) << "local forwardings are not shared";
  EXPECT_EQ(on([this] { return network->local[0].target.toString(); }), "rdp://10.1.1.1:3389/");
  run([this] {
    network->local[0].onListening(sl::Url("127.0.0.1", 45000));
    network->local[1].onError(hx::sl_WrongState);
  });
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"A ok 127.0.0.1:45000", failureLine("B", hx::sl_WrongState)}));
  EXPECT_EQ(forwardings(), 0u);
}

// The real RPC service against the local service, whose answers to the
// address call are scripted.
class ServerAddressFromTheLocalService : public service::testing::RpcServiceFixture {
protected:
  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    makeRegistry();
    onOwner([this] {
      registry->registerType(service::NetworkConnectionService::cServiceName,
                             SmartPtr<service::Service>(network.get()));
      registry->registerType<PortRedirectionServiceImpl>();
      const SmartPtr<PortRedirectionService> made = registry->instance<PortRedirectionService>();
      redirection = SmartPtr<PortRedirectionServiceImpl>(static_cast<PortRedirectionServiceImpl*>(made.get()));
    });
    ASSERT_TRUE(connectRpc());
  }
  void TearDown() override
  {
    onOwner([this] { redirection.reset(); });
    RpcServiceFixture::TearDown();
  }
  std::string address() { return on([this] { return redirection->serverIP(); }); }

  SmartPtr<PortRedirectionServiceImpl> redirection;
};

TEST_F(ServerAddressFromTheLocalService, ScriptedAnswersGiveAnAddressOrLeaveItAsItWas)
{
  ASSERT_TRUE(waitFor([this] { return address() == "127.0.0.1"; })) << address();
  struct Step {
    const char* fault;
    const char* address;
  };
  const Step steps[] = {
      {R"({"cmd":"rpc.fault","member":"utils::getServerAddress","kind":"result","result":["\"10.0.0.5\""],"count":1})",
       "10.0.0.5"},
      {R"({"cmd":"rpc.fault","member":"utils::getServerAddress","kind":"result","result":[" 10.0.0.6\n"],"count":1})",
       "10.0.0.6"},
      {R"({"cmd":"rpc.fault","member":"utils::getServerAddress","kind":"result","result":[],"count":1})",
       "10.0.0.6"},
      {R"({"cmd":"rpc.fault","member":"utils::getServerAddress","kind":"result","result":{"a":1},"count":1})",
       "10.0.0.6"},
      {R"({"cmd":"rpc.fault","member":"utils::getServerAddress","kind":"error","code":"hx_WrongParameter","count":1})",
       "10.0.0.6"},
      {R"({"cmd":"rpc.fault","member":"utils::getServerAddress","kind":"none","count":1})", "10.0.0.6"},
  };
  std::size_t calls = 1;
  for (const Step& step : steps) {
    ASSERT_TRUE(command(step.fault)) << step.fault;
    onOwner([this] { network->setConnected(true); });
    ++calls;
    // The call has been answered (or not) once the service logged it and a
    // following echo has come back.
    ASSERT_EQ(logged("utils::getServerAddress", "in", calls).size(), calls) << step.fault;
    const std::size_t before = record.size();
    onOwner([this] { rpc->rpc2server("loopback::echo", "[1]", record.onResult("echo"), record.onError("echo")); });
    ASSERT_TRUE(waitForEvents(before + 1));
    EXPECT_TRUE(waitFor([&] { return address() == step.address; }, std::chrono::milliseconds(2000)))
        << step.fault << " gave " << address();
  }
}

}  // namespace
