// The RPC service against the local service through its SOCKS5 front: the
// name it binds and retries, the server time it reads, the state that
// follows the endpoint, and its shutdown.
#include "LogCapture.h"
#include "support/RpcServiceFixture.h"
#include "time/Clock.h"
#include "unix/BasicService.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <regex>
#include <sstream>

namespace {

using service::RpcServiceImpl;
using service::testing::RpcServiceFixture;
using sl::testing::waitFor;

class RpcServiceTest : public RpcServiceFixture {};

// The endpoint-name cases with the operating-system double (false) and with
// the real operating-system services (true), whose host name and process id
// make the root of the name.
class RpcServiceNameTest : public RpcServiceTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override
  {
    RpcServiceTest::SetUp();
    realOs = GetParam();
  }
  static std::string root()
  {
    if (!GetParam()) return "mac-1.$1234";
    std::ostringstream text;
    text << hx::basic_service::GetHostName() << ".$" << std::hex << ::getpid();
    return text.str();
  }
  static std::string rootPattern()
  {
    return std::regex_replace(root(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  }
};

INSTANTIATE_TEST_SUITE_P(OsServices, RpcServiceNameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Real" : "Double"; });

// The states the observers of the RPC service saw, each change once.
struct StateWatch : hx::delegate::CallBack {
  ~StateWatch() override { disconnect_all(); }
  void onChange()
  {
    const int state = rpc->state();
    if (states.empty() || states.back() != state) states.push_back(state);
  }
  SmartPtr<RpcServiceImpl> rpc;
  std::vector<int> states;
};

TEST_F(RpcServiceTest, SuggestedNamesAddOneToFiveRandomDigitsAfterTheRoot)
{
  const std::size_t digits[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5};
  for (int attempt = 0; attempt < 13; ++attempt) {
    const std::string name = RpcServiceImpl::suggestName("mac-1.$1234", attempt);
    if (attempt == 0) {
      EXPECT_EQ(name, "mac-1.$1234");
      continue;
    }
    EXPECT_TRUE(std::regex_match(name, std::regex("mac-1\\.\\$1234_[0-8]{" + std::to_string(digits[attempt]) + "}")))
        << attempt << ": " << name;
  }
}

TEST_P(RpcServiceNameTest, TheFirstNameIsHostAndProcessIdAndTheServersAnswerBecomesHome)
{
  // The server binds another name than the one asked for.
  ASSERT_TRUE(command(
      R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"result","result":["given-name"],"count":1})"));
  makeRegistry();
  EXPECT_EQ(on([&] { return rpc->state(); }), RpcServiceImpl::DISCONNECTED);
  ASSERT_TRUE(connectRpc());
  const auto binds = logged("auth::bindEndpoint");
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(methodOf(binds[0]), "server/auth::bindEndpoint");
  const std::string uid = on([&] { return rpc->uid(); });
  EXPECT_TRUE(std::regex_match(uid, std::regex("[0-8a-y]{8}"))) << uid;
  EXPECT_EQ(paramsOf(binds[0]), "[\"" + root() + "\",\"" + uid + "\"]");
  EXPECT_EQ(on([&] { return rpc->home(); }), "given-name");
  EXPECT_EQ(logged("utils::getServerTime").size(), 1u);
}

TEST_F(RpcServiceTest, AnEndpointWithAHomeNameBindsNothingButStillReadsTheTime)
{
  makeRegistry("predefined");
  EXPECT_TRUE(on([&] { return rpc->useEndpointnameAsHome() && rpc->usePredefinedNameAsHome(); }));
  ASSERT_TRUE(connectRpc());
  EXPECT_EQ(on([&] { return rpc->home(); }), "predefined");
  EXPECT_EQ(logged("utils::getServerTime").size(), 1u);
  EXPECT_TRUE(logged("auth::bindEndpoint", "in", 1, 300).empty());
}

TEST_P(RpcServiceNameTest, ANameHeldByOthersIsRetriedWithMoreDigits)
{
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"error","code":"dl_WrongLockCode","count":3})"));
  makeRegistry();
  ASSERT_TRUE(connectRpc());
  const auto binds = logged("auth::bindEndpoint", "in", 4);
  ASSERT_EQ(binds.size(), 4u);
  const std::string uid = on([&] { return rpc->uid(); });
  const std::string patterns[] = {rootPattern(), rootPattern() + "_[0-8]", rootPattern() + "_[0-8]",
                                  rootPattern() + "_[0-8]{2}"};
  std::string last;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto params = boost::json::parse(binds[i]).at("params").as_array();
    last = std::string(params.at(0).as_string());
    EXPECT_TRUE(std::regex_match(last, std::regex(patterns[i]))) << i << ": " << last;
    EXPECT_EQ(params.at(1).as_string(), uid) << "one uid for every attempt";
  }
  EXPECT_EQ(on([&] { return rpc->home(); }), last);
}

TEST_F(RpcServiceTest, BindingStopsAfterItsLimitOfAttemptsAndStaysBinding)
{
  norvale::testing::LogCapture log;
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"error","code":"dl_WrongLockCode"})"));
  makeRegistry();
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(waitFor([&] { return !log.linesWith("stop retryBindEndpointName due to: dl_WrongLockCode").empty(); }));
  EXPECT_EQ(logged("auth::bindEndpoint", "in", RpcServiceImpl::cMaxBindAttempts).size(),
            static_cast<std::size_t>(RpcServiceImpl::cMaxBindAttempts));
  EXPECT_TRUE(logged("auth::bindEndpoint", "in", RpcServiceImpl::cMaxBindAttempts + 1, 300).size() ==
              static_cast<std::size_t>(RpcServiceImpl::cMaxBindAttempts));
  EXPECT_EQ(on([&] { return rpc->state(); }), RpcServiceImpl::BINDING_NAME);
}

TEST_F(RpcServiceTest, AnotherBindErrorLeavesTheServiceBindingWhileCallsStillGo)
{
  norvale::testing::LogCapture log;
  ASSERT_TRUE(
      command(R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"error","code":"hx_WrongParameter","count":1})"));
  makeRegistry();
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(waitFor([&] { return !log.linesWith("stop retryBindEndpointName due to: hx_WrongParameter").empty(); }));
  EXPECT_EQ(logged("auth::bindEndpoint", "in", 2, 300).size(), 1u) << "no retry";
  EXPECT_EQ(on([&] { return rpc->state(); }), RpcServiceImpl::BINDING_NAME);
  EXPECT_FALSE(on([&] { return rpc->isConnected(); }));
  EXPECT_TRUE(on([&] { return rpc->isConnecting(); }));
  onOwner([&] { rpc->rpc2server("loopback::echo", "[\"still\"]", record.onResult("echo"), record.onError("echo")); });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].result, "[\"still\"]");
}

TEST_F(RpcServiceTest, ABindAnswerAfterTheConnectionWentIsIgnored)
{
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"answer","delayMs":300,"count":1})"));
  makeRegistry();
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(waitForState(RpcServiceImpl::BINDING_NAME));
  ASSERT_EQ(logged("auth::bindEndpoint").size(), 1u);
  onOwner([&] { network->setConnected(false); });
  // The endpoint then counts as connecting (it waits for the network).
  ASSERT_TRUE(waitFor([&] { return on([&] { return rpc->state() != RpcServiceImpl::BINDING_NAME; }); }));
  const auto left = on([&] { return rpc->state(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_EQ(on([&] { return rpc->state(); }), left);
  EXPECT_FALSE(on([&] { return rpc->isConnected(); }));
  EXPECT_EQ(on([&] { return rpc->home(); }), "");
}

TEST_F(RpcServiceTest, TheStateFollowsACutConnectionAndAReconnectAsksForThePreviousNameFirst)
{
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"error","code":"dl_WrongLockCode","count":1})"));
  makeRegistry();
  StateWatch watch;
  onOwner([&] {
    watch.rpc = rpc;
    rpc->changeSignal().connect(&watch, &StateWatch::onChange);
  });
  ASSERT_TRUE(connectRpc());
  const std::string first = on([&] { return rpc->home(); });
  ASSERT_TRUE(std::regex_match(first, std::regex("mac-1\\.\\$1234_[0-8]"))) << first;
  const std::string uid = on([&] { return rpc->uid(); });

  ASSERT_TRUE(command("{\"cmd\":\"rpc.cut\",\"name\":\"" + first + "\"}"));
  ASSERT_TRUE(waitForState(RpcServiceImpl::DISCONNECTED));
  ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));
  onOwner([&] { network->setConnected(false); });
  ASSERT_TRUE(connectRpc());
  const auto binds = logged("auth::bindEndpoint");
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(paramsOf(binds[0]), "[\"" + first + "\",\"" + uid + "\"]");
  EXPECT_EQ(on([&] { return rpc->home(); }), first);
  EXPECT_EQ(logged("utils::getServerTime").size(), 1u) << "the time is read anew";
  const auto states = on([&] { return watch.states; });
  const std::vector<int> expected = {RpcServiceImpl::CONNECTED, RpcServiceImpl::DISCONNECTED,
                                     RpcServiceImpl::CONNECTED};
  // Notifications are coalesced, so passing states may be missed; these
  // three come in this order.
  auto next = states.begin();
  for (int state : expected) next = std::find(next, states.end(), state);
  EXPECT_TRUE(next != states.end()) << ::testing::PrintToString(states);
  onOwner([&] { watch.disconnect_all(); });
}

std::atomic<std::int64_t> gWallQs{0};
std::int64_t drivenWallClock() { return gWallQs.load(); }

// The process clock on a wall clock the test moves; put back however the
// test ends.
struct DrivenWallClock {
  DrivenWallClock()
  {
    gWallQs = hx::time::wallClockQs();
    hx::time::setWallClock(&drivenWallClock);
    hx::time::time_qs();  // the switch itself is read here
  }
  ~DrivenWallClock() { hx::time::setWallClock(nullptr); }
  void step(std::int64_t ms)
  {
    gWallQs += ms * 1000;
    hx::time::time_qs();
  }
};

TEST_F(RpcServiceTest, TheServerTimeOffsetIsMeasuredOnceAndCountsOnTheProcessClock)
{
  // 2014-03-05T07:04:09Z with 500 ms.
  const std::int64_t serverMs = 1394003049LL * 1000 + 500;
  ASSERT_TRUE(command(
      R"({"cmd":"rpc.fault","member":"utils::getServerTime","kind":"result","result":["2014-03-05T07:04:09Z",500]})"));
  makeRegistry();
  DrivenWallClock clock;
  const auto processMs = static_cast<std::int64_t>(hx::time::time_ms());
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(waitFor([&] { return on([&] { return rpc->sessionServerTimeOffsetMs() != 0; }); }));
  EXPECT_EQ(on([&] { return rpc->sessionServerTimeOffsetMs(); }), serverMs - processMs);
  EXPECT_EQ(on([&] { return rpc->connectServerTime(); }) == hx::time::DateTime::FromPosixValueMs(serverMs), true)
      << "the name was bound after the time was read";
  clock.step(250);
  EXPECT_TRUE(on([&] { return rpc->currentServerTime(); }) == hx::time::DateTime::FromPosixValueMs(serverMs + 250));
}

TEST_F(RpcServiceTest, AServerTimeThatCannotBeReadLeavesTheOffsetAtZero)
{
  for (const char* result : {R"(["no date",500])", R"(["2014-03-05T07:04:09Z"])", R"({"a":1})"}) {
    SCOPED_TRACE(result);
    ASSERT_TRUE(command(R"({"cmd":"rpc.clear"})"));
    ASSERT_TRUE(command(std::string(R"({"cmd":"rpc.fault","member":"utils::getServerTime","kind":"result","result":)") +
                        result + "}"));
    makeRegistry();
    ASSERT_TRUE(connectRpc());
    // The time is asked before the name; its answer came first.
    EXPECT_EQ(on([&] { return rpc->sessionServerTimeOffsetMs(); }), 0);
    onOwner([&] {
      rpc.reset();
      registry.reset();
      network->setConnected(false);
    });
  }
}

TEST_F(RpcServiceTest, ShutdownFailsPendingCallsAndLaterCallsFindNoConnection)
{
  makeRegistry();
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none"})"));
  onOwner([&] {
    rpc->rpc2server("loopback::echo", "[]", record.onResult("pending"), record.onError("pending"));
    rpc->res2server("loopback::echo", "[]", record.onResult("subscribed"), record.onError("subscribed"));
  });
  ASSERT_EQ(logged("loopback::echo", "in", 2).size(), 2u);
  onOwner([&] { registry->shutdownServices(); });
  ASSERT_TRUE(waitForEvents(2));
  auto events = record.events();
  EXPECT_EQ(events[0].tag, "pending");
  EXPECT_EQ(events[0].error, hx::sl_ObjectIsFinishing);
  EXPECT_EQ(events[1].tag, "subscribed");
  EXPECT_EQ(events[1].error, hx::sl_ObjectIsFinishing);
  bool inside = true;
  onOwner([&] {
    rpc->rpc2server("loopback::echo", "[]", record.onResult("late"), record.onError("late"));
    inside = record.size() != 2;
  });
  EXPECT_FALSE(inside) << "reported after the call returned";
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(record.events()[2].error, hx::sl_NotConnectedToServer);
  EXPECT_EQ(on([&] { return rpc->rcv(); }), nullptr);
}

}  // namespace
