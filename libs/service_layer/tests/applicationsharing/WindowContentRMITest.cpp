// The content base: every role answers "not offered", and the stream-source
// face records a channel by its subscription.
#include "applicationsharing/WindowContentRMI.h"

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "graphic/Bitmap.h"
#include "graphic/Rectlist.h"
#include "graphic/StatBitArray.h"
#include "presentation/RPC_Server.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

namespace {

using service::WindowContentRMI;
using service::applicationsharing::ColorFilterUrpAdapter;
using sl::RPC_Server;
using sl::testing::CapturePeer;

struct Bench {
  Bench()
      : server(RPC_Server::Create("srv", false, false, false, {},
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}}))
  {
    joined = sl::testing::join(*server, peer);
    content = SmartPtr<WindowContentRMI>(new WindowContentRMI(std::string("content")));
    content->setWorkBehaviour(sl::IS_SERVER);
    server->assignObject(content.get());
  }
  ~Bench()
  {
    server->removeObject(content.get());
    RPC_Server::Destroy(server);
  }
  RPC_Server* server;
  CapturePeer peer;
  bool joined = false;
  SmartPtr<WindowContentRMI> content;
};

TEST(WindowContentBase, AContentThatOverridesNothingOffersNoRole)
{
  WindowContentRMI content;
  WindowContentRMI other;
  EXPECT_EQ(content.HasPaintingAbilities(), hx::dl_ServiceNotSupported);
  EXPECT_EQ(content.HasServerAbilities(), hx::dl_ServiceNotSupported);
  EXPECT_EQ(content.RecordFrame(true), hx::dl_ServiceNotSupported);
  EXPECT_FALSE(content.HasRecordingAbilities());
  EXPECT_FALSE(content.equals(other));
  EXPECT_FALSE(content.equals(content));
  EXPECT_EQ(content.GetCacheSize(), 0u);
  EXPECT_EQ(content.CreateCGImage(), nullptr);

  // The connect and region operations leave their arguments as they were.
  hx::Bitmap image(32, 32, false, 0x123456u);
  EXPECT_EQ(content.Paint(image, true), hx::dl_ServiceNotSupported);
  EXPECT_EQ(image.getPixel(5u, 5u).value & 0xffffffu, 0x123456u);
  service::ExportInterface node;
  content.ConnectPaintingEvents(node);
  content.ConnectRecordingEvents(node);
  content.ConnectServerEvents(node, SmartPtr<service::SharedClientControl>(new service::SharedClientControl));
  hx::Region covered(hx::Rect(0, 0, 4, 4));
  const hx::Region window(hx::Rect(0, 0, 100, 100));
  content.UpdatePaintingRegion(hx::Point(), window, covered, window, 0, ColorFilterUrpAdapter(), true);
  content.UpdateRecordingRegion(hx::Point(), window, covered, window, 0, ColorFilterUrpAdapter(), true);
  EXPECT_TRUE(covered.equals(hx::Region(hx::Rect(0, 0, 4, 4))));
  hx::Rectlist rects;
  content.UpdateServerRegion(hx::Point(), window, rects, window, 0, ColorFilterUrpAdapter(), true);
  EXPECT_TRUE(rects.empty());
  hx::StatBitArray all(hx::Point(32, 1));
  all.Set(3u, 0u);
  EXPECT_FALSE(content.BroadcastDelta(all, &all, all));
  EXPECT_FALSE(node.isLive());
}

TEST(WindowContentBase, TheReflectedTypeIsAnInterfaceWithThePrivateStreamSourceMethod)
{
  const sl::TypeInfo* type = WindowContentRMI::getStaticTypeInfo();
  EXPECT_NE(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & sl::IS_INTERFACE, 0);
  const sl::MethodInfo* method = type->GetMethod("getRecordingStreamSourceLCI");
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->mAttributes, sl::METHOD_PRIVATE);
  EXPECT_NE(type->mPropertiesByName.find("mDebugName"), type->mPropertiesByName.end());
}

TEST(WindowContentBase, APauseEndsTheRecordingSubscriptionAndAResumeMakesItAgain)
{
  Bench b;
  ASSERT_TRUE(b.joined);
  const int channel = b.peer.getId();
  b.content->start(channel);
  ASSERT_TRUE(b.content->isRecording(channel));
  b.content->pause(channel, true);
  EXPECT_FALSE(b.content->isRecording(channel));
  EXPECT_EQ(b.content->getNumberSubscribers(), 0);
  b.content->pause(channel, false);
  EXPECT_TRUE(b.content->isRecording(channel));
  // No channel of the object with that id: not recording.
  EXPECT_FALSE(b.content->isRecording(channel + 17));
}

TEST(WindowContentBase, AServerWithoutSubscribersHasItsStreamAvailable)
{
  Bench b;
  EXPECT_EQ(b.content->getNumberSubscribers(), 0);
  EXPECT_TRUE(b.content->isStreamAvailable());
  WindowContentRMI client;
  client.setWorkBehaviour(sl::IS_CLIENT);
  EXPECT_FALSE(client.isStreamAvailable());
}

}  // namespace
