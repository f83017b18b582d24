#include "support/IpcFixture.h"

#include <csignal>

namespace {

using service::middleware::Addr;
using service::testing::CallRecord;
using service::testing::IpcFixture;

// Subscribers through the test program's subscription method: endpoints of
// this process, each its own client, and a client of another process.
class IpcSubscribersTest : public IpcFixture {
protected:
  void SetUp() override
  {
    IpcFixture::SetUp();
    server = startPeer({"server"});
    url = listeningUrl(*server);
    ASSERT_TRUE(waitForPublished(url));
  }
  SmartPtr<Endpoint> subscriber(const std::string& key)
  {
    const SmartPtr<Endpoint> endpoint = connectEndpoint(url, publishedToken());
    EXPECT_TRUE(connected(endpoint));
    onOwner([&] {
      endpoint->res(Addr("Peer::subscribeState"), "[\"" + key + "\"]", record.onResult(key), record.onError(key));
    });
    return endpoint;
  }
  void unsubscribe(const SmartPtr<Endpoint>& endpoint, const std::string& key, const std::string& tag)
  {
    onOwner([&] {
      endpoint->rpc(Addr("Peer::unsubscribeState"), "[\"" + key + "\"]", record.onResult(tag), record.onError(tag));
    });
  }
  std::vector<CallRecord::Event> eventsOf(const std::string& tag) const
  {
    std::vector<CallRecord::Event> found;
    for (const CallRecord::Event& event : record.events())
      if (event.tag == tag) found.push_back(event);
    return found;
  }
  std::string command(const std::string& line, const std::string& answer)
  {
    server->writeInput(line + "\n");
    return waitFor(*server, "^" + answer + " (.*)$");
  }

  std::unique_ptr<Peer> server;
  std::string url;
};

TEST_F(IpcSubscribersTest, SubscribeAnswersAtOnceAndUnsubscribeEndsTheSubscriptionFirst)
{
  const SmartPtr<Endpoint> endpoint = subscriber("a");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_TRUE(record.events()[0].ok);
  EXPECT_EQ("[\"current\"]", record.events()[0].result);
  EXPECT_EQ("1", command("subscribers", "subscribers"));

  unsubscribe(endpoint, "a", "unsubscribe a");
  ASSERT_TRUE(waitForEvents(3));
  const std::vector<CallRecord::Event> events = record.events();
  EXPECT_EQ("a", events[1].tag);
  EXPECT_FALSE(events[1].ok);
  EXPECT_EQ(hx::hx_CanceldSubscription, events[1].error);
  EXPECT_EQ("unsubscribe a", events[2].tag);
  EXPECT_TRUE(events[2].ok);
  EXPECT_EQ("[]", events[2].result);
  EXPECT_EQ("0", command("subscribers", "subscribers"));

  unsubscribe(endpoint, "never", "unsubscribe never");
  ASSERT_TRUE(waitForEvents(4));
  EXPECT_FALSE(record.events()[3].ok);
  EXPECT_EQ(hx::hx_DoesNotExists, record.events()[3].error);
}

TEST_F(IpcSubscribersTest, BroadcastDropsTheSubscriberWhoseProcessWasKilled)
{
  const SmartPtr<Endpoint> a = subscriber("a");
  const SmartPtr<Endpoint> b = subscriber("b");
  ASSERT_TRUE(waitForEvents(2));
  const auto other = startPeer({"client", "5"});
  ASSERT_EQ("connected", waitFor(*other, "^(connected|not-connected)$"));
  other->writeInput("subscribe k\n");
  EXPECT_EQ("[\"current\"]", waitFor(*other, "^answer k (.*)$"));
  EXPECT_EQ("3", command("subscribers", "subscribers"));

  other->signal(SIGKILL);
  other->wait();
  // Until the server has seen the connection end, an answer may still be
  // written into it; the first broadcast after that drops the subscriber.
  int round = 0;
  ASSERT_TRUE(sl::testing::waitFor([&] { return command("broadcast " + std::to_string(++round), "broadcast-done") == "2"; }));
  EXPECT_EQ("2", command("broadcast last", "broadcast-done"));
  for (const char* key : {"a", "b"}) {
    EXPECT_TRUE(sl::testing::waitFor([&] { return eventsOf(key).back().result == "[\"last\"]"; })) << key;
    EXPECT_EQ(static_cast<std::size_t>(round + 2), eventsOf(key).size()) << key;
  }
}

TEST_F(IpcSubscribersTest, BroadcastFailureEndsEverySubscriptionOnce)
{
  const SmartPtr<Endpoint> a = subscriber("a");
  const SmartPtr<Endpoint> b = subscriber("b");
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ("0", command("fail", "fail-done"));
  ASSERT_TRUE(waitForEvents(4));
  EXPECT_EQ("0", command("broadcast after", "broadcast-done"));
  for (const char* key : {"a", "b"}) {
    const std::vector<CallRecord::Event> events = eventsOf(key);
    ASSERT_EQ(2u, events.size()) << key;
    EXPECT_FALSE(events[1].ok);
    EXPECT_EQ(hx::sl_ObjectIsFinishing, events[1].error);
  }
}

}  // namespace
