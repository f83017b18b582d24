#include "mem/MemoryAtomList.h"
#include "support/FakeLowerLayer.h"
#include "support/TransportTesting.h"
#include "transport/Channels/HandshakeLayerBase.h"

#include <gtest/gtest.h>

namespace {

using sl::testing::FakeLowerLayer;
using sl::testing::QueueThread;
using sl::testing::RecordingTop;

// The smallest handshake: the connecting side says "HI", either side then
// waits for "OK"; anything else is a protocol failure.
class PingLayer : public sl::HandshakeLayerBase {
public:
  void startHandshake() override
  {
    HandshakeLayerBase::startHandshake();
    if (is(sl::CONNECTING)) write(pack("HI"), ErrorCallback());
  }
  void continueHandshake() override
  {
    hx::mem::MemoryAtomList answer;
    if (read(2, &answer) != hx::NoError) return;
    std::string text;
    answer.peek(text);
    if (text == "OK")
      finishHandshake(hx::NoError);
    else
      abortHandshake(hx::sl_UnsupportedProtocol);
  }
};

// What one opening reported, with the thread check: results never run inside
// the call that caused them.
struct Results {
  int successes = 0;
  std::vector<hx::ErrorID> errors;
  bool inCall = false;
  bool reportedInCall = false;

  sl::TransportLayer::SuccessCallback success()
  {
    return [this] {
      reportedInCall |= inCall;
      ++successes;
    };
  }
  sl::TransportLayer::ErrorCallback error()
  {
    return [this](hx::ErrorID e) {
      reportedInCall |= inCall;
      errors.push_back(e);
    };
  }
};

// top (recording) -> ping layer -> fake lower, all on one worker thread.
class HandshakeLayerBaseTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    onWorker([this] {
      top = new RecordingTop;
      ping = new PingLayer;
      fake = new FakeLowerLayer;
      top->append(SmartPtr<sl::TransportLayer>(ping));
      top->append(SmartPtr<sl::TransportLayer>(fake));
    });
  }
  void TearDown() override
  {
    onWorker([this] { top.reset(); });
  }

  // Runs `fn` on the worker, marking the results as inside a call, then lets
  // everything it posted run (posted calls may post once more).
  void onWorker(const std::function<void()>& fn, Results* results = nullptr)
  {
    ASSERT_TRUE(worker.run([&] {
      if (results) results->inCall = true;
      fn();
      if (results) results->inCall = false;
    }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.run([] {}));
  }

  void connect(Results& results)
  {
    onWorker([&] { ping->connect(results.success(), results.error()); }, &results);
  }

  QueueThread worker;
  SmartPtr<RecordingTop> top;
  PingLayer* ping = nullptr;
  FakeLowerLayer* fake = nullptr;
};

TEST_F(HandshakeLayerBaseTest, ASecondOpeningGetsWrongStateAndTheFirstCompletesWithItsOwnResult)
{
  Results first;
  Results second;
  connect(first);
  EXPECT_EQ(ping->state(), sl::CONNECTING);
  onWorker([&] { ping->connect(second.success(), second.error()); }, &second);
  EXPECT_EQ(second.errors, (std::vector<hx::ErrorID>{hx::sl_WrongState}));
  EXPECT_EQ(first.successes + first.errors.size(), 0u);

  onWorker([&] { fake->deliver("OK"); }, &first);
  EXPECT_EQ(first.successes, 1);
  EXPECT_TRUE(first.errors.empty());
  EXPECT_EQ(ping->state(), sl::CONNECTED);

  Results third;
  onWorker([&] { ping->accept(third.success(), third.error()); }, &third);
  EXPECT_EQ(third.errors, (std::vector<hx::ErrorID>{hx::sl_WrongState}));
  EXPECT_EQ(third.successes, 0);
  EXPECT_EQ(fake->writes(), (std::vector<std::string>{"HI"}));
  EXPECT_FALSE(first.reportedInCall || second.reportedInCall || third.reportedInCall);
}

TEST_F(HandshakeLayerBaseTest, ACloseDuringTheHandshakeEndsItWithTheCloseReasonAndNotTheLayerAbove)
{
  struct Case {
    hx::ErrorID closeWith;
    hx::ErrorID reported;
  };
  for (const Case& c : {Case{hx::NoError, hx::sl_ConnectionClosed}, Case{hx::sl_DisconnectByUser, hx::sl_DisconnectByUser}}) {
    SCOPED_TRACE(c.closeWith);
    TearDown();
    SetUp();
    Results results;
    connect(results);
    ASSERT_TRUE(ping->isHandshaking());
    onWorker([&] { ping->close(c.closeWith); }, &results);
    EXPECT_EQ(results.errors, (std::vector<hx::ErrorID>{c.reported}));
    EXPECT_EQ(results.successes, 0);
    EXPECT_EQ(ping->state(), sl::CLOSED);
    EXPECT_TRUE(top->closes().empty());
    EXPECT_FALSE(results.reportedInCall);
  }
}

TEST_F(HandshakeLayerBaseTest, AProtocolFailureTravelsTheClosePathAndLaterBytesChangeNothing)
{
  Results results;
  connect(results);
  // The close is requested at once; what arrives before it comes back is
  // not looked at, so it cannot turn the outcome round.
  onWorker([&] {
    fake->deliver("NO");
    fake->deliver("OK");
  }, &results);
  EXPECT_EQ(fake->closeRequests(), (std::vector<hx::ErrorID>{hx::sl_UnsupportedProtocol}));
  EXPECT_EQ(results.errors, (std::vector<hx::ErrorID>{hx::sl_UnsupportedProtocol}));
  EXPECT_EQ(results.successes, 0);
  EXPECT_TRUE(top->closes().empty());
  EXPECT_EQ(top->readableCalls(), 0);
}

TEST_F(HandshakeLayerBaseTest, ACloseAfterTheHandshakeReachesTheLayerAboveAndNoResultAgain)
{
  Results results;
  connect(results);
  onWorker([&] { fake->deliver("OK"); });
  onWorker([&] { fake->peerClosed(hx::sl_ConnectionClosed); });
  EXPECT_EQ(top->closes(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
  EXPECT_EQ(ping->state(), sl::CLOSED);
  EXPECT_EQ(results.successes, 1);
  EXPECT_TRUE(results.errors.empty());
}

TEST_F(HandshakeLayerBaseTest, PayloadBehindTheLastHandshakeBytesReachesTheLayerAboveInTheSameDelivery)
{
  Results results;
  connect(results);
  int successesDuringDelivery = -1;
  std::string seenDuringDelivery;
  onWorker([&] {
    fake->deliver("O");
    EXPECT_EQ(top->readableCalls(), 0);
    fake->deliver("K[1]");
    seenDuringDelivery = top->received();
    successesDuringDelivery = results.successes;
  });
  EXPECT_EQ(seenDuringDelivery, "[1]");
  EXPECT_EQ(successesDuringDelivery, 0);
  EXPECT_EQ(results.successes, 1);
}

TEST_F(HandshakeLayerBaseTest, AFailingLowerLayerMeansNoHandshakeBytesAndItsCode)
{
  onWorker([this] { fake->failOpeningWith(hx::sl_ConnectionRefused); });
  Results results;
  connect(results);
  EXPECT_EQ(results.errors, (std::vector<hx::ErrorID>{hx::sl_ConnectionRefused}));
  EXPECT_EQ(results.successes, 0);
  EXPECT_TRUE(fake->writes().empty());
  EXPECT_EQ(ping->state(), sl::CLOSED);
  EXPECT_FALSE(results.reportedInCall);
}

TEST_F(HandshakeLayerBaseTest, CallbacksStillHeldBelowDoNothingOnceTheLayerIsGone)
{
  Results results;
  onWorker([&] {
    ping->connect(results.success(), results.error());
    // The success posted by the fake layer arrives after the stack is gone.
    top.reset();
  });
  EXPECT_EQ(results.successes + results.errors.size(), 0u);
}

TEST(HandshakeLayerBase, BaseAnswers)
{
  QueueThread worker;
  ASSERT_TRUE(worker.run([] {
    SmartPtr<PingLayer> layer(new PingLayer);
    EXPECT_TRUE(layer->isInitialized());
    std::string line = "kept";
    EXPECT_FALSE(layer->waitLine(&line, "x"));
    EXPECT_EQ(line, "kept");
    EXPECT_TRUE(sl::HandshakeLayerBase::pack("").empty());
    EXPECT_EQ(sl::HandshakeLayerBase::pack(std::string("a\0b", 3)).size(), 3u);
    EXPECT_EQ(layer->state(), sl::CLOSED);
  }));
}

}  // namespace
