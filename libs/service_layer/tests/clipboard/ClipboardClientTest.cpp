// The client end: the stream clients it makes and its offers by reference.
#include "clipboard/ClipboardClient.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "support/ClipboardTesting.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace service;
using namespace service::testing;
using block_device::BlockDeviceStreamClient;
using sl::testing::CapturePeer;
using S = sl::IExternizable::SubscribtionState;

struct ClientAtHome {
  ClientAtHome()
  {
    joined = sl::testing::join(*s.server, home);
    client = SmartPtr<ClipboardClient>(new ClipboardClient());
    client->configure("x/clip", sl::IS_CLIENT, false, 0, 0);
    s->assignObject(client.get());
    client->setSubscribtionState(S::ROOT | S::SUBSCRIBED, home.getId(), false, hx::NoError);
  }
  // The stream name the request carried.
  static std::string streamName(const std::string& xml)
  {
    const std::size_t call = xml.find("foo=\"createStreamRequest\"");
    const std::size_t second = xml.find("val=\"", xml.find("val=\"", call) + 5);
    return xml.substr(second + 5, xml.find('"', second + 5) - second - 5);
  }
  LocalServer s{"S"};
  CapturePeer home{sl::CB_TRANSPORT_CHANNEL, "home"};
  SmartPtr<ClipboardClient> client;
  bool joined = false;
};

TEST(ClipboardClient, TheFirstStreamAsksTheServerForTheMasterAndHandsOutASlave)
{
  ClientAtHome c;
  ASSERT_TRUE(c.joined);
  const auto [first, firstId] = c.client->createStream("air:text", 26);
  ASSERT_TRUE(first);
  const auto sent = c.home.with("foo=\"createStreamRequest\"");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(firstIntArgument(sent[0].xml, "createStreamRequest"), firstId);
  ASSERT_TRUE(first->isSlave());
  auto* master = dynamic_cast<BlockDeviceStreamClient*>(first->getMaster());
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(ClientAtHome::streamName(sent[0].xml), master->getInstanceName());
  EXPECT_EQ(master->getHash(), "air:text-$1a@x/");
  EXPECT_NE(sent[0].xml.find("air:text"), std::string::npos);

  // The master already stands: a second stream of the same content only
  // joins it, and its id gets no request.
  const auto [second, secondId] = c.client->createStream("air:text", 26);
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(second->getMaster(), first->getMaster());
  EXPECT_NE(secondId, firstId);
  EXPECT_EQ(c.home.with("foo=\"createStreamRequest\"").size(), 1u);

  // Another content is another master.
  const auto [other, otherId] = c.client->createStream("air:text", 27);
  (void)otherId;
  EXPECT_NE(other->getMaster(), first->getMaster());
  EXPECT_EQ(c.home.with("foo=\"createStreamRequest\"").size(), 2u);
}

TEST(ClipboardClient, AnOfferByReferenceTakesAFreshProcessWideId)
{
  ClientAtHome c;
  ASSERT_TRUE(c.joined);
  const std::uint32_t before = sl::AddressLabel::CreateTransactionId();
  const unsigned open = c.client->clearAsync();
  c.client->setDataByReferenceRequest(FormatList{"air:text"}, 5, c.client->createWeakReference());
  c.client->setDataByReferenceRequest(FormatList{"air:html"}, 6, c.client->createWeakReference());
  const auto sent = c.home.with("foo=\"setDataByReferenceRequest\"");
  ASSERT_EQ(sent.size(), 2u);
  const long long a = firstIntArgument(sent[0].xml, "setDataByReferenceRequest");
  const long long b = firstIntArgument(sent[1].xml, "setDataByReferenceRequest");
  EXPECT_GT(a, static_cast<long long>(before));
  EXPECT_GT(b, a);
  EXPECT_NE(a, open);
  EXPECT_EQ(c.client->openTransactions(), 3u);
}

}  // namespace
