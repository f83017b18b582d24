// The facade over the URP and VNC endpoints: which endpoint each scheme
// selects and what it disconnects, the six heard of every real switch in
// their order, the relays, the neutral answers without a selection, the
// recording that always goes to the URP endpoint, and the shutdown.
#include "remoteAccess/RemoteAccessEndpoint.h"

#include "CooperativeSleep.h"
#include "private/TiremCoreApplication.h"
#include "remoteAccess/support/EndpointDoubles.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using service::RemoteAccessEndpoint;
using service::testing::Journal;
using service::testing::JournalEndpoint;
using service::testing::MadeEndpoints;
using service::testing::SignalJournal;

void pump()
{
  for (int i = 0; i < 5; ++i) performSleepEx(1);
}

sl::Url urlOf(const std::string& text) { return sl::Url(text); }

const Journal kSwitchToVnc = {"geometry", "surface 0,0 1920x1080", "status", "mouse 0,0 shape 15", "status", "change"};
const Journal kSwitchToUrp = {"geometry", "surface 0,0 1280x1024", "status", "mouse 0,0 shape 15", "status", "change"};
const Journal kSwitchToNone = {"geometry", "surface 0,0 0x0", "status", "mouse 0,0 shape 15", "status", "change"};

class Facade : public ::testing::Test {
protected:
  void SetUp() override
  {
    MadeEndpoints::reset(&journal);
    // The main thread's queue, as in the program: change notifications are
    // coalesced there.
    app = std::make_unique<hx::TiremCoreApplication>("service_layer_tests");
    repository = std::make_unique<service::ServiceRepository>();
    repository->registerType<service::testing::JournalUrpClientService>();
    repository->registerType<service::testing::JournalVncClientService>();
    facade = std::make_unique<RemoteAccessEndpoint>(*repository);
    heard = std::make_unique<SignalJournal>(*facade);
    pump();
    heard->lines.clear();
  }
  void TearDown() override
  {
    heard.reset();
    facade.reset();
    repository.reset();
    app.reset();
  }
  // What the facade emitted since the last call.
  Journal emitted()
  {
    pump();
    Journal out;
    out.swap(heard->lines);
    return out;
  }

  Journal journal;
  std::unique_ptr<hx::TiremCoreApplication> app;
  std::unique_ptr<service::ServiceRepository> repository;
  std::unique_ptr<RemoteAccessEndpoint> facade;
  std::unique_ptr<SignalJournal> heard;
};

TEST_F(Facade, VncAfterUrpDisconnectsAndKeepsTheUrpEndpointAndUrpAgainReusesIt)
{
  facade->connectAppsharing(urlOf("urp://10.0.0.1:16501"), sl::Url());
  ASSERT_EQ(MadeEndpoints::gUrp.size(), 1u);
  EXPECT_EQ(facade->selectedEndpoint(), MadeEndpoints::gUrp[0]);
  EXPECT_EQ(emitted(), kSwitchToUrp);

  journal.clear();
  facade->connectAppsharing(urlOf("vnc://10.0.0.2:5900"), sl::Url());
  EXPECT_EQ(journal, (Journal{"urp1: disconnectAll", "vnc1: connectAppsharing vnc://10.0.0.2:5900/"}));
  EXPECT_TRUE(facade->hasUrpEndpoint());
  EXPECT_EQ(facade->selectedEndpoint(), MadeEndpoints::gVnc[0]);
  EXPECT_EQ(emitted(), kSwitchToVnc);

  journal.clear();
  facade->connectClipboard(urlOf("urp://10.0.0.1:16501"));
  EXPECT_EQ(journal, (Journal{"vnc1: disconnectAll", "urp1: connectClipboard urp://10.0.0.1:16501/"}));
  EXPECT_EQ(MadeEndpoints::gUrp.size(), 1u);
  EXPECT_EQ(MadeEndpoints::gVnc.size(), 1u);
  EXPECT_EQ(facade->selectedEndpoint(), MadeEndpoints::gUrp[0]);
  EXPECT_EQ(emitted(), kSwitchToUrp);
}

TEST_F(Facade, OtherSchemesDisconnectBothAndLeaveNeutralAnswers)
{
  for (const char* url : {"rdp://10.0.0.3:3389", "ftp://10.0.0.4/"}) {
    SCOPED_TRACE(url);
    facade->connectAppsharing(urlOf("vnc://10.0.0.2:5900"), sl::Url());
    facade->startRecording("a", "b");
    emitted();
    journal.clear();
    facade->connectPointerMouse(urlOf(url));
    EXPECT_EQ(journal, (Journal{"vnc1: disconnectAll", "urp1: disconnectAll"}));
    EXPECT_FALSE(facade->hasSelectedEndpoint());
    EXPECT_EQ(facade->selectedEndpoint(), nullptr);
    EXPECT_EQ(emitted(), kSwitchToNone);
    EXPECT_TRUE(facade->monitors().empty());
    EXPECT_TRUE(facade->virtualScreen().isNull());
    EXPECT_EQ(facade->virtualScreen().right(), -1);
    EXPECT_TRUE(facade->monitorRgn().isEmpty());
    EXPECT_FALSE(facade->image());
    EXPECT_FALSE(facade->isRecording());
    EXPECT_FALSE(facade->isRecordable());
    EXPECT_FALSE(facade->isPause());
    EXPECT_FALSE(facade->hasLocalClipboardChanged());
    EXPECT_FALSE(facade->hasRemoteClipboardChanged());
    journal.clear();
    facade->controlKeyboard(service::remote_control::KeyboardAction(0x61, 0x61, true, false));
    facade->controlMouse(service::remote_control::MouseAction());
    facade->pointerMouse(service::remote_control::MouseAction());
    facade->flushState();
    facade->snapshotLocalClipboard();
    facade->snapshotRemoteClipboard();
    facade->offerLocalClipboardRemote();
    facade->offerRemoteClipboardLocal();
    EXPECT_TRUE(journal.empty());
  }
}

TEST_F(Facade, SelectingTheSelectedEndpointEmitsNothing)
{
  facade->connectAppsharing(urlOf("vnc://10.0.0.2:5900"), sl::Url());
  emitted();
  facade->connectAppsharing(urlOf("vnc://10.0.0.9:5901"), sl::Url());
  facade->selectEndpoint(urlOf("vnc://10.0.0.2:5900"));
  EXPECT_TRUE(emitted().empty());
  facade->resetEndpoint();
  EXPECT_EQ(emitted(), kSwitchToNone);
  facade->resetEndpoint();
  EXPECT_TRUE(emitted().empty());
}

TEST_F(Facade, ForwardsToTheSelectedEndpointAndRelaysOnlyItsSignals)
{
  facade->connectAppsharing(urlOf("urp://10.0.0.1:16501"), sl::Url());
  facade->connectAppsharing(urlOf("vnc://10.0.0.2:5900"), sl::Url());
  emitted();
  JournalEndpoint& vnc = *MadeEndpoints::gVnc[0];
  JournalEndpoint& urp = *MadeEndpoints::gUrp[0];
  EXPECT_EQ(facade->virtualScreen(), QRect(0, 0, 1920, 1080));
  EXPECT_EQ(facade->monitors().size(), 1u);
  EXPECT_EQ(facade->image(), vnc.image());
  EXPECT_TRUE(facade->hasRemoteClipboardChanged());

  journal.clear();
  facade->controlKeyboard(service::remote_control::KeyboardAction(0x61, 0x61, true, false));
  service::remote_control::MouseAction action;
  action.mPos = hx::Point(7, 8);
  facade->controlMouse(action);
  facade->flushState();
  facade->offerLocalClipboardRemote();
  EXPECT_EQ(journal, (Journal{"vnc1: controlKeyboard 97", "vnc1: controlMouse 7", "vnc1: flushState",
                              "vnc1: offerLocalClipboardRemote"}));

  vnc.surfaceChangedSignal(QRect(1, 2, 3, 4));
  vnc.geometryChangedSignal();
  vnc.mouseEvent(action);
  vnc.connectionStatusChangedSignal();
  urp.surfaceChangedSignal(QRect(9, 9, 9, 9));
  urp.geometryChangedSignal();
  EXPECT_EQ(emitted(), (Journal{"surface 1,2 3x4", "geometry", "mouse 7,8 shape 15", "status"}));
  vnc.notifyChange();
  EXPECT_EQ(emitted(), (Journal{"change"}));
  urp.notifyChange();
  EXPECT_TRUE(emitted().empty());
}

TEST_F(Facade, RecordingGoesToTheUrpEndpointWhateverIsSelected)
{
  EXPECT_EQ(facade->getRecordingDurationMs(), 0u);
  EXPECT_EQ(facade->getRecordingSizeBytes(), 0u);
  EXPECT_FALSE(facade->hasUrpEndpoint());

  facade->connectAppsharing(urlOf("vnc://10.0.0.2:5900"), sl::Url());
  emitted();
  journal.clear();
  facade->startRecording("movie", "user");
  facade->pauseRecording();
  EXPECT_EQ(journal, (Journal{"urp1: startRecording movie user", "urp1: pauseRecording"}));
  EXPECT_EQ(facade->selectedEndpoint(), MadeEndpoints::gVnc[0]);
  EXPECT_TRUE(emitted().empty());
  EXPECT_EQ(facade->getRecordingDurationMs(), 1234u);
  EXPECT_EQ(facade->getRecordingSizeBytes(), 5678u);
  // The selected VNC endpoint answers whether a recording runs.
  EXPECT_FALSE(MadeEndpoints::gVnc[0]->isRecording());
  EXPECT_FALSE(facade->isRecording());
}

TEST_F(Facade, DisconnectAllReachesBothEndpointsAndKeepsTheSelection)
{
  facade->disconnectAll();
  EXPECT_TRUE(journal.empty());
  facade->connectAppsharing(urlOf("urp://10.0.0.1:16501"), sl::Url());
  facade->connectAppsharing(urlOf("vnc://10.0.0.2:5900"), sl::Url());
  emitted();
  journal.clear();
  facade->disconnectAll();
  EXPECT_EQ(journal, (Journal{"urp1: disconnectAll", "vnc1: disconnectAll"}));
  EXPECT_EQ(facade->selectedEndpoint(), MadeEndpoints::gVnc[0]);
  EXPECT_TRUE(emitted().empty());
}

TEST_F(Facade, ShutdownReleasesEverythingWithoutSignalOrDisconnect)
{
  facade->connectAppsharing(urlOf("vnc://10.0.0.2:5900"), sl::Url());
  facade->startRecording("a", "b");
  boost::shared_ptr<QImage> kept = facade->image();
  emitted();
  journal.clear();
  facade->onShutdownBegin();
  EXPECT_FALSE(facade->hasSelectedEndpoint());
  EXPECT_FALSE(facade->hasUrpEndpoint());
  EXPECT_FALSE(facade->hasVncEndpoint());
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(emitted().empty());
}

TEST(FacadeWithoutClientServices, LeavesTheEndpointAbsentAndAnswersNeutrally)
{
  service::ServiceRepository repository;
  RemoteAccessEndpoint facade(repository);
  SignalJournal heard(facade);
  facade.connectAppsharing(sl::Url("vnc://10.0.0.2:5900"), sl::Url());
  facade.startRecording("a", "b");
  facade.controlMouse(service::remote_control::MouseAction());
  EXPECT_FALSE(facade.hasVncEndpoint());
  EXPECT_FALSE(facade.hasUrpEndpoint());
  EXPECT_EQ(facade.vncEndpoint(), nullptr);
  EXPECT_FALSE(facade.hasSelectedEndpoint());
  EXPECT_TRUE(facade.monitors().empty());
  EXPECT_FALSE(facade.image());
  EXPECT_EQ(facade.getRecordingDurationMs(), 0u);
}

}  // namespace
