// The facade with the real client services behind "UrpClientService" and
// "VncClientService": the scheme picks the real endpoint and reuses it, a
// switch to the URP endpoint is heard with its null screen, recording always
// reaches the URP endpoint, disconnectAll reaches both, and the feeder's
// picture, changes and pointer come through the facade.
#include "remoteAccess/support/UrpEndpointFixture.h"

#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using service::RemoteAccessEndpoint;
using service::UrpRemoteAccessEndpoint;
using service::VncRemoteAccessEndpoint;
using service::testing::Journal;
using service::testing::SignalJournal;
using service::testing::UrpFeeder;
using service::testing::UrpTestPeer;

class FacadeOverRealEndpoints : public service::testing::UrpEndpointFixture {
protected:
  void SetUp() override
  {
    UrpEndpointFixture::SetUp();
    repository->registerType<service::VncClientServiceImpl>();
    facade = std::make_unique<RemoteAccessEndpoint>(*repository);
    facadeHeard = std::make_unique<SignalJournal>(*facade);
  }
  void TearDown() override
  {
    facadeHeard.reset();
    if (facade) facade->onShutdownBegin();
    facade.reset();
    UrpEndpointFixture::TearDown();
  }
  UrpRemoteAccessEndpoint* urp() const { return dynamic_cast<UrpRemoteAccessEndpoint*>(facade->selectedEndpoint()); }
  Journal emitted()
  {
    pumpFor(30);
    Journal out = facadeHeard->lines;
    facadeHeard->lines.clear();
    return out;
  }

  std::unique_ptr<RemoteAccessEndpoint> facade;
  std::unique_ptr<SignalJournal> facadeHeard;
};

TEST_F(FacadeOverRealEndpoints, TheSchemePicksTheRealEndpointsAndReusesThem)
{
  facade->selectEndpoint(sl::Url("urp://127.0.0.1:7/peer/urpWndMngr"));
  UrpRemoteAccessEndpoint* first = urp();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(emitted(), (Journal{"geometry", "surface 0,0 0x0", "status", "mouse 0,0 shape 15", "status", "change"}));

  facade->selectEndpoint(sl::Url("vnc://127.0.0.1:5900"));
  EXPECT_NE(dynamic_cast<VncRemoteAccessEndpoint*>(facade->selectedEndpoint()), nullptr);
  facade->selectEndpoint(sl::Url("urp://127.0.0.1:8/other"));
  EXPECT_EQ(urp(), first);
  facade->selectEndpoint(sl::Url("http://127.0.0.1/"));
  EXPECT_FALSE(facade->hasSelectedEndpoint());
  EXPECT_TRUE(facade->hasUrpEndpoint());
  EXPECT_TRUE(facade->hasVncEndpoint());
}

TEST_F(FacadeOverRealEndpoints, RecordingReachesTheUrpEndpointWhateverIsSelected)
{
  facade->selectEndpoint(sl::Url("vnc://127.0.0.1:5900"));
  auto* urpEndpoint = dynamic_cast<UrpRemoteAccessEndpoint*>(facade->urpEndpoint());
  ASSERT_NE(urpEndpoint, nullptr);
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/";
  std::ofstream(folder + "player.swf", std::ios::binary) << std::string(200, 'P');
  facade->startRecording(folder + "facade.swf", folder + "player.swf");
  EXPECT_TRUE(urpEndpoint->recordingWanted());
  ASSERT_TRUE(waitUntil([&] { return urpEndpoint->isPause(); }));
  facade->pauseRecording();
  EXPECT_FALSE(urpEndpoint->recordingWanted());
  facade->stopRecording();
  ASSERT_TRUE(waitUntil([&] { return !urpEndpoint->isPause() && !urpEndpoint->isRecording(); }));
}

TEST_F(FacadeOverRealEndpoints, TheFeedersPictureAndChangesComeThroughTheFacadeAndDisconnectAllReachesIt)
{
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  UrpFeeder feeder(peer);
  const sl::Url screen = local(peer.localPort, "peer/urpWndMngr");
  facade->connectAppsharing(screen, local(peer.localPort, "peer/urpInputControl"));
  ASSERT_NE(urp(), nullptr);
  const QImage expected = feeder.reference();
  ASSERT_TRUE(waitUntil([&] { return facade->image() && service::testing::imageDifferences(*facade->image(), expected) == 0; }));
  facadeHeard->lines.clear();
  feeder.onPeer([&] {
    hx::Point to(1, 1);
    feeder.front->OnMoveEvent(to);
  });
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& l : facadeHeard->lines)
      if (l.rfind("surface ", 0) == 0) return true;
    return false;
  }));

  // The peer's pointer reaches the facade's viewers.
  ASSERT_TRUE(waitUntil([&] { return subscribed(urp()->inputControl().get()); }));
  facadeHeard->lines.clear();
  feeder.onPeer([&] {
    feeder.input->sendMouseEvent("peer-user", service::remote_control::rfbNone, hx::Point(33, 44), 0,
                                 service::remote_control::NR_ARROW);
  });
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& l : facadeHeard->lines)
      if (l == "mouse 33,44 shape 0") return true;
    return false;
  }));

  facade->disconnectAll();
  EXPECT_TRUE(urp()->appsharingUrl().equals(sl::Url()));
  EXPECT_TRUE(waitUntil([&] { return !subscribed(urp()->windowManager().get()); }));
}

}  // namespace
