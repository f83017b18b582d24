// The rpc listener driven by JSON clients of the test: framing, the
// server's own methods, routing between bound clients, server calls,
// scripted faults and the call log.
#include "support/RpcServiceTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

using namespace std::chrono_literals;
using nsvc::test::TestLineClient;

namespace {

class RpcServerTest : public nsvc::test::RpcServiceTest {
protected:
  // A client bound under `name`.
  std::unique_ptr<TestLineClient> bound(const std::string& name)
  {
    auto client = this->client();
    EXPECT_EQ(client->ask(R"({"method":"server/auth::bindEndpoint","params":[")" + name + R"(","uid"],"id":[")" +
                          name + R"(",0]})"),
              R"({"result":[")" + name + R"("],"id":[")" + name + R"(",0]})");
    return client;
  }
};

TEST_F(RpcServerTest, ServesTheServersOwnMethods)
{
  start();
  auto c = client();
  const std::pair<std::string, std::string> cases[] = {
    {R"({"method":"server/loopback::echo","params":["abc",1],"id":["c",3]})", R"({"result":["abc",1],"id":["c",3]})"},
    {R"({"method":"server/loopback::echo","params":[ 1.50, {"a" : [ true ] } ],"id":["c",4]})",
     R"({"result":[1.50,{"a":[true]}],"id":["c",4]})"},
    {R"({"method":"server/loopback::echo_wo_args","params":["x"],"id":["c",5]})", R"({"result":[],"id":["c",5]})"},
    {R"({"method":"server/utils::getServerAddress","params":[],"id":["c",6]})",
     R"({"result":["127.0.0.1"],"id":["c",6]})"},
    {R"({"method":"server/legacy::anything","params":[],"id":["c",3]})",
     R"({"error":[100121,"sl_UnknownMethod"],"id":["c",3]})"},
    {R"({"method":"server/auth::anything","params":[],"id":["c",7]})",
     R"({"error":[100121,"sl_UnknownMethod"],"id":["c",7]})"},
    {R"({"method":" server / loopback :: echo ","params":["t"],"id":["c",8]})", R"({"result":["t"],"id":["c",8]})"},
    {R"({"method":"server/loopback::echoMultiple","params":["x",10001],"id":["c",9]})",
     R"({"error":[100518,"hx_WrongParameter"],"id":["c",9]})"},
    {R"({"method":"server/loopback::echoMultiple","params":["x",0],"id":["c",10]})",
     R"({"error":[100208,"sl_EndOfStream"],"id":["c",10]})"},
    {R"({"method":"server/auth::bindEndpoint","params":[],"id":["c",11]})",
     R"({"error":[100518,"hx_WrongParameter"],"id":["c",11]})"},
  };
  for (const auto& [request, answer] : cases) {
    ASSERT_TRUE(c->send(request + "\n"));
    EXPECT_EQ(c->line(), answer) << request;
  }

  ASSERT_TRUE(c->send(R"({"method":"server/loopback::echoMultiple","params":["x",3],"id":["c",12]})"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c->line(), R"({"result":["x"],"id":["c",12]})");
  EXPECT_EQ(c->line(), R"({"error":[100208,"sl_EndOfStream"],"id":["c",12]})");

  ASSERT_TRUE(c->send(R"({"method":"server/utils::getServerTime","params":[],"id":["c",13]})"));
  const auto time = c->line();
  ASSERT_TRUE(time);
  EXPECT_TRUE(std::regex_match(*time, std::regex(R"(\{"result":\["\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ",\d{1,3}\],"id":\["c",13\]\})")))
    << *time;
}

TEST_F(RpcServerTest, CutsTextsWhereverTheyAreSplitOrJoined)
{
  start();
  auto c = client();
  // Braces, brackets and escaped quotes inside strings do not count.
  const std::string request = R"({"method":"server/loopback::echo","params":["{[\"}]\\",2],"id":["c",1]})";
  const std::string answer = R"({"result":["{[\"}]\\",2],"id":["c",1]})";
  for (std::size_t at = 1; at < request.size(); ++at) {
    ASSERT_TRUE(c->send(request.substr(0, at)));
    if (at % 16 == 0) {
      EXPECT_TRUE(c->silentFor(5ms)) << "nothing before the text is whole";
    }
    ASSERT_TRUE(c->send(request.substr(at)));
    ASSERT_EQ(c->line(), answer) << "split at " << at;
  }
  ASSERT_TRUE(c->send(" \n" + request + "\r\n]} 42 \"a{\" " + request + "\n"));
  EXPECT_EQ(c->line(), answer);
  EXPECT_EQ(c->line(), answer);
  EXPECT_TRUE(c->silentFor(50ms)) << "each text is answered once";
}

TEST_F(RpcServerTest, DropsTextsOfAnotherShapeAndClosesOnlyAConnectionThatSendsTooMuch)
{
  config_.rpc.maxMessageBytes = 1000;
  start();
  auto c = client();
  const std::string shapes[] = {
    "[1,2]",
    R"({"foo":1})",
    R"({"method":"server/loopback::echo","params":{},"id":["c",1]})",
    R"({"method":"server/loopback::echo","params":[],"id":"c"})",
    R"({"method":"server/loopback::echo","params":[],"id":[1,2]})",
    R"({"method":7,"params":[],"id":["c",1]})",
    R"({"result":3,"id":["c",1]})",
    R"({"method":"server/loopback::echo" oops})",
  };
  for (const auto& text : shapes)
    ASSERT_TRUE(c->send(text));
  ASSERT_TRUE(c->send(R"({"method":"server/loopback::echo","params":["ok"],"id":["c",2]})"));
  EXPECT_EQ(c->line(), R"({"result":["ok"],"id":["c",2]})") << "none of the others was answered";
  const std::string dropped = command(R"({"cmd":"log.wait","match":"dropped","count":8,"timeoutMs":2000})");
  EXPECT_NE(dropped.find(R"("ok":true)"), std::string::npos) << dropped;

  auto other = client();
  ASSERT_TRUE(c->send(R"({"method":"server/loopback::echo","params":[")" + std::string(1000, 'a')));
  EXPECT_TRUE(c->closedWithin(2s));
  EXPECT_EQ(other->ask(R"({"method":"server/loopback::echo","params":[],"id":["o",1]})"),
            R"({"result":[],"id":["o",1]})");
}

TEST_F(RpcServerTest, BindsEachNameToOneOpenConnection)
{
  start();
  auto a = bound("alice");
  auto b = client();
  EXPECT_EQ(b->ask(R"({"method":"server/auth::bindEndpoint","params":["alice","u"],"id":["b",1]})"),
            R"({"error":[100418,"dl_WrongLockCode"],"id":["b",1]})");
  EXPECT_EQ(b->ask(R"({"method":"server/auth::bindEndpoint","params":["server","u"],"id":["b",2]})"),
            R"({"error":[100418,"dl_WrongLockCode"],"id":["b",2]})");

  // Binding again gives up the old name.
  EXPECT_EQ(a->ask(R"({"method":"server/auth::bindEndpoint","params":["alice2","u"],"id":["alice",1]})"),
            R"({"result":["alice2"],"id":["alice",1]})");
  EXPECT_EQ(b->ask(R"({"method":"server/auth::bindEndpoint","params":["alice","u"],"id":["b",3]})"),
            R"({"result":["alice"],"id":["b",3]})");

  a->close();
  ASSERT_NE(command(R"({"cmd":"log.wait","match":"closed","direction":"note"})").find(R"("ok":true)"),
            std::string::npos);
  auto c = client();
  EXPECT_EQ(c->ask(R"({"method":"server/auth::bindEndpoint","params":["alice2","u"],"id":["c",1]})"),
            R"({"result":["alice2"],"id":["c",1]})")
    << "a closed connection's name is free at once";
}

TEST_F(RpcServerTest, RoutesCallsAndSubscriptionsBetweenClientsWithTheIdUnchanged)
{
  start();
  auto a = bound("a");
  auto b = bound("b");
  const std::string call = R"({"method":"b/loopback::echo","params":["hi"],"id":["a",7]})";
  ASSERT_TRUE(a->send(call));
  EXPECT_EQ(b->line(), call) << "the callee sees the caller in the id";
  ASSERT_TRUE(b->send(R"({"result":["hi"],"id":["a",7]})"));
  EXPECT_EQ(a->line(), R"({"result":["hi"],"id":["a",7]})");

  // The other way, as a subscription: every reply goes back until an error.
  const std::string subscribe = R"({"method":"a/kvs::subscribe","params":[],"id":["b",9]})";
  ASSERT_TRUE(b->send(subscribe));
  EXPECT_EQ(a->line(), subscribe);
  for (const char* text : {R"({"result":[1],"id":["b",9]})", R"({"result":[2],"id":["b",9]})",
                           R"({"error":[100208,"sl_EndOfStream"],"id":["b",9]})"}) {
    ASSERT_TRUE(a->send(text));
    EXPECT_EQ(b->line(), text);
  }
  ASSERT_TRUE(a->send(R"({"result":[3],"id":["b",9]})"));
  EXPECT_TRUE(b->silentFor(100ms)) << "the error ended the call";
}

TEST_F(RpcServerTest, FailsCallsThatCannotBeRoutedOrNameAnotherSender)
{
  start();
  auto a = bound("a");
  auto b = bound("b");
  ASSERT_TRUE(a->send(R"({"method":"b/loopback::echo","params":[],"id":["a",1]})"));
  ASSERT_TRUE(b->line());
  b->close();
  EXPECT_EQ(a->line(), R"({"error":[100200,"sl_ConnectionClosed"],"id":["a",1]})") << "the callee left mid-call";

  EXPECT_EQ(a->ask(R"({"method":"nobody/loopback::echo","params":[],"id":["a",2]})"),
            R"({"error":[100120,"sl_UnknownObject"],"id":["a",2]})");
  EXPECT_EQ(a->ask(R"({"method":"server/loopback::echo","params":[],"id":["mallory",3]})"),
            R"({"error":[100221,"sl_WrongID"],"id":["mallory",3]})");
  auto unbound = client();
  EXPECT_EQ(unbound->ask(R"({"method":"a/loopback::echo","params":[],"id":["a",4]})"),
            R"({"error":[100221,"sl_WrongID"],"id":["a",4]})")
    << "a connection without a name cannot speak for one";
  EXPECT_TRUE(a->silentFor(50ms));
}

TEST_F(RpcServerTest, CallsABoundClientOnCommandAndLogsItsAnswers)
{
  start();
  auto c = bound("c");
  const std::string answer = command(R"({"cmd":"rpc.call","method":"c/loopback::echo","params":["x"]})");
  EXPECT_EQ(answer, R"({"ok":true,"id":0})");
  EXPECT_EQ(c->line(), R"({"method":"c/loopback::echo","params":["x"],"id":["server",0]})");
  ASSERT_TRUE(c->send(R"({"result":["x"],"id":["server",0]})"));
  const std::string logged =
    command(R"({"cmd":"log.wait","match":"{\"result\":[\"x\"],\"id\":[\"server\",0]}","direction":"in"})");
  EXPECT_NE(logged.find(R"("ok":true)"), std::string::npos) << logged;
  EXPECT_NE(logged.find(R"("name":"c")"), std::string::npos) << logged;

  EXPECT_NE(command(R"({"cmd":"rpc.call","method":"nobody/loopback::echo","params":[]})").find(R"("ok":false)"),
            std::string::npos);
  EXPECT_NE(command(R"({"cmd":"log.clear"})").find(R"("ok":true)"), std::string::npos);
  EXPECT_EQ(command(R"({"cmd":"log"})"), R"({"ok":true,"entries":[]})");
}

TEST_F(RpcServerTest, AnswersAsScriptedPerMemberText)
{
  start();
  auto c = client();
  const std::string echo = R"({"method":"server/loopback::echo","params":["e"],"id":["c",5]})";
  const std::string normal = R"({"result":["e"],"id":["c",5]})";
  struct Case {
    std::string fault;
    std::vector<std::string> answers;  // then silence
  };
  const Case cases[] = {
    {R"("kind":"error","code":"sl_TimeOut")", {R"({"error":[100001,"sl_TimeOut"],"id":["c",5]})"}},
    {R"("kind":"error","code":4711)", {R"x({"error":[4711,"unknown ErrorID id (4711)"],"id":["c",5]})x"}},
    {R"("kind":"result","result":{"no":"array"})", {R"({"result":{"no":"array"},"id":["c",5]})"}},
    {R"("kind":"none")", {}},
    {R"("kind":"notJson")", {R"({"result":[oops,"id":["c",5]})"}},
    {R"("kind":"wrongShape")", {R"({"result":[],"id":"c"})"}},
    {R"("kind":"unknownId")", {R"({"result":["e"],"id":["c",2147483653]})"}},
    {R"("kind":"twice")", {normal, normal}},
    {R"("kind":"answer","delayMs":100)", {normal}},
  };
  for (const auto& [fault, answers] : cases) {
    ASSERT_EQ(command(R"({"cmd":"rpc.fault","member":"loopback::echo","count":1,)" + fault + "}"), R"({"ok":true})")
      << fault;
    ASSERT_TRUE(c->send(echo));
    for (const auto& answer : answers)
      EXPECT_EQ(c->line(), answer) << fault;
    EXPECT_TRUE(c->silentFor(30ms)) << fault;
    EXPECT_EQ(c->ask(echo), normal) << "the fault held for one call: " << fault;
  }

  ASSERT_EQ(command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"close"})"), R"({"ok":true})");
  ASSERT_TRUE(c->send(echo));
  EXPECT_TRUE(c->closedWithin(2s));
  auto again = client();
  ASSERT_TRUE(again->send(echo));
  EXPECT_TRUE(again->closedWithin(2s)) << "without a count the fault holds for every call";
  EXPECT_EQ(command(R"({"cmd":"rpc.clear"})"), R"({"ok":true})");
  auto third = client();
  EXPECT_EQ(third->ask(echo), normal);
}

TEST_F(RpcServerTest, ScriptsTheBindAndTheServerTime)
{
  start();
  auto c = client();
  command(R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"error","code":100418,"count":2})");
  const std::string bind = R"({"method":"server/auth::bindEndpoint","params":["n","u"],"id":["n",1]})";
  EXPECT_EQ(c->ask(bind), R"({"error":[100418,"dl_WrongLockCode"],"id":["n",1]})");
  EXPECT_EQ(c->ask(bind), R"({"error":[100418,"dl_WrongLockCode"],"id":["n",1]})");
  command(R"({"cmd":"rpc.fault","member":"auth::bindEndpoint","kind":"result","result":["other"],"count":1})");
  EXPECT_EQ(c->ask(bind), R"({"result":["other"],"id":["n",1]})");
  EXPECT_EQ(c->ask(R"({"method":"server/loopback::echo","params":[],"id":["other",2]})"),
            R"({"result":[],"id":["other",2]})")
    << "the name answered is the one bound";

  EXPECT_NE(command(R"({"cmd":"clock","freeze":true,"offsetMs":0})").find(R"("ok":true)"), std::string::npos);
  const std::string before = c->ask(R"({"method":"server/utils::getServerTime","params":[],"id":["other",3]})");
  command(R"({"cmd":"clock","stepMs":-86400000})");
  const std::string after = c->ask(R"({"method":"server/utils::getServerTime","params":[],"id":["other",3]})");
  std::smatch one, two;
  const std::regex date(R"(\d{4}-\d\d-(\d\d)T(\d\d:\d\d:\d\d)Z",(\d+))");
  ASSERT_TRUE(std::regex_search(before, one, date)) << before;
  ASSERT_TRUE(std::regex_search(after, two, date)) << after;
  EXPECT_NE(one[1], two[1]) << "a day back";
  EXPECT_EQ(one[2], two[2]) << "frozen";
  EXPECT_EQ(one[3], two[3]);
}

TEST_F(RpcServerTest, CutsOrStallsOneClientOnCommand)
{
  start();
  auto a = bound("a");
  auto b = bound("b");
  EXPECT_EQ(command(R"({"cmd":"rpc.stall","name":"a"})"), R"({"ok":true})");
  ASSERT_TRUE(a->send(R"({"method":"server/loopback::echo","params":[],"id":["a",1]})"));
  EXPECT_TRUE(a->silentFor(100ms));
  EXPECT_EQ(command(R"({"cmd":"rpc.stall","name":"a","stalled":false})"), R"({"ok":true})");
  EXPECT_EQ(a->line(), R"({"result":[],"id":["a",1]})");

  EXPECT_EQ(command(R"({"cmd":"rpc.cut","name":"b"})"), R"({"ok":true})");
  EXPECT_TRUE(b->closedWithin(2s));
  EXPECT_EQ(command(R"({"cmd":"rpc.cut","name":"b"})"), R"({"ok":false,"error":"no such connection"})");
  EXPECT_EQ(command(R"({"cmd":"rpc.cut","connection":1})"), R"({"ok":true})") << "a, the first connection";
  EXPECT_TRUE(a->closedWithin(2s));
}

TEST_F(RpcServerTest, AnswersBadCommandsWithAnError)
{
  start();
  for (const char* line : {"", "[]", "{}", R"({"cmd":"nonsense"})", R"({"cmd":"rpc.fault","member":7})",
                           R"({"cmd":"rpc.fault","member":"m","kind":"odd"})", R"({"cmd":"log","extra":1})",
                           R"({"cmd":"rpc.fault","member":"m","kind":"error","code":"sl_NoSuchName"})"}) {
    const std::string answer = command(line);
    EXPECT_EQ(answer.rfind(R"({"ok":false,"error":)", 0), 0u) << line << " -> " << answer;
  }
}

}  // namespace
