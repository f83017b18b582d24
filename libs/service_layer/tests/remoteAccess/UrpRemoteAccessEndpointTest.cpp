// The URP viewer endpoint: its server, registrations and objects; the
// connections per server and port, bad addresses and disconnectAll; the
// geometry, the image and the surface signals; the clipboard states'
// rules; recording without a connection; and the shutdown.
#include "remoteAccess/support/UrpEndpointFixture.h"

#include "applicationsharing/PaintTreeTesting.h"
#include "applicationsharing/WindowManager.h"
#include "clipboard/ClipboardRMI.h"
#include "delegate/CreatePtrType.h"
#include "graphic/Region.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "recording/FlashRecorderServer.h"
#include "remoteAccess/urp/private/UrpConnection.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/LocalInputControlInterface.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "transport/UrpHub.h"
#include "unix/BasicService.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using service::UrpRemoteAccessEndpoint;
using service::testing::UrpEndpointFixture;

class UrpEndpoint : public UrpEndpointFixture {
protected:
  // What the callers of connect were told, in order.
  struct Told {
    std::vector<std::string> lines;
    UrpRemoteAccessEndpoint::OnChannelId onId(const std::string& who)
    {
      return [this, who](int id) { lines.push_back(who + " id " + std::to_string(id)); };
    }
    UrpRemoteAccessEndpoint::OnFailure onFailure(const std::string& who)
    {
      return [this, who](hx::ErrorID error) {
        lines.push_back(who + " failed " + std::to_string(static_cast<int>(error)));
      };
    }
  };
};

TEST_F(UrpEndpoint, TheServerIsNamedAfterHostAndProcessWithFourRandomCharactersNewPerEndpoint)
{
  ASSERT_NE(endpoint->rpcServer(), nullptr);
  const std::string prefix = hx::basic_service::GetHostName() + "_client_pid_" + std::to_string(::getpid()) + "_rnd_id_";
  std::set<std::string> names;
  for (int i = 0; i < 4; ++i) {
    const std::string name = endpoint->rpcServer()->getName();
    ASSERT_EQ(name.substr(0, prefix.size()), prefix) << name;
    EXPECT_TRUE(std::regex_match(name.substr(prefix.size()), std::regex("[0-8a-y]{4}"))) << name;
    names.insert(name);
    endEndpoint();
    makeEndpoint();
  }
  // Four draws from 34^4 collide by chance once in about 200000 runs.
  EXPECT_EQ(names.size(), 4u);
}

TEST_F(UrpEndpoint, MakesTheSixObjectsWithTheirNamesTypesAndRolesAndTheirLocalInterfacesInProcess)
{
  sl::RPC_Server& server = *endpoint->rpcServer();
  struct Expected {
    const char* name;
    std::string type;
    unsigned behaviour;
    const sl::IExternizable* held;
  };
  const Expected objects[] = {
      {"urpWndMngr", "WindowManager", sl::IS_PROXY | sl::IS_CLIENT, endpoint->windowManager().get()},
      {"urpInputControl", "InputControl", sl::IS_PROXY | sl::IS_CLIENT, endpoint->inputControl().get()},
      {"PointerMouse", "PointerMouse", sl::IS_CLIENT, endpoint->pointerMouseObject().get()},
      {"SystemClipboard", "UrpClipboard", sl::IS_SERVER, endpoint->localClipboard()->object().get()},
      {"ClipboardClient", "UrpClipboard", sl::IS_CLIENT, endpoint->remoteClipboard()->object().get()},
      // Asked for as "Recorder", made as the recorder that writes movies.
      {"Recorder", service::recording::FlashRecorderServer::getStaticTypeInfo()->mXmlName, sl::IS_SERVER,
       endpoint->recorder().get()},
  };
  for (const Expected& e : objects) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(e.held, nullptr);
    EXPECT_TRUE(server.hasObject(e.name));
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(server.getIExternizableInstance(hold, e.name), e.held);
    EXPECT_EQ(server.getXmlTypeOfObject(e.name), e.type);
    EXPECT_EQ(static_cast<unsigned>(e.held->getWorkBehaviour()), e.behaviour);
    EXPECT_FALSE(e.held->getSubscribtionState() & sl::IExternizable::SUBSCRIBED);
  }
  // The classes that the registrations select.
  EXPECT_NE(dynamic_cast<service::testing::PaintManager*>(endpoint->windowManager().get()), nullptr);
  EXPECT_NE(dynamic_cast<service::remote_control::InputControlClientProxy*>(endpoint->inputControl().get()), nullptr);
  EXPECT_NE(dynamic_cast<service::remote_control::PointerMouseClientProxy*>(endpoint->pointerMouseObject().get()),
            nullptr);
  // The local interfaces are the objects themselves, reached in process.
  EXPECT_EQ(static_cast<const sl::IExternizable*>(endpoint->localWindowManager().get()),
            endpoint->windowManager().get());
  EXPECT_EQ(static_cast<const sl::IExternizable*>(endpoint->localInputControl().get()),
            endpoint->inputControl().get());
  EXPECT_EQ(&endpoint->getMouseEvent(), &endpoint->localInputControl()->mMouseActionEvent);
  // The image is the painting layer's composition image, not a copy.
  ASSERT_TRUE(endpoint->localWindowManager()->GetBitmap());
  EXPECT_EQ(endpoint->image().get(), endpoint->localWindowManager()->GetBitmap()->qImage().get());
  // No geometry yet.
  EXPECT_TRUE(endpoint->monitors().empty());
  EXPECT_TRUE(endpoint->virtualScreen().isNull());
  EXPECT_EQ(endpoint->connectionCount(), 0u);
}

TEST_F(UrpEndpoint, BadAddressesAreAnsweredLaterWithInvalidServerAddressAndMakeNoConnection)
{
  Told told;
  const sl::Url bad[] = {sl::Url("urp:///peer/urpWndMngr"), sl::Url("urp://127.0.0.1:0/peer"),
                         sl::Url("urp://127.0.0.1:-3/peer")};
  for (const sl::Url& url : bad) endpoint->connect(url, told.onId("c"), told.onFailure("c"));
  EXPECT_TRUE(told.lines.empty()) << "answered from inside the call";
  ASSERT_TRUE(waitUntil([&] { return told.lines.size() == 3; }));
  const std::string failed = "c failed " + std::to_string(static_cast<int>(hx::sl_InvalidServerAddress));
  EXPECT_EQ(told.lines, (std::vector<std::string>{failed, failed, failed}));
  EXPECT_EQ(endpoint->connectionCount(), 0u);

  // Through connectAppsharing: the failure's line, and the URL stays taken.
  endpoint->connectAppsharing(sl::Url("urp://:5/peer/urpWndMngr"), sl::Url());
  ASSERT_TRUE(waitUntil([&] { return !log.linesWith(" failed due to ").empty(); }));
  // (The parser keeps no port without a server.)
  EXPECT_EQ(log.linesWith("Logical connect to urp:///peer/urpWndMngr failed due to sl_InvalidServerAddress").size(),
            1u);
  endpoint->connectAppsharing(sl::Url("urp://:5/peer/urpWndMngr"), sl::Url());
  pumpFor(50);
  EXPECT_EQ(log.linesWith(" failed due to ").size(), 1u);
  EXPECT_EQ(endpoint->connectionCount(), 0u);
}

TEST_F(UrpEndpoint, OneConnectionPerServerAndPortWhateverSchemePathOrPassphrase)
{
  service::testing::UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  sl::Url first = local(peer.localPort, "peer/urpWndMngr");
  sl::Url other = local(peer.localPort, "peer/SystemClipboard", "vnc");
  other.setPassphrase("another-passphrase");
  EXPECT_EQ(UrpRemoteAccessEndpoint::serverIPAndPortFrom(first), "127.0.0.1:" + std::to_string(peer.localPort));
  EXPECT_EQ(UrpRemoteAccessEndpoint::serverIPAndPortFrom(first), UrpRemoteAccessEndpoint::serverIPAndPortFrom(other));

  Told told;
  endpoint->connect(first, told.onId("first"), told.onFailure("first"));
  endpoint->connect(other, told.onId("other"), told.onFailure("other"));
  EXPECT_EQ(endpoint->connectionCount(), 1u);
  ASSERT_TRUE(waitUntil([&] { return told.lines.size() == 2; }));
  const SmartPtr<service::UrpConnection> connection = endpoint->findUrpConnection(first);
  ASSERT_TRUE(connection);
  const std::string id = std::to_string(connection->getConnectorId());
  EXPECT_EQ(told.lines, (std::vector<std::string>{"first id " + id, "other id " + id}));
  EXPECT_EQ(peer.accepted(), 1u);

  // The close reaches both callers; the first to learn it takes the
  // connection out of the map, and the next request makes a new one.
  connection->close();
  ASSERT_TRUE(waitUntil([&] { return told.lines.size() == 4; }));
  EXPECT_FALSE(endpoint->hasUrpConnection(first));
  EXPECT_EQ(endpoint->connectionCount(), 0u);
  endpoint->connect(first, told.onId("again"), told.onFailure("again"));
  ASSERT_TRUE(waitUntil([&] { return told.lines.size() == 5; }));
  const SmartPtr<service::UrpConnection> renewed = endpoint->findUrpConnection(first);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed.get(), connection.get());
  EXPECT_EQ(told.lines.back(), "again id " + std::to_string(renewed->getConnectorId()));
}

TEST_F(UrpEndpoint, DisconnectAllClosesForgetsTheUrlsAndTheOldConnectionAnswersUntilItReportedItsClose)
{
  service::testing::UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  const sl::Url screen = local(peer.localPort, "peer/urpWndMngr");
  endpoint->connectAppsharing(screen, local(peer.localPort, "peer/urpInputControl"));
  endpoint->connectClipboard(local(peer.localPort, "peer/SystemClipboard"));
  endpoint->connectPointerMouse(local(peer.localPort, "peer/PointerMouse"));
  ASSERT_TRUE(waitUntil([&] { return !log.linesWith(" success on connector ").empty(); }));
  const SmartPtr<service::UrpConnection> old = endpoint->findUrpConnection(screen);
  ASSERT_TRUE(old);
  EXPECT_EQ(endpoint->connectionCount(), 1u);

  endpoint->disconnectAll();
  EXPECT_TRUE(endpoint->appsharingUrl().equals(sl::Url()));
  EXPECT_TRUE(endpoint->clipboardUrl().equals(sl::Url()));
  EXPECT_TRUE(endpoint->pointerMouseUrl().equals(sl::Url()));
  // The close has not been reported yet: the same address is the old
  // connection's.
  EXPECT_EQ(endpoint->findUrpConnection(screen).get(), old.get());
  Told told;
  endpoint->connect(screen, told.onId("early"), told.onFailure("early"));
  EXPECT_EQ(endpoint->connectionCount(), 1u);
  ASSERT_TRUE(waitUntil([&] { return !told.lines.empty() && endpoint->connectionCount() == 0; }));
  EXPECT_EQ(told.lines.front().rfind("early", 0), 0u);

  // Forgotten: the same screen URL connects again, over a new connection.
  const std::size_t successes = log.linesWith(" success on connector ").size();
  endpoint->connectAppsharing(screen, local(peer.localPort, "peer/urpInputControl"));
  ASSERT_TRUE(waitUntil([&] { return log.linesWith(" success on connector ").size() == successes + 1; }));
  EXPECT_NE(endpoint->findUrpConnection(screen).get(), old.get());
}

// Monitors cut by the visible region, set on the viewer's own window manager
// as the peer's events would set them.
TEST_F(UrpEndpoint, GeometryIsTheMonitorsCutByTheVisibleRegion)
{
  auto* manager = dynamic_cast<service::testing::PaintManager*>(endpoint->windowManager().get());
  ASSERT_NE(manager, nullptr);
  const std::vector<hx::Rect> monitors = {hx::Rect(0, 0, 100, 80), hx::Rect(100, 0, 200, 80),
                                          hx::Rect(300, 0, 400, 80)};
  struct Case {
    const char* what;
    hx::Region visible;
    std::vector<QRect> shown;
    QRect screen;
  };
  hx::Region twoParts(hx::Rect(50, 10, 150, 60));
  const Case cases[] = {
      {"no visible region: every monitor whole", hx::Region(),
       {QRect(0, 0, 100, 80), QRect(100, 0, 100, 80), QRect(300, 0, 100, 80)}, QRect(0, 0, 400, 80)},
      {"a region over two monitors: the third is missing", twoParts,
       {QRect(50, 10, 50, 50), QRect(100, 10, 50, 50)}, QRect(50, 10, 100, 50)},
      {"a region outside all", hx::Region(hx::Rect(500, 500, 600, 600)), {}, QRect()},
  };
  manager->onChangeResolutionEvent(monitors);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard->lines.clear();
    manager->onChangeViewRegion(c.visible);
    EXPECT_TRUE(waitUntil([&] { return endpoint->monitors() == c.shown && count("geometry") >= 1; }));
    EXPECT_EQ(endpoint->monitors(), c.shown);
    EXPECT_EQ(endpoint->virtualScreen(), c.screen);
    QRegion united;
    for (const QRect& r : c.shown) united += r;
    EXPECT_EQ(endpoint->monitorRgn(), united);
  }
}

TEST_F(UrpEndpoint, AnInvalidRegionOfThreeRectanglesGivesThreeSurfaceSignalsInBandOrder)
{
  hx::Region region(hx::Rect(40, 30, 50, 35));
  region.AssignUnion(hx::Region(hx::Rect(32, 0, 48, 16)));
  region.AssignUnion(hx::Region(hx::Rect(0, 0, 16, 16)));
  heard->lines.clear();
  using Counted = hx::smart_ptr::CreatePtrType<hx::Region>;
  endpoint->onInvalidRegionEvent(SmartPtr<hx::Region>(SmartPtr<Counted>(new Counted(region))));
  endpoint->onInvalidRegionEvent(SmartPtr<hx::Region>());
  EXPECT_EQ(heard->lines,
            (std::vector<std::string>{"surface 0,0 16x16", "surface 32,0 16x16", "surface 40,30 10x5"}));
}

TEST_F(UrpEndpoint, ClipboardStatesFollowOnlyTheirOwnContent)
{
  using State = UrpRemoteAccessEndpoint::ClipboardState;
  State& local = *endpoint->localClipboard();
  State& remote = *endpoint->remoteClipboard();
  for (State* fresh : {&local, &remote}) {
    EXPECT_FALSE(fresh->hasClipboardChanged());
    EXPECT_EQ(fresh->version(), State::cNone);
    EXPECT_EQ(fresh->snapshot(), State::cNone);
  }
  const service::FormatList text = {"air:text"};
  const auto referenceTo = [](const std::string& path) {
    SmartPtr<sl::presentation::WeakReferenceData> r(new sl::presentation::WeakReferenceData());
    r->mResourcePath = path;
    r->mType = "UrpClipboard";
    return r;
  };

  // The local state: only content that names its own object.
  local.onChangedContentEvent(text, 7, referenceTo("elsewhere/SystemClipboard"));
  EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
  local.onChangedContentEvent(text, 7, local.object()->createWeakReference());
  EXPECT_TRUE(endpoint->hasLocalClipboardChanged());
  EXPECT_EQ(local.version(), 7u);
  EXPECT_EQ(local.formats(), text);
  EXPECT_TRUE(endpoint->hasLocalClipboardChanged()) << "a change stays until the next snapshot";
  endpoint->snapshotLocalClipboard();
  EXPECT_FALSE(endpoint->hasLocalClipboardChanged());

  // The remote state: only content under the path it was subscribed at.
  remote.object()->setUrpPath(std::string("peer/SystemClipboard"));
  remote.onChangedContentEvent(text, 3, referenceTo("viewer/SystemClipboard"));
  EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());
  remote.onChangedContentEvent(text, 3, referenceTo("peer/SystemClipboard"));
  EXPECT_TRUE(endpoint->hasRemoteClipboardChanged());
  EXPECT_EQ(remote.reference()->mResourcePath, "peer/SystemClipboard");
  endpoint->snapshotRemoteClipboard();
  EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());

  // A reset forgets the content; the snapshot goes with it.
  endpoint->disconnectClipboardServices();
  EXPECT_EQ(local.version(), State::cNone);
  EXPECT_EQ(remote.version(), State::cNone);
  EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
}

TEST_F(UrpEndpoint, WithoutAConnectionRecordingIsPossibleAndWaitsPaused)
{
  EXPECT_TRUE(endpoint->isRecordable());
  EXPECT_FALSE(endpoint->isRecording());
  EXPECT_FALSE(endpoint->isPause());
  EXPECT_EQ(endpoint->getRecordingDurationMs(), 0u);
  EXPECT_EQ(endpoint->getRecordingSizeBytes(), 0u);
  // The recorder's changes are the endpoint's.
  heard->lines.clear();
  endpoint->recorder()->notifyChange();
  ASSERT_TRUE(waitUntil([&] { return count("change") >= 1; }));
}

TEST_F(UrpEndpoint, NothingPostedBeforeTheEndRunsAfterIt)
{
  Told told;
  endpoint->connect(sl::Url("urp://:1/x"), told.onId("late"), told.onFailure("late"));
  endEndpoint();
  pumpFor(50);
  EXPECT_TRUE(told.lines.empty()) << "a result posted before the end ran after it";
}

}  // namespace
