// The JSON-RPC endpoint against the local service program over a real JSON
// channel on 127.0.0.1: calls and replies, time-outs, subscriptions, the
// channel's life, received calls and their answers, what cannot be read,
// and the sequence numbers after the wrap.
#include "LogCapture.h"
#include "support/EndpointFixture.h"
#include "time/Clock.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <atomic>
#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using service::middleware::Addr;
using service::testing::CallRecord;
using service::testing::Endpoint;
using service::testing::EndpointFixture;
using sl::testing::waitFor;

class RpcEndpointTest : public EndpointFixture {};

TEST_F(RpcEndpointTest, AOneShotCallGetsItsResultOrTheErrorReply)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  call(endpoint, "server/loopback::echo", R"(["abc",1,{"k":[true]}])", "echo");
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"error","code":100418,"count":1})"));
  call(endpoint, "server/loopback::echo", "[]", "fault");
  ASSERT_TRUE(waitForEvents(2));
  const auto events = record.events();
  EXPECT_TRUE(events[0].ok);
  EXPECT_EQ(events[0].result, R"(["abc",1,{"k":[true]}])");
  EXPECT_FALSE(events[1].ok);
  EXPECT_EQ(events[1].error, hx::dl_WrongLockCode);
  EXPECT_EQ(on([&] { return endpoint->sentMsgs(); }), 2u);
  EXPECT_EQ(on([&] { return endpoint->recMsgs(); }), 2u);
}

TEST_F(RpcEndpointTest, AnUnansweredCallTimesOutWithinThePeriodOfTheCheck)
{
  constexpr unsigned kTimeOut = 300;
  endpoint = makeEndpoint(kTimeOut);
  ASSERT_TRUE(connect(endpoint));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none"})"));
  const auto sent = std::chrono::steady_clock::now();
  call(endpoint, "server/loopback::echo", "[]", "silent");
  ASSERT_TRUE(waitForEvents(1));
  const auto event = record.events()[0];
  EXPECT_EQ(event.error, hx::sl_TimeOut);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(event.at - sent);
  EXPECT_GE(waited.count(), kTimeOut);
  // One check period (T/10 + 10 ms) late at most, and some room for a
  // loaded machine.
  EXPECT_LE(waited.count(), kTimeOut + kTimeOut / 10 + 10 + 250);
  EXPECT_EQ(on([&] { return endpoint->pendingRpcCount(); }), 0u);
}

std::atomic<std::int64_t> gClockOffsetQs{0};
std::int64_t shiftedClock()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() +
         gClockOffsetQs.load();
}

// Puts the system clock back however the test ends, so that a failed wait
// leaves no shifted clock to the teardown.
struct ShiftedWallClock {
  ShiftedWallClock() { hx::time::setWallClock(&shiftedClock); }
  ~ShiftedWallClock()
  {
    hx::time::setWallClock(nullptr);
    gClockOffsetQs = 0;
  }
};

TEST_F(RpcEndpointTest, SettingTheWallClockNeitherStopsNorHastensTimeOuts)
{
  constexpr unsigned kTimeOut = 400;
  endpoint = makeEndpoint(kTimeOut);
  ASSERT_TRUE(connect(endpoint));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none"})"));
  std::optional<ShiftedWallClock> shifted(std::in_place);
  const auto sent = std::chrono::steady_clock::now();
  call(endpoint, "server/loopback::echo", "[]", "back");
  gClockOffsetQs = -3600LL * 1000 * 1000;  // an hour back
  ASSERT_TRUE(waitForEvents(1)) << "a clock set back stops no time-out";
  const auto back = record.events()[0];
  call(endpoint, "server/loopback::echo", "[]", "forward");
  gClockOffsetQs = 3600LL * 1000 * 1000;  // an hour forward
  ASSERT_TRUE(waitForEvents(2));
  const auto forward = record.events()[1];
  shifted.reset();
  EXPECT_EQ(back.error, hx::sl_TimeOut);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(back.at - sent).count(), kTimeOut);
  EXPECT_EQ(forward.error, hx::sl_TimeOut);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(forward.at - back.at).count(), kTimeOut)
      << "a clock set forward fails no call early";
}

TEST_F(RpcEndpointTest, TheSameTimeOutAgainChangesNothingAndANewOneRestartsTheCheck)
{
  endpoint = makeEndpoint(60000);
  ASSERT_TRUE(connect(endpoint));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none"})"));
  call(endpoint, "server/loopback::echo", "[]", "long");
  onOwner([&] { endpoint->setTimeOutMs(60000); });
  EXPECT_EQ(on([&] { return endpoint->timeOutMs(); }), 60000u);
  std::this_thread::sleep_for(50ms);
  onOwner([&] { endpoint->setTimeOutMs(20); });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].error, hx::sl_TimeOut);
}

TEST_F(RpcEndpointTest, ASubscriptionGetsEveryResultUntilItsErrorAndNothingAfter)
{
  endpoint = makeEndpoint(100);
  ASSERT_TRUE(connect(endpoint));
  std::uint32_t number = 0;
  onOwner([&] {
    number = endpoint->msgFactory().nextSeq();
    endpoint->res(Addr("server/loopback::echoMultiple"), R"(["x",3])", record.onResult("sub"), record.onError("sub"));
  });
  ASSERT_TRUE(waitForEvents(4));
  std::this_thread::sleep_for(150ms);  // longer than the time-out: subscriptions never time out
  const auto events = record.events();
  ASSERT_EQ(events.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i].result, R"(["x"])");
  EXPECT_EQ(events[3].error, hx::sl_EndOfStream);

  // A fourth result with the ended call's number, as a peer might still
  // send it, is counted and goes nowhere.
  const unsigned received = on([&] { return endpoint->recMsgs(); });
  onOwner([&] {
    endpoint->processReceivedMsg(R"({"result":["late"],"id":["",)" + std::to_string(number) + "]}",
                                 Endpoint::Channel());
  });
  EXPECT_EQ(on([&] { return endpoint->recMsgs(); }), received + 1);
  EXPECT_EQ(record.size(), 4u);
}

TEST_F(RpcEndpointTest, CallsSentInARowGetTheirOwnResultsInOrderHoweverTheRepliesWereRead)
{
  // The replies come back many to a read; each reaches its own call, in
  // the order they were sent.
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  constexpr int kCalls = 500;
  onOwner([&] {
    for (int i = 0; i < kCalls; ++i) {
      const std::string tag = std::to_string(i);
      endpoint->rpc(Addr("server/loopback::echo"), "[" + tag + "]", record.onResult(tag), record.onError(tag));
    }
  });
  ASSERT_TRUE(waitForEvents(kCalls));
  const auto events = record.events();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_EQ(events[i].tag, std::to_string(i));
    ASSERT_TRUE(events[i].ok) << i;
    ASSERT_EQ(events[i].result, "[" + std::to_string(i) + "]");
  }
  EXPECT_EQ(on([&] { return endpoint->recMsgs(); }), static_cast<unsigned>(kCalls));
  EXPECT_EQ(on([&] { return endpoint->pendingRpcCount(); }), 0u);
}

TEST_F(RpcEndpointTest, WithoutAChannelACallFailsAfterItReturnedAndUsesNoNumber)
{
  endpoint = makeEndpoint();
  bool reportedInside = true;
  std::uint32_t before = 0, after = 0;
  onOwner([&] {
    before = endpoint->msgFactory().nextSeq();
    endpoint->rpc(Addr("server/loopback::echo"), "[]", record.onResult("early"), record.onError("early"));
    reportedInside = record.size() != 0;
    after = endpoint->msgFactory().nextSeq();
  });
  EXPECT_FALSE(reportedInside);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].error, hx::sl_NotConnectedToServer);
  EXPECT_EQ(after, before);
  EXPECT_EQ(on([&] { return endpoint->sentMsgs(); }), 0u);

  ASSERT_TRUE(connect(endpoint));
  onOwner([&] { endpoint->home("c"); });
  call(endpoint, "server/loopback::echo", "[]", "sent");
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_TRUE(command(R"({"cmd":"log.wait","match":"\"id\":[\"c\",)" + std::to_string(before) +
                      R"(]","direction":"in"})"))
      << "the first request sent has the number the failed call did not use";
}

TEST_F(RpcEndpointTest, WithTwoChannelsCallsFailAsTooManyConnections)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  // A second channel, as a listening owner would add one.
  CallRecord channels;
  Endpoint::Channel second;
  std::mutex lock;
  service::middleware::LocalConnectionFactory* other = nullptr;
  onOwner([&] {
    other = new service::middleware::LocalConnectionFactory(rpcUrl(), network);
    (*other)([&](const Endpoint::Channel& channel) {
      std::lock_guard<std::mutex> hold(lock);
      second = channel;
    }, channels.onError("second"));
  });
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<bool>(second);
  }));
  onOwner([&] { endpoint->addConnection(second); });
  call(endpoint, "server/loopback::echo", "[]", "two");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].error, hx::sl_ToManyConcurrentConnections);
  onOwner([&] { endpoint->resetConnection(second.get()); });
  // Its factory goes only once the channel has finished closing.
  ASSERT_TRUE(waitFor([&] { return second->state() == sl::CLOSED; }));
  onOwner([&] {
    second.reset();
    delete other;
  });
  call(endpoint, "server/loopback::echo", "[]", "one");
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_TRUE(record.events()[1].ok) << "with one channel left calls go out again";
}

TEST_F(RpcEndpointTest, ALostChannelFailsEveryPendingCallOneShotCallsFirst)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none"})"));
  onOwner([&] {
    endpoint->res(Addr("server/loopback::echo"), "[]", record.onResult("res0"), record.onError("res0"));
    endpoint->rpc(Addr("server/loopback::echo"), "[]", record.onResult("rpc1"), record.onError("rpc1"));
    endpoint->rpc(Addr("server/loopback::echo"), "[]", record.onResult("rpc2"), record.onError("rpc2"));
  });
  ASSERT_TRUE(command(R"({"cmd":"log.wait","match":"loopback::echo","direction":"in","count":3})"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.cut","connection":1})"));
  ASSERT_TRUE(waitForEvents(3));
  const auto events = record.events();
  const char* order[] = {"rpc1", "rpc2", "res0"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].tag, order[i]);
    EXPECT_EQ(events[i].error, hx::sl_ConnectionClosed);
  }
  EXPECT_FALSE(on([&] { return endpoint->isConnected(); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(on([&] { return endpoint->connectAttempt(); }), 1u) << "no new attempt until the network changes";
}

TEST_F(RpcEndpointTest, ShutdownFailsWhatIsPendingAndStopsFollowingTheNetwork)
{
  auto* factory = new service::middleware::LocalConnectionFactory(rpcUrl(), network);
  endpoint = makeEndpoint(15000, factory);
  ASSERT_TRUE(connect(endpoint));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none"})"));
  onOwner([&] {
    endpoint->res(Addr("server/loopback::echo"), "[]", record.onResult("res"), record.onError("res"));
    endpoint->rpc(Addr("server/loopback::echo"), "[]", record.onResult("rpc"), record.onError("rpc"));
  });
  onOwner([&] { endpoint->onShutdownBegin(); });
  ASSERT_EQ(record.size(), 2u) << "failed inside the shutdown";
  EXPECT_EQ(record.events()[0].tag, "rpc");
  EXPECT_EQ(record.events()[1].tag, "res");
  for (const auto& event : record.events()) EXPECT_EQ(event.error, hx::sl_ObjectIsFinishing);
  EXPECT_FALSE(on([&] { return endpoint->isConnected(); }));
  EXPECT_TRUE(on([&] { return endpoint->shutdownBegun(); }));

  onOwner([&] { network->setConnected(false); });
  onOwner([&] { network->setConnected(true); });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(on([&] { return factory->connectAttempts(); }), 1u);
  EXPECT_FALSE(on([&] { return endpoint->isConnected(); }));
}

// Holds each attempt's outcome until the test hands it on.
class HoldingFactory : public service::middleware::JSON_ChannelFactory {
public:
  explicit HoldingFactory(const sl::Url& url) : mReal(url, SmartPtr<service::NetworkConnectionService>()) {}
  void operator()(const OnChannel& onChannel, const OnError&) override
  {
    std::lock_guard<std::mutex> hold(mLock);
    const std::size_t index = mAttempts.size();
    mAttempts.push_back({onChannel, Endpoint::Channel()});
    mReal(
        [this, index](const Endpoint::Channel& channel) {
          std::lock_guard<std::mutex> hold(mLock);
          mAttempts[index].channel = channel;
        },
        OnError());
  }
  unsigned int connectAttempts() const override { return mReal.connectAttempts(); }
  bool ready(std::size_t attempts)
  {
    std::lock_guard<std::mutex> hold(mLock);
    if (mAttempts.size() < attempts) return false;
    for (const auto& attempt : mAttempts)
      if (!attempt.channel) return false;
    return true;
  }
  void deliver(std::size_t index)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mAttempts[index].onChannel(mAttempts[index].channel);
    mAttempts[index].channel.reset();
  }

private:
  struct Attempt {
    OnChannel onChannel;
    Endpoint::Channel channel;
  };
  std::mutex mLock;
  std::vector<Attempt> mAttempts;
  service::middleware::LocalConnectionFactory mReal;
};

TEST_F(RpcEndpointTest, AfterAQuickDownAndUpOnlyTheNewerAttemptsChannelIsUsed)
{
  HoldingFactory* factory = nullptr;
  onOwner([&] { factory = new HoldingFactory(rpcUrl()); });
  endpoint = makeEndpoint(15000, factory);
  onOwner([&] { network->setConnected(true); });
  onOwner([&] { network->setConnected(false); });
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(waitFor([&] { return factory->ready(2); }));
  EXPECT_EQ(on([&] { return endpoint->connectAttempt(); }), 3u);
  EXPECT_TRUE(on([&] { return endpoint->isConnecting(); }));
  factory->deliver(1);
  ASSERT_TRUE(waitFor([&] { return on([&] { return endpoint->isConnected(); }); }));
  factory->deliver(0);  // the outdated attempt's channel
  call(endpoint, "server/loopback::echo", "[1]", "after");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_TRUE(record.events()[0].ok) << "one channel: the outdated one was not added";
  EXPECT_FALSE(on([&] { return endpoint->isConnecting(); }));
}

TEST_F(RpcEndpointTest, AnswersReceivedCallsWithTheRequestsId)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  std::vector<std::string> senders;
  onOwner([&] {
    endpoint->rcv().registerHandler("loopback::echo",
                                    [&](const std::string& sender, const std::string& params,
                                        const Endpoint::ResultCallback& onResult, const Endpoint::ErrorCallback&) {
                                      senders.push_back(sender);
                                      onResult(params);
                                    });
  });
  ASSERT_TRUE(bind(endpoint, "c"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.call","method":"c/loopback::echo","params":["x",2]})"));
  EXPECT_TRUE(command(R"({"cmd":"log.wait","match":"{\"result\":[\"x\",2],\"id\":[\"server\",0]}","direction":"in"})"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.call","method":"c/nothing::here","params":[]})"));
  EXPECT_TRUE(command(
      R"({"cmd":"log.wait","match":"{\"error\":[100121,\"sl_UnknownMethod\"],\"id\":[\"server\",1]}","direction":"in"})"));
  EXPECT_EQ(on([&] { return endpoint->lastError(); }), hx::NoError);

  // The endpoint part of the method is not looked at.
  for (const char* method : {"other/loopback::echo", " / loopback :: echo", "loopback::echo", "a/b/loopback::echo"}) {
    const std::size_t before = on([&] { return senders.size(); });
    onOwner([&] {
      endpoint->processReceivedMsg(std::string(R"({"method":")") + method + R"(","params":[],"id":["z",1]})",
                                   Endpoint::Channel());
    });
    EXPECT_EQ(on([&] { return senders.size(); }), before + (std::string(method) == "a/b/loopback::echo" ? 0 : 1))
        << method;
  }
  EXPECT_EQ(on([&] { return senders.front(); }), "server");
}

TEST_F(RpcEndpointTest, AHandlerSeesTheCallersBoundNameAsSender)
{
  endpoint = makeEndpoint();
  extra = makeEndpoint();
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return endpoint->isConnected() && extra->isConnected(); }); }));
  std::string seen;
  onOwner([&] {
    extra->rcv().registerHandler("loopback::echo", [&](const std::string& sender, const std::string& params,
                                                       const Endpoint::ResultCallback& onResult,
                                                       const Endpoint::ErrorCallback&) {
      seen = sender;
      onResult(params);
    });
  });
  ASSERT_TRUE(bind(endpoint, "alpha"));
  ASSERT_TRUE(bind(extra, "beta"));
  call(endpoint, "beta/loopback::echo", R"(["hi"])", "routed");
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(record.events()[2].result, R"(["hi"])");
  EXPECT_EQ(on([&] { return seen; }), "alpha");
}

// A handler registered as a signal: the sender first, then the decoded
// params, then the two answer callbacks.
class Greeter : public hx::delegate::CallBack {
public:
  ~Greeter() override { disconnect_all(); }
  void greet(const std::string& sender, std::string name, unsigned int times,
             const Endpoint::ResultCallback& onResult, const Endpoint::ErrorCallback&)
  {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(sender + ":" + name + ":" + std::to_string(times));
    onResult("[\"hello " + name + "\"]");
  }
  std::mutex lock;
  std::vector<std::string> calls;
};

TEST_F(RpcEndpointTest, ASignalHandlerGetsTheDecodedParamsAndUndecodableParamsGetNoAnswer)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  Greeter greeter;
  onOwner([&] {
    hx::delegate::signal<void(const std::string&, std::string, unsigned int, const Endpoint::ResultCallback&,
                              const Endpoint::ErrorCallback&)>
        handler;
    handler.connect(&greeter, &Greeter::greet);
    endpoint->rcv().registerReceiver("greeter::greet", handler);
  });
  ASSERT_TRUE(bind(endpoint, "g"));
  norvale::testing::LogCapture log;
  ASSERT_TRUE(command(R"({"cmd":"rpc.call","method":"g/greeter::greet","params":["ann",2]})"));
  EXPECT_TRUE(command(R"({"cmd":"log.wait","match":"{\"result\":[\"hello ann\"],\"id\":[\"server\",0]}"})"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.call","method":"g/greeter::greet","params":[2,"ann"]})"));
  // The line names the function and the size of the params, never a value.
  EXPECT_TRUE(waitFor(
      [&] { return !log.linesWith("could not decode the 9 bytes of parameters of greeter::greet").empty(); }));
  EXPECT_TRUE(log.linesWith("ann").empty());
  EXPECT_TRUE(command(R"({"cmd":"log.clear"})"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(service->command(R"({"cmd":"log"})").find("id\\\":[\\\"server\\\",1]"), std::string::npos)
      << "no answer to params that could not be read";
  std::lock_guard<std::mutex> hold(greeter.lock);
  EXPECT_EQ(greeter.calls, (std::vector<std::string>{"server:ann:2"}));
}

TEST_F(RpcEndpointTest, AnAnswerAfterItsChannelClosedIsDroppedAndNoted)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  Endpoint::ResultCallback later;
  std::mutex lock;
  onOwner([&] {
    endpoint->rcv().registerHandler("loopback::echo", [&](const std::string&, const std::string&,
                                                          const Endpoint::ResultCallback& onResult,
                                                          const Endpoint::ErrorCallback&) {
      std::lock_guard<std::mutex> hold(lock);
      later = onResult;
    });
  });
  ASSERT_TRUE(bind(endpoint, "c"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.call","method":"c/loopback::echo","params":[]})"));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return !later.empty();
  }));
  ASSERT_TRUE(command(R"({"cmd":"rpc.cut","name":"c"})"));
  ASSERT_TRUE(waitFor([&] { return !on([&] { return endpoint->isConnected(); }); }));
  // From another thread than the endpoint's.
  std::lock_guard<std::mutex> hold(lock);
  later("[]");
  EXPECT_EQ(on([&] { return endpoint->lastError(); }), hx::sl_ConnectionClosed);
}

TEST_F(RpcEndpointTest, TextsThatCannotBeReadAreLoggedAndCounted)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  norvale::testing::LogCapture log;
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"wrongShape","count":1})"));
  call(endpoint, "server/loopback::echo", "[]", "wrongShape");
  ASSERT_TRUE(waitFor([&] { return on([&] { return endpoint->recMsgs(); }) == 1; }));
  EXPECT_EQ(log.linesWith("could not decode the 21 bytes of a message").size(), 1u);

  // Texts the channel may still deliver whole: no object, no JSON, and a
  // call without its id whose params hold a password. The lines give the
  // size and the called method, never the text.
  onOwner([&] {
    endpoint->processReceivedMsg("[1,2]", Endpoint::Channel());
    endpoint->processReceivedMsg("{\"result\":[oops]}", Endpoint::Channel());
    endpoint->processReceivedMsg(R"({"method":"c/x::runAs","params":[["root","","geheim"]]})", Endpoint::Channel());
  });
  EXPECT_EQ(log.linesWith("could not decode the 5 bytes of a message").size(), 1u);
  EXPECT_EQ(log.linesWith("could not decode the 17 bytes of a message").size(), 1u);
  EXPECT_EQ(log.linesWith("could not decode the 55 bytes of a call of c/x::runAs").size(), 1u);
  for (const char* secret : {"geheim", "oops", "[1,2]"}) EXPECT_TRUE(log.linesWith(secret).empty()) << secret;
  EXPECT_EQ(on([&] { return endpoint->recMsgs(); }), 4u);
  // The call whose reply could not be read still waits (number 0), and
  // one the service leaves unanswered (number 1).
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none","count":1})"));
  call(endpoint, "server/loopback::echo", "[]", "silent");
  ASSERT_TRUE(command(R"({"cmd":"log.wait","match":"loopback::echo","direction":"in","count":2})"));
  // "error" beside "result" is an error reply; another sender name still
  // reaches the call.
  onOwner([&] {
    endpoint->processReceivedMsg(R"({"result":["no"],"error":[100002,"x"],"id":["someone",0]})", Endpoint::Channel());
    endpoint->processReceivedMsg(R"({"result":["yes"],"id":["else",1]})", Endpoint::Channel());
  });
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record.events()[0].tag, "wrongShape");
  EXPECT_EQ(record.events()[0].error, hx::sl_DataContentError);
  EXPECT_EQ(record.events()[1].tag, "silent");
  EXPECT_EQ(record.events()[1].result, R"(["yes"])");
}

// A result already in compact form is handed on as it came, any other is
// written anew from the parsed text; either way the callback sees the same
// text, and a text the reader refuses (the member fine, the rest not, or
// nested past the reader's bound) gives nothing.
TEST_F(RpcEndpointTest, AResultReachesItsCallbackInCompactFormHoweverItWasSpelt)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none","count":1})"));
  std::uint32_t number = 0;
  onOwner([&] {
    number = endpoint->msgFactory().nextSeq();
    endpoint->res(Addr("server/loopback::echo"), "[]", record.onResult("sub"), record.onError("sub"));
  });
  ASSERT_TRUE(command(R"({"cmd":"log.wait","match":"loopback::echo","direction":"in"})"));
  const std::string id = ",\"id\":[\"\"," + std::to_string(number) + "]}";
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> result;
  } cases[] = {
      {"compact with escapes", "{\"result\":[\"a\\nb\\\"\\\\\\u0001\xC3\xA4\",-1,[true,null]]" + id,
       "[\"a\\nb\\\"\\\\\\u0001\xC3\xA4\",-1,[true,null]]"},
      {"blanks and a real", "{\"result\":[ \"a\" , 0.50 ]" + id, "[\"a\",0.5]"},
      {"escapes the writer does not use", "{\"result\":[\"\\u0041\\/\\u000a\"]" + id, "[\"A/\\n\"]"},
      {"nested as deep as the reader takes", "{\"result\":" + nested(998) + id, nested(998)},
      {"a trailing comma after the member", "{\"result\":[\"x\"]," + id.substr(1, id.size() - 2) + ",}", std::nullopt},
      {"nested past the reader's bound", "{\"result\":" + nested(1000) + id, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = record.size();
    onOwner([&] { endpoint->processReceivedMsg(c.text, Endpoint::Channel()); });
    if (!c.result) {
      EXPECT_EQ(record.size(), before);
      continue;
    }
    ASSERT_EQ(record.size(), before + 1);
    EXPECT_TRUE(record.events().back().ok);
    EXPECT_EQ(record.events().back().result, *c.result);
  }
}

TEST_F(RpcEndpointTest, AfterTheWrapANumberHeldByASubscriptionIsSkipped)
{
  endpoint = makeEndpoint();
  ASSERT_TRUE(connect(endpoint));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"none","count":1})"));
  onOwner([&] {
    endpoint->msgFactory().setNextSeq(0);
    endpoint->res(Addr("server/loopback::echo"), "[]", record.onResult("held"), record.onError("held"));
    endpoint->msgFactory().setNextSeq(4294967295u);
  });
  call(endpoint, "server/loopback::echo", "[\"last\"]", "last");
  call(endpoint, "server/loopback::echo", "[\"wrapped\"]", "wrapped");
  ASSERT_TRUE(waitForEvents(2));
  const auto events = record.events();
  EXPECT_EQ(events[0].tag, "last");
  EXPECT_EQ(events[1].tag, "wrapped");
  EXPECT_EQ(events[1].result, "[\"wrapped\"]");
  EXPECT_EQ(on([&] { return endpoint->msgFactory().nextSeq(); }), 2u) << "0 was passed over";
  EXPECT_EQ(on([&] { return endpoint->pendingResCount(); }), 1u);
}

}  // namespace

namespace {

TEST(RpcEndpointTimeOuts, AfterTheWrapTheCallsFromBeforeItAreTheOldest)
{
  using Pending = std::map<std::uint32_t, Endpoint::PendingCall>;
  Pending pending;
  pending[4294967294u].mCreated = 100;  // sent before the wrap
  pending[4294967295u].mCreated = 200;
  pending[0].mCreated = 300;  // after it
  pending[1].mCreated = 400;
  EXPECT_EQ(Endpoint::oldestExpired(pending, 2, 1000, 850), 4294967294u);
  EXPECT_EQ(Endpoint::oldestExpired(pending, 2, 1000, 900), std::nullopt) << "the oldest is young enough";
  pending.erase(4294967294u);
  pending.erase(4294967295u);
  EXPECT_EQ(Endpoint::oldestExpired(pending, 2, 1000, 650), 0u);
  EXPECT_EQ(Endpoint::oldestExpired(Pending(), 0, 1000, 0), std::nullopt);
}

}  // namespace
