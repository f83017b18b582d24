#pragma once
// The URP endpoint under test and its peer: the program's application
// object on the offscreen platform (the main thread's queue, where the
// endpoint runs and the painting flush arrives), a registry with a fake
// server connection and the real "UrpClientService", the endpoint it makes,
// and the test peer of the URP connection tests hosting a feeder window
// manager of the relay store, an input-control and a pointer-mouse home that
// record requests. Waits keep the main thread's queue going.
#include "applicationsharing/PaintReference.h"
#include "applicationsharing/RelayTreeTesting.h"
#include "remoteAccess/support/EndpointDoubles.h"
#include "remoteAccess/support/GuiApplication.h"
#include "remoteAccess/support/UrpTestPeer.h"
#include "remote_control/support/InputHomes.h"
#include "support/EventLoopWaits.h"
#include "support/FakeNetwork.h"

#include "LogCapture.h"
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "presentation/RPC_Server.h"
#include "remoteAccess/urp/UrpClientServiceImpl.h"
#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "time/LayerTimer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace service::testing {

// The peer's side: the feeder's tree (a desktop of 80 × 60 with three
// windows) and the two input homes, on the peer's server thread.
struct UrpFeeder {
  static constexpr int cWidth = 80;
  static constexpr int cHeight = 60;

  explicit UrpFeeder(UrpTestPeer& peer) : mPeer(peer)
  {
    hx::testsupport::runOn(mPeer.server.thread(), [&] {
      manager = SmartPtr<RelayManager>(new RelayManager(std::string("urpWndMngr")));
      manager->setWorkBehaviour(sl::IS_SERVER);
      mPeer.server->assignObject(manager.get());
      root = window(1, hx::Rect(0, 0, cWidth, cHeight), 0x101010, 0);
      back = window(2, hx::Rect(0, 0, 50, 40), 0xC0C0C0, 0);
      front = window(3, hx::Rect(30, 20, 70, 55), 0x0000FF, 1);
      root->OnAddChildEvent(back);
      root->OnAddChildEvent(front);
      manager->OnAddDesktopEvent("main", root, false, 0);
      manager->OnSelectDesktopEvent("main");
      input = SmartPtr<remote_control::testing::InputControlServer>(new remote_control::testing::InputControlServer());
      input->setWorkBehaviour(sl::IS_SERVER);
      mPeer.server->assignObject(input.get());
      pointer = SmartPtr<remote_control::testing::PointerMouseServer>(new remote_control::testing::PointerMouseServer());
      pointer->setUrpPath(std::string("PointerMouse"));
      pointer->setWorkBehaviour(sl::IS_SERVER);
      mPeer.server->assignObject(pointer.get());
    });
  }
  ~UrpFeeder()
  {
    // The peer's thread may be busy for longer than one run is waited for.
    std::atomic<bool> ended{false};
    hx::testsupport::runOn(mPeer.server.thread(), [&] {
      for (sl::IExternizable* object : {static_cast<sl::IExternizable*>(manager.get()),
                                        static_cast<sl::IExternizable*>(input.get()),
                                        static_cast<sl::IExternizable*>(pointer.get())})
        mPeer.server->removeObject(object);
      manager.reset();
      root.reset();
      back.reset();
      front.reset();
      input.reset();
      pointer.reset();
      ended = true;
    });
    sl::testing::eventually([&] { return ended.load(); }, 60000);
  }
  UrpFeeder(const UrpFeeder&) = delete;
  UrpFeeder& operator=(const UrpFeeder&) = delete;

  static SmartPtr<RelayNode> window(unsigned int id, const hx::Rect& box, std::uint32_t fill, int zLevel)
  {
    SmartPtr<RelayNode> node = relayNode(id, hx::Region(box), SHOW_SHAPE, zLevel);
    node->m_properties.m_fillColor = fill;
    return node;
  }
  // The feeder's desktop composed independently with QPainter.
  QImage reference()
  {
    QImage image(cWidth, cHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    hx::testsupport::runOn(mPeer.server.thread(), [&] {
      QPainter painter(&image);
      composeWithQPainter(painter, *root, QRegion(0, 0, cWidth, cHeight));
    });
    return image;
  }
  void onPeer(const std::function<void()>& fn) { hx::testsupport::runOn(mPeer.server.thread(), fn); }

  UrpTestPeer& mPeer;
  SmartPtr<RelayManager> manager;
  SmartPtr<RelayNode> root, back, front;
  SmartPtr<remote_control::testing::InputControlServer> input;
  SmartPtr<remote_control::testing::PointerMouseServer> pointer;
};

// Pixels that differ between two images of the same size (all of them when
// the sizes differ).
inline int imageDifferences(const QImage& a, const QImage& b)
{
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
  return n;
}

class UrpEndpointFixture : public ::testing::Test {
protected:
  static constexpr const char* cToken = "token-5521-secret";
  static constexpr int cLimitMs = 15000;

  void SetUp() override
  {
    app = makeGuiApplication("service_layer_tests");
    repository = std::make_unique<ServiceRepository>();
    network = new FakeNetwork;
    network->setConnected(true);
    repository->registerType(NetworkConnectionService::cServiceName, SmartPtr<Service>(network.get()));
    repository->registerType<UrpClientServiceImpl>();
    makeEndpoint();
  }
  void TearDown() override
  {
    endEndpoint();
    repository.reset();
    network.reset();
    app.reset();
  }
  void makeEndpoint()
  {
    holder = repository->instance<UrpClientService>()->createRemoteAccessEndpoint();
    endpoint = static_cast<UrpRemoteAccessEndpoint*>(holder.get());
    heard = std::make_unique<SignalJournal>(*endpoint);
  }
  void endEndpoint()
  {
    heard.reset();
    holder.reset();
    endpoint = nullptr;
    pumpFor(20);
  }

  static bool waitUntil(const std::function<bool()>& holds, int ms = cLimitMs) { return spinUntil(holds, ms); }
  static void pumpFor(int ms) { spinFor(ms); }
  static sl::Url local(int port, const std::string& path = "", const std::string& scheme = "urp")
  {
    return sl::Url(scheme + "://127.0.0.1:" + std::to_string(port) + "/" + path);
  }
  static bool subscribed(const sl::IExternizable* object)
  {
    return object != nullptr && (object->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0;
  }
  int count(const std::string& line) const
  {
    int n = 0;
    for (const auto& l : heard->lines) n += l == line ? 1 : 0;
    return n;
  }

  norvale::testing::LogCapture log;
  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  std::shared_ptr<void> app;
  std::unique_ptr<ServiceRepository> repository;
  SmartPtr<FakeNetwork> network;
  boost::shared_ptr<IRemoteAccessEndpoint> holder;
  UrpRemoteAccessEndpoint* endpoint = nullptr;
  std::unique_ptr<SignalJournal> heard;
};

}  // namespace service::testing
