// The loopback service against the local service: the server's echo calls
// answered (with the cut of long streams), the echo calls sent, and echoes
// to another client through the server.
#include "LogCapture.h"
#include "support/RpcServiceFixture.h"

#include <atomic>
#include <thread>

namespace {

using service::LoopbackService;
using service::testing::RpcServiceFixture;
using sl::testing::waitFor;

class LoopbackServiceTest : public RpcServiceFixture {
protected:
  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    makeRegistry();
    loopback = serviceOf<LoopbackService>();
  }
  void TearDown() override
  {
    onOwner([&] { loopback.reset(); });
    RpcServiceFixture::TearDown();
  }
  // The server calls `member` on this program with `params`; the id it used.
  std::string serverCalls(const std::string& member, const std::string& params)
  {
    const std::string answer = service->command(R"({"cmd":"rpc.call","method":")" + on([&] { return rpc->home(); }) +
                                                "/" + member + R"(","params":)" + params + "}");
    const auto parsed = boost::json::parse(answer);
    return "[\"server\"," + std::to_string(parsed.at("id").as_int64()) + "]";
  }

  SmartPtr<LoopbackService> loopback;
};

TEST_F(LoopbackServiceTest, TheServersEchoCallsAreAnswered)
{
  ASSERT_TRUE(connectRpc());
  struct Case {
    const char* member;
    const char* params;
    std::vector<std::string> answers;  // every reply, in order
  };
  const std::string end = R"("error":[100208,"sl_EndOfStream"])";
  const Case cases[] = {
      {"loopback::echo", R"(["abc"])", {R"("result":["abc"])"}},
      {"loopback::echo_wo_args", R"(["ignored",7])", {R"("result":[])"}},
      {"loopback::echoMultiple", R"(["t",0])", {end}},
      {"loopback::echoMultiple", R"(["t",3])", {R"("result":["t"])", R"("result":["t"])", R"("result":["t"])", end}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.params);
    ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));
    const std::string id = serverCalls(c.member, c.params);
    const auto replies = logged("\"id\":" + id, "in", c.answers.size());
    ASSERT_EQ(replies.size(), c.answers.size());
    for (std::size_t i = 0; i < replies.size(); ++i)
      EXPECT_EQ(replies[i], "{" + c.answers[i] + ",\"id\":" + id + "}");
    EXPECT_EQ(logged("\"id\":" + id, "in", c.answers.size() + 1, 200).size(), c.answers.size());
  }
}

TEST_F(LoopbackServiceTest, AnEchoMultipleAboveTheLimitIsCutAndEnded)
{
  // Another client asks this one through the server, as any client can.
  norvale::testing::LogCapture log;
  extra = makeEndpoint();
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(waitFor([&] { return on([&] { return extra->isConnected(); }); }));
  ASSERT_TRUE(bind(extra, "caller"));
  std::atomic<unsigned> answers{0};
  const std::string home = on([&] { return rpc->home(); });
  onOwner([&] {
    extra->res(service::middleware::Addr(home + "/loopback::echoMultiple"), R"(["t",4294967295])",
               [&](const std::string& result) {
                 if (result == R"(["t"])") ++answers;
               },
               record.onError("stream"));
  });
  ASSERT_TRUE(waitFor([&] { return record.size() == 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(record.events()[1].error, hx::sl_EndOfStream);
  EXPECT_EQ(answers.load(), LoopbackService::cMaxEchoMultipleAnswers);
  EXPECT_EQ(log.linesWith("cut at 10000").size(), 1u);
}

TEST_F(LoopbackServiceTest, TheEchoVariantsSendTheirValuesAndGetThemBack)
{
  ASSERT_TRUE(connectRpc());
  std::vector<std::string> got;
  auto note = [&](const std::string& what) { got.push_back(what); };
  onOwner([&] {
    loopback->echo([&] { note("done"); }, record.onError("plain"));
    loopback->echo(std::string("one"), LoopbackService::OnText(), record.onError("unheard"));
    loopback->echo(std::string("two"), [&](const std::string& text) { note("text " + text); }, record.onError("text"));
    loopback->echo(std::string("a"), std::string("b"),
                   [&](const std::string& first, const std::string& second) { note("two " + first + second); },
                   record.onError("two"));
    loopback->echo(LoopbackService::TextMap(), [&](const LoopbackService::TextMap& map) {
      note("empty map " + std::to_string(map.size()));
    }, record.onError("empty"));
    loopback->echo(LoopbackService::TextMap{{"k", "v"}}, [&](const LoopbackService::TextMap& map) {
      note("map " + map.at("k"));
    }, record.onError("map"));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return got.size(); }) == 5; }));
  EXPECT_EQ(on([&] { return got; }),
            (std::vector<std::string>{"done", "text two", "two ab", "empty map 0", "map v"}));
  EXPECT_EQ(record.size(), 0u);
  const auto sent = logged("server/loopback::echo\"", "in", 6);
  ASSERT_EQ(sent.size(), 6u);
  const char* const params[] = {"[]", R"(["one"])", R"(["two"])", R"(["a","b"])", "[[]]", R"([[["k","v"]]])"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(paramsOf(sent[i]), params[i]);
}

TEST_F(LoopbackServiceTest, AnEchoMultipleStreamGivesEveryTextThenItsEnd)
{
  ASSERT_TRUE(connectRpc());
  onOwner([&] { loopback->echoMultiple("x", 3, record.onResult("stream"), record.onError("stream")); });
  ASSERT_TRUE(waitForEvents(4));
  const auto events = record.events();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i].result, "x");
  EXPECT_EQ(events[3].error, hx::sl_EndOfStream);
  EXPECT_EQ(paramsOf(logged("loopback::echoMultiple")[0]), R"(["x",3])");
}

TEST_F(LoopbackServiceTest, AnAnswerThatCannotBeDecodedEndsTheCallWithAnError)
{
  norvale::testing::LogCapture log;
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"result","result":[17],"count":1})"));
  bool succeeded = false;
  onOwner([&] { loopback->echo(std::string("t"), [&](const std::string&) { succeeded = true; }, record.onError("bad")); });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].error, hx::sl_DataContentError);
  EXPECT_FALSE(on([&] { return succeeded; }));
  EXPECT_EQ(log.linesWith("could not decode the 4 bytes of a result").size(), 1u);
}

TEST_F(LoopbackServiceTest, WithoutTheLinkAnEchoFailsLaterAndNeverSucceeds)
{
  bool succeeded = false;
  bool inside = true;
  onOwner([&] {
    loopback->echo([&] { succeeded = true; }, record.onError("down"));
    inside = record.size() != 0;
  });
  EXPECT_FALSE(inside);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].error, hx::sl_NotConnectedToServer);
  EXPECT_FALSE(on([&] { return succeeded; }));
}

TEST_F(LoopbackServiceTest, AnEchoToAnotherClientIsAnsweredByItAndToAnAbsentOneEndsWithTheServersError)
{
  extra = makeEndpoint();
  onOwner([&] {
    extra->rcv().registerReceiver("loopback::echo_wo_args",
                                  hx::delegate::bind(&LoopbackService::onEchoRequest_wo_Args));
  });
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(waitFor([&] { return on([&] { return extra->isConnected(); }); }));
  ASSERT_TRUE(bind(extra, "peer"));  // one record event
  onOwner([&] {
    loopback->echo2client("peer", [&] { record.onResult("peer")("[]"); }, record.onError("peer"));
    loopback->echo2client("absent", [&] { record.onResult("absent")("[]"); }, record.onError("absent"));
  });
  ASSERT_TRUE(waitForEvents(3));
  std::map<std::string, service::testing::CallRecord::Event> byTag;
  for (const auto& event : record.events()) byTag[event.tag] = event;
  ASSERT_EQ(byTag.count("peer") + byTag.count("absent"), 2u);
  EXPECT_TRUE(byTag["peer"].ok);
  EXPECT_FALSE(byTag["absent"].ok);
  EXPECT_EQ(byTag["absent"].error, hx::sl_UnknownObject);
  const auto routed = logged("peer/loopback::echo_wo_args");
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(paramsOf(routed[0]), "[]");
}

}  // namespace
