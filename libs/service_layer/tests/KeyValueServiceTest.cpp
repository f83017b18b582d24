// The key/value service against the local service's store: every request
// as sent, the fields read back, subscriptions with their pushes, the link
// down, undecodable results and the repeated change notifications.
#include "LogCapture.h"
#include "support/RpcServiceFixture.h"

#include <functional>

namespace {

using service::KeyValueService;
using service::testing::RpcServiceFixture;
using sl::testing::waitFor;
using Fields = KeyValueService::Fields;
using Names = KeyValueService::Names;

class KeyValueServiceTest : public RpcServiceFixture {
protected:
  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    makeRegistry();
    kvs = serviceOf<KeyValueService>();
  }
  void TearDown() override
  {
    onOwner([&] { kvs.reset(); });
    RpcServiceFixture::TearDown();
  }
  // The params of the request as the service received it, byte for byte.
  static std::string rawParams(const std::string& text)
  {
    const std::size_t from = text.find("\"params\":");
    const std::size_t to = text.find(",\"id\":");
    if (from == std::string::npos || to == std::string::npos || to < from) return "?" + text;
    return text.substr(from + 9, to - from - 9);
  }
  KeyValueService::OnValue valueTo(std::vector<Fields>& values)
  {
    return [&values](const Fields& fields) { values.push_back(fields); };
  }

  SmartPtr<KeyValueService> kvs;
};

TEST_F(KeyValueServiceTest, EveryOperationSendsItsMethodAndParamsInOrder)
{
  ASSERT_TRUE(connectRpc());
  const Fields unordered{{"b", "2"}, {"a", "1"}, {"B", "3"}};
  const auto done = KeyValueService::Done();
  const auto value = KeyValueService::OnValue();
  const auto error = KeyValueService::ErrorCallback();
  struct Case {
    const char* method;
    const char* params;
    std::function<void(KeyValueService&)> call;
  };
  const Case cases[] = {
      {"kvs::combine", R"(["k",[["x","1"]]])", [&](auto& s) { s.combine("k", {{"x", "1"}}, done, error); }},
      {"kvs::combine", R"(["k",[]])", [&](auto& s) { s.combine("k", {}, done, error); }},
      {"kvs::combine_and_expire", R"(["k",[["B","3"],["a","1"],["b","2"]],60])",
       [&](auto& s) { s.combine_and_expire("k", unordered, 60, done, error); }},
      {"kvs::combine_and_rm_w_lockCode", R"(["k","lc",[["x","1"]],[]])",
       [&](auto& s) { s.combine_w_lockCode("k", "lc", {{"x", "1"}}, done, error); }},
      {"kvs::combine_and_rm_w_lockCode", R"(["k","",[["x","1"]],["z","y"]])",
       [&](auto& s) { s.combine_and_rm_w_lockCode("k", "", {{"x", "1"}}, Names{"z", "y"}, done, error); }},
      {"kvs::combine_and_rm_after_logoff", R"(["k","lc",[["on","0"]],["x"]])",
       [&](auto& s) { s.combine_and_rm_after_logoff("k", "lc", {{"on", "0"}}, Names{"x"}, done, error); }},
      {"kvs::get", R"(["k"])", [&](auto& s) { s.get("k", value, error); }},
      {"kvs::remove", R"([["a","b"]])", [&](auto& s) { s.remove(Names{"a", "b"}, done, error); }},
      {"kvs::subscribe", R"(["k"])", [&](auto& s) { s.subscribe("k", value, error); }},
      {"kvs::subscribe_w_lockCode", R"(["k","lc"])", [&](auto& s) { s.subscribe_w_lockCode("k", "lc", value, error); }},
      {"kvs::unsubscribe", R"(["k"])", [&](auto& s) { s.unsubscribe("k", done, error); }},
      {"kvs::expire", R"([["a","b"],259200])", [&](auto& s) { s.expire(Names{"a", "b"}, 259200, done, error); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));
    onOwner([&] { c.call(*kvs); });
    const auto sent = logged(std::string("\"method\":\"server/") + c.method + "\"");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(rawParams(sent[0]), c.params);
  }
}

TEST_F(KeyValueServiceTest, GetAndSubscribeDeliverTheFieldsAndEveryPush)
{
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":"k","fields":[["b","2"],["a","1"]]})"));
  std::vector<Fields> got, pushed;
  onOwner([&] {
    kvs->get("k", valueTo(got), record.onError("get"));
    kvs->subscribe("k", valueTo(pushed), record.onError("subscribe"));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return got.size() == 1 && pushed.size() == 1; }); }));
  EXPECT_EQ(on([&] { return got[0]; }), (Fields{{"a", "1"}, {"b", "2"}}));
  ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":"k","fields":[["c","3"]]})"));
  onOwner([&] { kvs->combine("k", {{"d", "4"}}, KeyValueService::Done(), record.onError("combine")); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return pushed.size(); }) == 3; }));
  const auto values = on([&] { return pushed; });
  EXPECT_EQ(values[0], (Fields{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(values[1], (Fields{{"c", "3"}}));
  EXPECT_EQ(values[2], (Fields{{"c", "3"}, {"d", "4"}}));
  EXPECT_EQ(record.size(), 0u);
}

TEST_F(KeyValueServiceTest, WithTheLinkDownACallFailsAfterItReturned)
{
  bool inside = true;
  onOwner([&] {
    kvs->get("k", KeyValueService::OnValue(), record.onError("get"));
    kvs->combine("k", {}, KeyValueService::Done(), record.onError("combine"));
    inside = record.size() != 0;
  });
  EXPECT_FALSE(inside);
  ASSERT_TRUE(waitForEvents(2));
  for (const auto& event : record.events()) EXPECT_EQ(event.error, hx::sl_NotConnectedToServer) << event.tag;
  EXPECT_FALSE(on([&] { return kvs->isWorking(); }));
}

TEST_F(KeyValueServiceTest, AGetWithoutFieldsEndsInAnErrorAndASubscriptionSkipsABadResult)
{
  norvale::testing::LogCapture log;
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":"k","fields":[["a","1"]]})"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"kvs::get","kind":"result","result":["no fields"],"count":1})"));
  std::vector<Fields> got, pushed;
  std::uint32_t number = 0;
  onOwner([&] {
    kvs->get("k", valueTo(got), record.onError("get"));
    number = endpoint->msgFactory().nextSeq();
    kvs->subscribe("k", valueTo(pushed), record.onError("subscribe"));
  });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].error, hx::sl_DataContentError);
  EXPECT_EQ(log.linesWith("could not decode the 13 bytes of a result").size(), 1u);
  ASSERT_TRUE(waitFor([&] { return on([&] { return pushed.size(); }) == 1; }));
  // A bad result of the subscription, as the server might send it, then a
  // good one.
  const std::string id = R"(,"id":[")" + on([&] { return rpc->home(); }) + "\"," + std::to_string(number) + "]}";
  onOwner([&] {
    endpoint->processReceivedMsg(R"({"result":[7])" + id, service::testing::Endpoint::Channel());
    endpoint->processReceivedMsg(R"({"result":[[["z","9"]]])" + id, service::testing::Endpoint::Channel());
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return pushed.size(); }) == 2; }));
  EXPECT_EQ(on([&] { return pushed[1]; }), (Fields{{"z", "9"}}));
  EXPECT_TRUE(on([&] { return got.empty(); }));
  EXPECT_EQ(record.size(), 1u) << "the subscription goes on";
}

// Counts the change notifications of one service.
struct ChangeCount : hx::delegate::CallBack {
  ~ChangeCount() override { disconnect_all(); }
  void onChange() { ++count; }
  int count = 0;
};

TEST_F(KeyValueServiceTest, TheRpcServicesChangesAreRepeatedUntilShutdown)
{
  ChangeCount changes;
  onOwner([&] { kvs->changeSignal().connect(&changes, &ChangeCount::onChange); });
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(waitFor([&] { return on([&] { return changes.count; }) > 0; }));
  EXPECT_TRUE(on([&] { return kvs->isWorking(); }));
  EXPECT_EQ(on([&] { return kvs->home(); }), "mac-1.$1234");
  onOwner([&] { kvs->onShutdownBegin(); });
  const int before = on([&] { return changes.count; });
  onOwner([&] { network->setConnected(false); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return !rpc->isConnected(); }); }));
  onOwner([] {});
  EXPECT_EQ(on([&] { return changes.count; }), before);
  onOwner([&] { changes.disconnect_all(); });
}

}  // namespace
