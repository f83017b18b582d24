// The recorder's channels on its RPC server: which messages reach them,
// their kind, and a peer that tries to drive a recorder over a channel.
#include "RecorderTesting.h"

#include "presentation/SerialScatterGather.h"
#include "recording/RecorderConnector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace recordingtest;
using service::recording::RecorderConnector;
using R = service::recording::RecorderRMI;

std::uint32_t received(const RecorderConnector& c) { return c.getWrittenCount() + c.getDroppedCount(); }

TEST(RecorderChannels, TheRecordersKindSelectsItsChannelsAndTheNamingFilterNever)
{
  RecorderBench b;
  const SmartPtr<RecorderConnector> data = b.recorder->getDataConnector();
  const SmartPtr<RecorderConnector> meta = b.recorder->getMetaConnector();
  ASSERT_TRUE(data && meta);
  for (const RecorderConnector* c : {data.get(), meta.get()}) {
    EXPECT_EQ(c->getBehaviour(), sl::CB_RECORDER);
    EXPECT_EQ(c->getName(), "Recorder");
  }
  EXPECT_EQ(data->getStreamType(), R::DATA_STREAM);
  EXPECT_EQ(meta->getStreamType(), R::META_STREAM);
  EXPECT_EQ(b.recorder->getDataStreamsChannel(), data->getId());
  EXPECT_EQ(b.recorder->getMetaStreamsChannel(), meta->getId());
  ASSERT_TRUE(sl::testing::eventually([&] { return b.server->isConnected(data->getId()) && b.server->isConnected(meta->getId()); }));

  const struct {
    int filter;
    bool reaches;
  } cases[] = {{24, true}, {-25, false}, {-1, true}, {sl::CB_TRANSPORT_CHANNEL, false}};
  for (const auto& c : cases) {
    const std::uint32_t before = received(*data) + received(*meta);
    SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
    message->mXml.write("<Msg/>");
    (*b.server->getWriteEvent())(sl::AddressLabel(-1, static_cast<sl::ConnectorBehaviour>(c.filter)), message,
                                 sl::SourceSinkConnector::gEmptyEvent);
    // A delivery may pass through more threads than one drain covers: the
    // two that reach are awaited; one more would show in the next row.
    if (c.reaches)
      EXPECT_TRUE(sl::testing::eventually([&] { return received(*data) + received(*meta) - before >= 2u; })) << c.filter;
    b.drain();
    EXPECT_EQ(received(*data) + received(*meta) - before, c.reaches ? 2u : 0u) << c.filter;
  }
}

TEST(RecorderChannels, PingsAndNameResolutionNeverReachARecorderChannel)
{
  RecorderBench b(true);
  const SmartPtr<RecorderConnector> data = b.recorder->getDataConnector();
  const SmartPtr<RecorderConnector> meta = b.recorder->getMetaConnector();
  // An ordinary channel beside them hears the traffic.
  sl::testing::CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*b.server, peer));
  sl::RPC_Server* other = sl::RPC_Server::Create("other", false, true, false, SmartPtr<sl::TypeRepository>(),
                                                 sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}});
  ASSERT_TRUE(sl::testing::join(*b.server, *other));
  for (int i = 0; i < 20; ++i) {
    b.clock.advanceMs(300);
    b.timer.ticks(20);
    b.drain();
  }
  EXPECT_FALSE(peer.with("foo=\"Ping\"").empty());
  EXPECT_FALSE(peer.packages().empty());
  EXPECT_EQ(received(*data), 0u);
  EXPECT_EQ(received(*meta), 0u);
  sl::RPC_Server::Destroy(other);
}

TEST(RecorderChannels, APeerThatCreatesARecorderAndAsksItToRecordGetsNothing)
{
  RecorderBench b;
  sl::testing::CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*b.server, peer));
  const std::string created = b.server->getNetworkAddress() + "Peered";
  peer.inject("<Msg><Cmd ref=\"NameResolution\" foo=\"SubscribeRequest\"><Val type=\"xs:string\" val=\"Recorder\"/>"
              "<Val type=\"xs:string\" val=\"" + created + "\"/><Val type=\"xs:int\" val=\"0\"/>"
              "<Val type=\"xs:int\" val=\"0\"/><Val type=\"xs:boolean\" val=\"true\"/></Cmd></Msg>",
              b.server->getId());
  ASSERT_TRUE(sl::testing::eventually([&] { return b.server->hasObject("Peered"); }));
  hx::smart_ptr::HoldAlive hold;
  auto* recorder = dynamic_cast<FlashRecorderServer*>(b.server->getIExternizableInstance(hold, "Peered"));
  ASSERT_NE(recorder, nullptr);
  b.drain();

  const std::string target = b.folder + "peer/evil";
  for (const char* name : {"Peered", "Recorder"}) {
    peer.clear();
    peer.inject(std::string("<Msg><Cmd ref=\"") + name +
                    "\" foo=\"startRecordingRequest\"><Val type=\"xs:string\" val=\"" + target +
                    "\"/><Val type=\"xs:string\" val=\"/etc/passwd\"/><Val type=\"xs:int\" val=\"0\"/>"
                    "<Val type=\"xs:boolean\" val=\"false\"/></Cmd>"
                    "<Cmd ref=\"" + name + "\" foo=\"pauseRequest\"><Val type=\"xs:boolean\" val=\"false\"/></Cmd>"
                    "<Cmd ref=\"" + name + "\" foo=\"stopRecordingRequest\"/></Msg>",
                b.server->getId());
    b.drain();
    // Refused as a method that does not exist, each one.
    ASSERT_TRUE(sl::testing::eventually([&] { return peer.with("startRecordingRequest").size() == 1; })) << name;
    EXPECT_EQ(peer.with("stopRecordingRequest").size(), 1u) << name;
  }
  for (const FlashRecorderServer* r : {static_cast<const FlashRecorderServer*>(recorder),
                                       static_cast<const FlashRecorderServer*>(b.recorder.get())}) {
    EXPECT_EQ(r->getRecState(), R::STOPPED);
    EXPECT_EQ(r->getLastError(), hx::NoError);
    EXPECT_EQ(r->getMoviePath(), "");
    EXPECT_FALSE(r->getMovie());
  }
  EXPECT_TRUE(b.recorder->reports().empty());
  EXPECT_FALSE(std::filesystem::exists(b.folder + "peer"));
}

}  // namespace
