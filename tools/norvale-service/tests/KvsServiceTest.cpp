// The "kvs::" methods over the rpc listener, as clients see them: exact
// reply texts, subscriptions across connections, log-off rules when a
// connection closes or is cut, and the store's control commands.
#include "support/RpcServiceTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

using namespace std::chrono_literals;
using nsvc::test::TestLineClient;

namespace {

std::string serverRequest(const std::string& member, const std::string& params, const std::string& id)
{
  return R"({"method":"server/)" + member + R"(","params":)" + params + R"(,"id":)" + id + "}";
}

std::string result(const std::string& value, const std::string& id)
{
  return R"({"result":)" + value + R"(,"id":)" + id + "}";
}

const std::string kWrongLockCode = R"({"error":[100418,"dl_WrongLockCode"],"id":)";
const std::string kMissing = R"({"error":[100522,"hx_DoesNotExists"],"id":)";
const std::string kBadParams = R"({"error":[100002,"sl_DataContentError"],"id":)";
const std::string kUnknown = R"({"error":[100121,"sl_UnknownMethod"],"id":)";
const std::string kRemoved = R"({"error":[100417,"dl_KeyRemoved"],"id":)";

class KvsServiceTest : public nsvc::test::RpcServiceTest {
protected:
  void SetUp() override { start(); }

  // Asks and expects the one answer; nothing more may follow at once.
  void expect(TestLineClient& c, const std::string& member, const std::string& params, const std::string& answer,
              const std::string& id = R"(["c",1])")
  {
    EXPECT_EQ(c.ask(serverRequest(member, params, id)), answer) << member << " " << params;
  }

  // Waits until the service has seen `count` connections end.
  void awaitEnds(int count)
  {
    const auto answer = command(R"({"cmd":"log.wait","match":"closed: ","direction":"note","count":)" +
                                std::to_string(count) + "}");
    ASSERT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
  }
};

TEST_F(KvsServiceTest, AnswersEveryMethodAndRefusalExactly)
{
  auto c = client();
  const std::string id = R"(["c",1])";
  struct Case {
    std::string member, params, answer;
  };
  // In order: each row sees the store the rows above left.
  const Case cases[] = {
    {"kvs::combine", R"(["a~1",[["y","2"],["x","1"]]])", result("[]", id)},
    {"kvs::get", R"(["a~1"])", result(R"([[["x","1"],["y","2"]]])", id)},
    {"kvs::combine_and_rm_w_lockCode", R"(["a~1","",[["q","a\"b\u00e9\n"]],["x","none"]])", result("[]", id)},
    {"kvs::get", R"(["a~1"])", result(R"([[["q","a\"bé\n"],["y","2"]]])", id)},
    {"kvs::combine_and_rm_w_lockCode", R"(["a~1","L",[],[]])", kWrongLockCode + id + "}"},
    {"kvs::combine_and_rm_w_lockCode", R"(["L~1","L",[["k","v"]],[]])", result("[]", id)},
    {"kvs::combine", R"(["L~1",[["k","w"]]])", kWrongLockCode + id + "}"},
    {"kvs::combine_and_expire", R"(["L~1",[["k","w"]],60])", kWrongLockCode + id + "}"},
    {"kvs::combine_and_rm_w_lockCode", R"(["L~1","l",[["k","w"]],[]])", kWrongLockCode + id + "}"},
    {"kvs::combine_and_rm_after_logoff", R"(["L~1","M",[],[]])", kWrongLockCode + id + "}"},
    {"kvs::get", R"(["L~1"])", result(R"([[["k","v"]]])", id)},
    {"kvs::subscribe_w_lockCode", R"(["L~1","M"])", kWrongLockCode + id + "}"},
    {"kvs::subscribe_w_lockCode", R"(["none","M"])", kMissing + id + "}"},
    {"kvs::subscribe", R"(["none"])", kMissing + id + "}"},
    {"kvs::get", R"(["none"])", kMissing + id + "}"},
    {"kvs::subscribe_w_lockCode", R"(["L~1","L"])", result(R"([[["k","v"]]])", id)},
    {"kvs::unsubscribe", R"(["L~1"])", result("[]", id)},
    {"kvs::unsubscribe", R"(["never"])", result("[]", id)},
    {"kvs::subscribe", R"(["L~1"])", result(R"([[["k","v"]]])", id)},
    {"kvs::unsubscribe", R"(["L~1"])", result("[]", id)},
    {"kvs::combine", R"(["e~1",[]])", result("[]", id)},
    {"kvs::get", R"(["e~1"])", result("[[]]", id)},
    {"kvs::combine_and_expire", R"(["t~1",[["t","1"]],259200])", result("[]", id)},
    {"kvs::expire", R"([["t~1","none"],4294967295])", result("[]", id)},
    {"kvs::remove", R"([["a~1","none"]])", result("[]", id)},
    {"kvs::get", R"(["a~1"])", kMissing + id + "}"},
    {"kvs::remove", R"([[]])", result("[]", id)},
    {"kvs::combine_and_rm_after_logoff", R"(["n~1","",[["$home","HOME_OFFLINE"]],[]])", result("[]", id)},
    {"kvs::get", R"(["n~1"])", kMissing + id + "}"},
    // Params of another shape.
    {"kvs::combine", R"(["a"])", kBadParams + id + "}"},
    {"kvs::combine", R"(["a",[],[]])", kBadParams + id + "}"},
    {"kvs::combine", R"(["a",[["x"]]])", kBadParams + id + "}"},
    {"kvs::combine", R"(["a",[["x",1]]])", kBadParams + id + "}"},
    {"kvs::combine", R"(["a",{"x":"1"}])", kBadParams + id + "}"},
    {"kvs::combine", R"([1,[]])", kBadParams + id + "}"},
    {"kvs::combine_and_expire", R"(["a",[],-1])", kBadParams + id + "}"},
    {"kvs::combine_and_expire", R"(["a",[],4294967296])", kBadParams + id + "}"},
    {"kvs::combine_and_expire", R"(["a",[],1.5])", kBadParams + id + "}"},
    {"kvs::combine_and_rm_w_lockCode", R"(["a","",[],[1]])", kBadParams + id + "}"},
    {"kvs::combine_and_rm_w_lockCode", R"(["a",null,[],[]])", kBadParams + id + "}"},
    {"kvs::combine_and_rm_after_logoff", R"(["a","",[]])", kBadParams + id + "}"},
    {"kvs::get", R"([])", kBadParams + id + "}"},
    {"kvs::subscribe", R"([["a"]])", kBadParams + id + "}"},
    {"kvs::subscribe_w_lockCode", R"(["a"])", kBadParams + id + "}"},
    {"kvs::unsubscribe", R"(["a","b"])", kBadParams + id + "}"},
    {"kvs::remove", R"(["a"])", kBadParams + id + "}"},
    {"kvs::expire", R"([["a"],"10"])", kBadParams + id + "}"},
    {"kvs::combine_w_lockCode", R"(["a","",[]])", kUnknown + id + "}"},
    {"kvs::anything", R"([])", kUnknown + id + "}"},
  };
  for (const auto& [member, params, answer] : cases)
    expect(*c, member, params, answer, id);
  EXPECT_TRUE(c->silentFor(50ms)) << "no subscription was left to report";
  const std::string dump = command(R"({"cmd":"kvs.dump"})");
  EXPECT_TRUE(std::regex_match(
    dump, std::regex(R"(\{"ok":true,"entries":\[\{"key":"L~1","lockCode":"L","fields":\[\["k","v"\]\],"subscriptions":0\},)"
                     R"(\{"key":"e~1","lockCode":"","fields":\[\],"subscriptions":0\},)"
                     R"(\{"key":"t~1","lockCode":"","fields":\[\["t","1"\]\],"subscriptions":0,"expiresAtMs":\d+\}\],)"
                     R"("rules":\[\{"connection":1,"key":"n~1","lockCode":"","fields":\[\["\$home","HOME_OFFLINE"\]\],)"
                     R"("remove":\[\]\}\]\})")))
    << dump;
}

TEST_F(KvsServiceTest, ASubscriberHearsEveryWriteOfAnyConnectionUnderItsOwnIdUntilTheEntryGoes)
{
  auto a = client();
  auto b = client();
  const std::string sub = R"(["a",7])";
  expect(*b, "kvs::combine", R"(["s~1",[["n","0"]]])", result("[]", R"(["c",1])"));
  expect(*a, "kvs::subscribe", R"(["s~1"])", result(R"([[["n","0"]]])", sub), sub);
  for (const char* n : {"1", "2"}) {
    expect(*b, "kvs::combine", std::string(R"(["s~1",[["n",")") + n + "\"]]]", result("[]", R"(["c",1])"));
    EXPECT_EQ(a->line(), result(std::string(R"([[["n",")") + n + "\"]]]", sub));
  }
  // Its own write too, after the write's answer.
  EXPECT_EQ(a->ask(serverRequest("kvs::combine_and_rm_w_lockCode", R"(["s~1","",[],["n"]])", R"(["a",8])")),
            result("[]", R"(["a",8])"));
  EXPECT_EQ(a->line(), result("[[]]", sub));
  expect(*b, "kvs::remove", R"([["s~1"]])", result("[]", R"(["c",1])"));
  EXPECT_EQ(a->line(), kRemoved + sub + "}");
  expect(*b, "kvs::combine", R"(["s~1",[["n","3"]]])", result("[]", R"(["c",1])"));
  EXPECT_TRUE(a->silentFor(100ms)) << "the removal ended the subscription";
}

TEST_F(KvsServiceTest, AnEntryExpiresWhenTheServerClockPassesItsTimeToLive)
{
  auto a = client();
  auto b = client();
  const std::string sub = R"(["a",1])";
  expect(*b, "kvs::combine_and_expire", R"(["t~1",[["v","1"]],259200])", result("[]", R"(["c",1])"));
  expect(*a, "kvs::subscribe", R"(["t~1"])", result(R"([[["v","1"]]])", sub), sub);
  ASSERT_NE(command(R"({"cmd":"clock","stepMs":259190000})").find(R"("ok":true)"), std::string::npos);
  EXPECT_TRUE(a->silentFor(50ms));
  ASSERT_NE(command(R"({"cmd":"clock","stepMs":10000})").find(R"("ok":true)"), std::string::npos);
  EXPECT_EQ(a->line(), kRemoved + sub + "}");
  expect(*b, "kvs::get", R"(["t~1"])", kMissing + R"(["c",1]})");
  EXPECT_TRUE(a->silentFor(50ms));
}

TEST_F(KvsServiceTest, AfterUnsubscribeNothingMoreArrivesAndNoErrorReply)
{
  auto a = client();
  auto b = client();
  expect(*b, "kvs::combine", R"(["u~1",[]])", result("[]", R"(["c",1])"));
  expect(*a, "kvs::subscribe", R"(["u~1"])", result("[[]]", R"(["a",1])"), R"(["a",1])");
  expect(*a, "kvs::subscribe", R"(["u~1"])", result("[[]]", R"(["a",2])"), R"(["a",2])");
  expect(*a, "kvs::unsubscribe", R"(["u~1"])", result("[]", R"(["a",3])"), R"(["a",3])");
  expect(*b, "kvs::combine", R"(["u~1",[["x","y"]]])", result("[]", R"(["c",1])"));
  expect(*b, "kvs::remove", R"([["u~1"]])", result("[]", R"(["c",1])"));
  EXPECT_TRUE(a->silentFor(100ms)) << "both subscriptions of the key ended without a word";
}

TEST_F(KvsServiceTest, ARuleIsAppliedWhenItsConnectionClosesOrIsCut)
{
  int ended = 0;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "closed");
    const std::string key = cut ? "Dist~cut" : "Dist~closed";
    auto a = client();
    auto b = client();
    // Registered before the entry exists, then replaced by the whole new list.
    expect(*a, "kvs::combine_and_rm_after_logoff", R"([")" + key + R"(","",[["stale","1"]],[]])", result("[]", R"(["c",1])"));
    expect(*a, "kvs::combine_and_rm_after_logoff", R"([")" + key + R"(","",[["$home","HOME_OFFLINE"]],["$value"]])",
           result("[]", R"(["c",1])"));
    expect(*a, "kvs::combine_and_expire",
           R"([")" + key + R"(",[["$home","HOME_ONLINE"],["$type","T"],["$value","{}"]],259200])",
           result("[]", R"(["c",1])"));
    expect(*b, "kvs::subscribe", R"([")" + key + R"("])",
           result(R"([[["$home","HOME_ONLINE"],["$type","T"],["$value","{}"]]])", R"(["b",1])"), R"(["b",1])");
    if (cut) {
      // Connections are numbered in the order accepted: a is the third.
      ASSERT_EQ(command(R"({"cmd":"rpc.cut","connection":3})"), R"({"ok":true})");
    } else {
      a->close();
    }
    EXPECT_EQ(b->line(), result(R"([[["$home","HOME_OFFLINE"],["$type","T"]]])", R"(["b",1])"));
    EXPECT_TRUE(b->silentFor(50ms)) << "one rule, one write";
    b->close();
    awaitEnds(ended += 2);
  }
}

TEST_F(KvsServiceTest, ARuleDoesNotMakeARemovedEntryAgain)
{
  auto a = client();
  expect(*a, "kvs::combine_and_rm_after_logoff", R"(["r~1","",[["$home","HOME_OFFLINE"]],[]])", result("[]", R"(["c",1])"));
  expect(*a, "kvs::combine", R"(["r~1",[["$home","HOME_ONLINE"]]])", result("[]", R"(["c",1])"));
  expect(*a, "kvs::remove", R"([["r~1"]])", result("[]", R"(["c",1])"));
  a->close();
  awaitEnds(1);
  auto b = client();
  expect(*b, "kvs::get", R"(["r~1"])", kMissing + R"(["c",1]})");
}

TEST_F(KvsServiceTest, ASeededSessionNumberRefusesACreationUnderAnotherLockCode)
{
  EXPECT_EQ(command(R"({"cmd":"kvs.seed","key":"SessionName~12345678","lockCode":"A",)"
                    R"("fields":[["$type","SessionName"],["$version","1.0"]]})"),
            R"({"ok":true})");
  auto c = client();
  const std::string creation = R"(["SessionName~12345678","B",[["$type","SessionName"],["$version","1.0"]],[]])";
  expect(*c, "kvs::combine_and_rm_w_lockCode", creation, kWrongLockCode + R"(["c",1]})");
  expect(*c, "kvs::subscribe_w_lockCode", R"(["SessionName~12345678","A"])",
         result(R"([[["$type","SessionName"],["$version","1.0"]]])", R"(["c",2])"), R"(["c",2])");
  // Seeding again tells the subscriber.
  EXPECT_EQ(command(R"({"cmd":"kvs.seed","key":"SessionName~12345678","lockCode":"A"})"), R"({"ok":true})");
  EXPECT_EQ(c->line(), result("[[]]", R"(["c",2])"));

  for (const char* bad : {R"({"cmd":"kvs.seed"})", R"({"cmd":"kvs.seed","key":"k","fields":[["a"]]})",
                          R"({"cmd":"kvs.seed","key":"k","lockCode":1})", R"({"cmd":"kvs.dump","key":"k"})",
                          R"({"cmd":"kvs.failCreation","type":"T","nth":1,"code":"sl_NoSuchName"})",
                          R"({"cmd":"kvs.failCreation","type":"T","nth":-1,"code":1})",
                          R"({"cmd":"auth.fixture","file":"/nonexistent/fixture.json"})"}) {
    EXPECT_EQ(command(bad).rfind(R"({"ok":false,"error":)", 0), 0u) << bad;
  }
}

TEST_F(KvsServiceTest, TheCreationFaultHitsExactlyTheNthCreatingWriteOfItsType)
{
  ASSERT_EQ(command(R"({"cmd":"kvs.failCreation","type":"Computer","nth":2,"code":"sl_InsufficientRessources"})"),
            R"({"ok":true})");
  auto c = client();
  const std::string fault = R"({"error":[100004,"sl_InsufficientRessources"],"id":["c",1]})";
  const std::pair<std::string, std::string> writes[] = {
    {R"(["Computer~a",[]])", result("[]", R"(["c",1])")},
    {R"(["Computer~a",[["again","1"]]])", result("[]", R"(["c",1])")},
    {R"(["Session~a",[]])", result("[]", R"(["c",1])")},
    {R"(["Computer~b",[]])", fault},
    {R"(["Computer~b",[]])", result("[]", R"(["c",1])")},
    {R"(["Computer~c",[]])", result("[]", R"(["c",1])")},
  };
  for (const auto& [params, answer] : writes) {
    expect(*c, "kvs::combine", params, answer);
    if (answer == fault)
      expect(*c, "kvs::get", R"(["Computer~b"])", kMissing + R"(["c",1]})");
  }
}

TEST_F(KvsServiceTest, ScriptedFaultsCoverTheStoresMethods)
{
  ASSERT_EQ(command(R"({"cmd":"rpc.fault","member":"kvs::combine","kind":"error","code":"sl_TimeOut","count":1})"),
            R"({"ok":true})");
  auto c = client();
  expect(*c, "kvs::combine", R"(["f~1",[]])", R"({"error":[100001,"sl_TimeOut"],"id":["c",1]})");
  // The scripted error wrote nothing.
  expect(*c, "kvs::get", R"(["f~1"])", kMissing + R"(["c",1]})");
  ASSERT_EQ(command(R"({"cmd":"rpc.fault","member":"kvs::get","kind":"none","count":1})"), R"({"ok":true})");
  ASSERT_TRUE(c->send(serverRequest("kvs::get", R"(["f~1"])", R"(["c",2])")));
  EXPECT_TRUE(c->silentFor(50ms));

  // A subscription's later values wait behind its delayed first answer.
  expect(*c, "kvs::combine", R"(["f~2",[["v","old"]]])", result("[]", R"(["c",1])"));
  ASSERT_EQ(command(R"({"cmd":"rpc.fault","member":"kvs::subscribe","kind":"answer","delayMs":200,"count":1})"),
            R"({"ok":true})");
  auto a = client();
  ASSERT_TRUE(a->send(serverRequest("kvs::subscribe", R"(["f~2"])", R"(["a",1])")));
  ASSERT_NE(command(R"({"cmd":"log.wait","match":"kvs::subscribe","direction":"in"})").find(R"("ok":true)"),
            std::string::npos);
  expect(*c, "kvs::combine", R"(["f~2",[["v","new"]]])", result("[]", R"(["c",1])"));
  EXPECT_EQ(a->line(), result(R"([[["v","old"]]])", R"(["a",1])"));
  EXPECT_EQ(a->line(), result(R"([[["v","new"]]])", R"(["a",1])"));
}

}  // namespace
