// The URP endpoint against the test peer over loopback TCP: the feeder's
// shared screen on both routes (127.0.0.1 straight, 127.0.0.2 through
// microsocks with the session token), composed pixel for pixel; input and
// the pointer reaching the peer's homes and the home's mouse coming back;
// recording the session into a movie read back independently; and the end,
// which leaves no channel, socket or thread behind.
#include "remoteAccess/support/UrpEndpointFixture.h"

#include "clipboard/support/ClipboardTesting.h"
#include "recording/RecorderTesting.h"
#include "support/MicroSocks.h"

#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/MemoryClipboard.h"
#include "recording/FlashRecorderServer.h"
#include "recording/RecorderConnector.h"
#include "remote_control/KeyboardAction.h"
#include "remote_control/LocalInputControlInterface.h"
#include "remote_control/MouseAction.h"
#include "threading/Post.h"

#include <boost/json.hpp>

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::remote_control::KeyboardAction;
using service::remote_control::MouseAction;
using service::testing::UrpEndpointFixture;
using service::testing::UrpFeeder;
using service::testing::UrpTestPeer;
using service::testing::imageDifferences;

constexpr const char* kSocksUser = "socks-user";
constexpr const char* kSocksPassword = "socks-pw-2290";

std::size_t entriesOf(const char* folder)
{
  std::size_t n = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (::readdir(dir) != nullptr) ++n;
    ::closedir(dir);
  }
  return n;
}

// The mouse actions the endpoint offers, as they arrive on this thread.
struct MouseHeard : hx::delegate::CallBack {
  ~MouseHeard() override { disconnect_all(); }
  void on(const MouseAction& action) { positions.push_back(action.mPos); }
  std::vector<hx::Point> positions;
};

struct Route {
  const char* name;
  bool throughSocks;
};

class UrpEndpointRoutes : public UrpEndpointFixture, public ::testing::WithParamInterface<Route> {};

TEST_P(UrpEndpointRoutes, TheFeedersScreenIsShownPixelForPixelWithItsGeometryAndChanges)
{
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  UrpFeeder feeder(peer);
  std::unique_ptr<sl::testing::MicroSocks> socks;
  sl::Url screen;
  if (GetParam().throughSocks) {
    socks = std::make_unique<sl::testing::MicroSocks>(kSocksUser, kSocksPassword);
    ASSERT_TRUE(socks->ready());
    sl::Url proxy(std::string("127.0.0.1"), static_cast<unsigned>(socks->port()));
    proxy.setLogin(kSocksUser);
    proxy.setPassphrase(kSocksPassword);
    network->setSocks5(proxy);
    screen = sl::Url("urp://127.0.0.2:" + std::to_string(peer.tokenPort) + "/peer/urpWndMngr");
  } else {
    screen = local(peer.localPort, "peer/urpWndMngr");
  }
  screen.setPassphrase(cToken);
  // The input URL names another server: only its path counts.
  const sl::Url input("urp://127.0.0.9:9/peer/urpInputControl");

  endpoint->connectAppsharing(screen, input);
  ASSERT_TRUE(waitUntil([&] { return subscribed(endpoint->windowManager().get()) && subscribed(endpoint->inputControl().get()); }));
  EXPECT_EQ(endpoint->inputControl()->getHomeChannel(), endpoint->windowManager()->getHomeChannel());
  EXPECT_EQ(endpoint->connectionCount(), 1u);
  EXPECT_EQ(network->socks5Queries() > 0, GetParam().throughSocks);

  const QImage expected = feeder.reference();
  ASSERT_TRUE(waitUntil([&] { return endpoint->image() && imageDifferences(*endpoint->image(), expected) == 0; }))
      << (endpoint->image() ? imageDifferences(*endpoint->image(), expected) : -1) << " pixels differ";

  const std::string channel = std::to_string(endpoint->windowManager()->getHomeChannel());
  EXPECT_EQ(log.linesWith("Logical connect to " + screen.toString() + " over " + endpoint->rpcServer()->getName() +
                          " success on connector " + channel)
                .size(),
            1u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find(cToken), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(kSocksPassword), std::string::npos) << line.text;
  }

  // The feeder's monitors and view region become the geometry.
  heard->lines.clear();
  feeder.onPeer([&] {
    feeder.manager->onChangeResolutionEvent({hx::Rect(0, 0, 40, 60), hx::Rect(40, 0, 80, 60)});
    feeder.manager->onChangeViewRegion(hx::Region(hx::Rect(0, 0, 60, 60)));
  });
  ASSERT_TRUE(waitUntil([&] { return endpoint->monitors().size() == 2 && endpoint->monitors()[1].width() == 20; }));
  EXPECT_EQ(endpoint->monitors(), (std::vector<QRect>{QRect(0, 0, 40, 60), QRect(40, 0, 20, 60)}));
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 60, 60));
  EXPECT_GE(count("geometry"), 1);

  // A change at the feeder is announced and painted.
  heard->lines.clear();
  feeder.onPeer([&] {
    hx::Point to(4, 8);
    feeder.front->OnMoveEvent(to);
  });
  const QImage moved = feeder.reference();
  ASSERT_TRUE(waitUntil([&] { return imageDifferences(*endpoint->image(), moved) == 0; }));
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& l : heard->lines)
      if (l.rfind("surface ", 0) == 0) return true;
    return false;
  }));
}

INSTANTIATE_TEST_SUITE_P(Routes, UrpEndpointRoutes,
                         ::testing::Values(Route{"local", false}, Route{"socks", true}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

class UrpEndpointPeer : public UrpEndpointFixture {};

TEST_F(UrpEndpointPeer, InputAndThePointerReachTheHomesAndTheHomesMouseComesBack)
{
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  UrpFeeder feeder(peer);
  endpoint->connectAppsharing(local(peer.localPort, "peer/urpWndMngr"), local(peer.localPort, "peer/urpInputControl"));
  endpoint->connectPointerMouse(local(peer.localPort, "peer/PointerMouse"));
  ASSERT_TRUE(waitUntil([&] {
    return subscribed(endpoint->inputControl().get()) && subscribed(endpoint->pointerMouseObject().get());
  }));

  // Motion is thinned out to one request per 30 ms.
  for (int i = 1; i <= 10; ++i) endpoint->controlMouse(MouseAction(service::remote_control::rfbNone, hx::Point(i, 2 * i), 0));
  const auto homeHas = [&](const auto& home, const std::string& part) {
    for (const std::string& line : home->log.lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(waitUntil([&] { return homeHas(feeder.input, "controlMouseRequest("); }));
  EXPECT_TRUE(homeHas(feeder.input, "(1,2)"));
  pumpFor(60);
  EXPECT_LT(feeder.input->log.size(), 10u);
  endpoint->controlMouse(MouseAction(service::remote_control::rfbNone, hx::Point(77, 78), 0));
  EXPECT_TRUE(waitUntil([&] { return homeHas(feeder.input, "(77,78)"); }));
  endpoint->controlKeyboard(KeyboardAction(0x61, 'a', true, false));
  EXPECT_TRUE(waitUntil([&] { return homeHas(feeder.input, "controlKeyboardRequest("); }));
  endpoint->flushState();
  EXPECT_TRUE(waitUntil([&] { return homeHas(feeder.input, "flushStateRequest("); }));

  endpoint->pointerMouse(MouseAction(service::remote_control::rfbNone, hx::Point(5, 6), 0));
  EXPECT_TRUE(waitUntil([&] { return homeHas(feeder.pointer, "pointerMouseRequest(") && homeHas(feeder.pointer, "(5,6)"); }));

  MouseHeard mouse;
  endpoint->getMouseEvent().connect(&mouse, &MouseHeard::on, hx::threading::currentThreadInfo());
  feeder.onPeer([&] {
    feeder.input->sendMouseEvent("peer-user", service::remote_control::rfbNone, hx::Point(33, 44), 0,
                                 service::remote_control::NR_ARROW);
  });
  ASSERT_TRUE(waitUntil([&] { return !mouse.positions.empty(); }));
  EXPECT_EQ(mouse.positions.back(), hx::Point(33, 44));
}

TEST_F(UrpEndpointPeer, ARecordingWaitsForTheScreenFollowsTheWishAndHoldsDesktopAndMouse)
{
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/urp-rec/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "player.swf", std::ios::binary) << std::string(200, 'P');
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  UrpFeeder feeder(peer);
  using R = service::recording::RecorderRMI;
  const auto state = [&] { return endpoint->recorder()->getRecState(); };

  // Started before any connection: prepared and paused.
  endpoint->startRecording(folder + "session.swf", folder + "player.swf");
  ASSERT_TRUE(waitUntil([&] { return endpoint->isPause(); }));
  EXPECT_FALSE(endpoint->isRecording());

  // The first subscription event that finds the screen subscribed resumes it.
  endpoint->connectAppsharing(local(peer.localPort, "peer/urpWndMngr"), local(peer.localPort, "peer/urpInputControl"));
  ASSERT_TRUE(waitUntil([&] { return endpoint->isRecording(); }));
  const SmartPtr<service::recording::RecorderConnector> data = endpoint->recorder()->getDataConnector();
  ASSERT_TRUE(data);
  const std::uint32_t writtenBefore = data->getWrittenCount();
  feeder.onPeer([&] {
    feeder.input->sendMouseEvent("peer-user", service::remote_control::rfbNone, hx::Point(21, 12), 0,
                                 service::remote_control::NR_ARROW);
    hx::Point to(6, 3);
    feeder.front->OnMoveEvent(to);
  });
  // Both events are in the movie's stream before the pause below: on a
  // loaded machine a fixed wait may end before they are.
  ASSERT_TRUE(waitUntil([&] { return data->getWrittenCount() >= writtenBefore + 2; })) << data->getWrittenCount();

  // A pause survives a subscription event; the resume runs again.
  endpoint->pauseRecording();
  ASSERT_TRUE(waitUntil([&] { return state() == R::PAUSING; }));
  endpoint->onSubscribtionStateChangeEvent();
  pumpFor(100);
  EXPECT_EQ(state(), R::PAUSING);
  EXPECT_TRUE(endpoint->isPause());
  endpoint->resumeRecording();
  ASSERT_TRUE(waitUntil([&] { return endpoint->isRecording(); }));
  pumpFor(100);

  endpoint->stopRecording();
  ASSERT_TRUE(waitUntil([&] { return state() == R::STOPPED; }));
  EXPECT_GT(endpoint->getRecordingDurationMs(), 0u);
  std::string movie;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("session", 0) == 0 && entry.path().extension() == ".swf") movie = entry.path().string();
  }
  ASSERT_FALSE(movie.empty()) << "no movie in " << folder;
  const boost::json::object answer = recordingtest::readRecording(movie);
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  const std::string all = boost::json::serialize(answer);
  EXPECT_NE(all.find("DefaultDesktop"), std::string::npos);
  EXPECT_NE(all.find("DefaultMouse"), std::string::npos);
  std::string calls;
  for (const auto& record : recordingtest::recordsIn(answer, "StreamData")) calls += record.xml + "\n";
  EXPECT_NE(calls.find("OnAddDesktopEvent"), std::string::npos) << "the replayed desktop";
  EXPECT_NE(calls.find("OnMoveEvent"), std::string::npos) << "the feeder's change";
  EXPECT_NE(calls.find("onControlMouseEvent"), std::string::npos) << "the home's mouse";
}

// This computer's clipboard is an in-memory binding; the peer's clipboard is
// a clipboard server of its own holding its content (one process has one
// system clipboard). A paste runs on a thread of its own while this one keeps
// the endpoint's queue going.
TEST_F(UrpEndpointPeer, ATextOfferedEachWayReachesTheOtherSide)
{
  service::testing::MemoryClipboardSeam seam;
  endEndpoint();
  makeEndpoint();
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  ASSERT_TRUE(peer.server->getTypeRepository());
  service::ClipboardServer::configureTypeRepository(*peer.server->getTypeRepository());
  service::ClipboardClient::configureTypeRepository(*peer.server->getTypeRepository());
  SmartPtr<service::ClipboardServer> peerClipboard(new service::ClipboardServer(peer.server.get(), "PeerClipboard"));
  auto* ownMemory = dynamic_cast<service::MemoryClipboard*>(
      dynamic_cast<service::ClipboardServer*>(endpoint->localClipboard()->object().get())->systemClipboard().get());
  ASSERT_NE(ownMemory, nullptr);

  endpoint->connectClipboard(local(peer.localPort, "peer/PeerClipboard"));
  ASSERT_TRUE(waitUntil([&] { return endpoint->remoteClipboard()->isConnected(); }));
  endpoint->snapshotRemoteClipboard();
  endpoint->snapshotLocalClipboard();

  // The peer's text: the remote state changes, and offered here it pastes.
  peerClipboard->setClipboardData({{"air:text", service::testing::bytes("from the peer")}});
  ASSERT_TRUE(waitUntil([&] { return endpoint->hasRemoteClipboardChanged(); }));
  EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
  endpoint->offerRemoteClipboardLocal();
  EXPECT_TRUE(ownMemory->placedByReference());
  std::optional<std::string> pasted;
  std::atomic<bool> done{false};
  std::thread paster([&] {
    pasted = ownMemory->applicationPastes("air:text");
    done = true;
  });
  waitUntil([&] { return done.load(); });
  paster.join();
  EXPECT_EQ(pasted, std::optional<std::string>("from the peer"));
  endpoint->snapshotRemoteClipboard();
  endpoint->snapshotLocalClipboard();

  // This side's text: the local state changes, and offered there the peer's
  // clipboard holds its formats by reference to this side's clipboard.
  ownMemory->applicationCopies({{"air:text", service::testing::bytes("from the viewer")}});
  ASSERT_TRUE(waitUntil([&] { return endpoint->hasLocalClipboardChanged(); }));
  EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());
  endpoint->offerLocalClipboardRemote();
  // Seen from the peer, this side lies behind the peer's own name.
  const std::string here = "peer/" + endpoint->rpcServer()->getName() + "/SystemClipboard";
  ASSERT_TRUE(waitUntil([&] {
    const auto source = peerClipboard->refSource();
    return source && source->mResourcePath == here;
  })) << (peerClipboard->refSource() ? peerClipboard->refSource()->mResourcePath : std::string("no reference"));
  EXPECT_EQ(peerClipboard->formats(), (service::FormatList{"air:text"}));

  endEndpoint();
  peer.server->removeObject(peerClipboard.get());
  peerClipboard.reset();
}

TEST_F(UrpEndpointPeer, TheEndClosesEveryChannelAndLeavesNoSocketOrThread)
{
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  UrpFeeder feeder(peer);
  endEndpoint();
  const std::size_t fds = entriesOf("/proc/self/fd");
  const std::size_t threads = entriesOf("/proc/self/task");
  makeEndpoint();
  endpoint->connectAppsharing(local(peer.localPort, "peer/urpWndMngr"), local(peer.localPort, "peer/urpInputControl"));
  endpoint->connectClipboard(local(peer.localPort, "peer/SystemClipboard"));
  ASSERT_TRUE(waitUntil([&] { return subscribed(endpoint->windowManager().get()); }));
  EXPECT_GT(entriesOf("/proc/self/fd"), fds);

  endEndpoint();
  // The hub closed the channel: its socket (and the peer's end of it) goes.
  EXPECT_TRUE(waitUntil([&] { return entriesOf("/proc/self/fd") <= fds; }))
      << entriesOf("/proc/self/fd") << " descriptors, " << fds << " before";
  EXPECT_TRUE(waitUntil([&] { return entriesOf("/proc/self/task") <= threads; }))
      << entriesOf("/proc/self/task") << " threads, " << threads << " before";
}

}  // namespace
