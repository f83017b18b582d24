// The remote-screen widget on a real URP endpoint in a real window of the
// test X server: the endpoint is made by the real "UrpClientService" and
// shares the desktop of the test peer's feeder window manager over loopback
// TCP. The picture area of the window, as the server shows it, holds the
// feeder's desktop pixel for pixel, also after a window moved at the
// feeder. The pictures are kept for a person to look at.
#include "desktopsharing_views/QTmWidget.h"
#include "private/TiremApplication.h"
#include "remoteAccess/support/UrpEndpointFixture.h"
#include "WindowPicture.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The endpoint runs on the main thread's queue, which only the program's
// application object works off.
std::unique_ptr<QApplication> makeScreenTestApplication(int&, char**)
{
  return std::make_unique<hx::TiremApplication>("shared_app_elements_screen_tests");
}

namespace {

using app_elements::window::QTmWidget;
using service::testing::FakeNetwork;
using service::testing::UrpFeeder;
using service::testing::UrpTestPeer;
using service::testing::imageDifferences;

constexpr const char* cToken = "token-7310-secret";
constexpr int cLimitMs = 15000;

bool subscribed(const sl::IExternizable* object)
{
  return object != nullptr && (object->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0;
}

// The window's picture cut to where the widget draws the remote picture.
QImage pictureArea(QWidget& window, QTmWidget& widget, const QSize& remote)
{
  const QImage shown = norvale::testing::windowPicture(window);
  if (shown.isNull()) return shown;
  const QRect area = widget.imageToView().mapRect(QRect(QPoint(0, 0), remote)).translated(widget.mapTo(&window, QPoint(0, 0)));
  return shown.copy(area).convertToFormat(QImage::Format_RGB32);
}

TEST(UrpRemoteScreenScreen, TheWidgetShowsTheFeedersDesktopPixelForPixel)
{
  hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  service::ServiceRepository repository;
  SmartPtr<FakeNetwork> network(new FakeNetwork);
  network->setConnected(true);
  repository.registerType(service::NetworkConnectionService::cServiceName, SmartPtr<service::Service>(network.get()));
  repository.registerType<service::UrpClientServiceImpl>();

  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  UrpFeeder feeder(peer);
  boost::shared_ptr<service::IRemoteAccessEndpoint> endpoint =
      repository.instance<service::UrpClientService>()->createRemoteAccessEndpoint();
  auto* urp = static_cast<service::UrpRemoteAccessEndpoint*>(endpoint.get());

  {
    // Unscaled, one to one, in a window larger than the remote desktop; the
    // view is there before the remote screen arrives, as in a session.
    QWidget window;
    window.setFixedSize(200, 150);
    auto* widget = new QTmWidget(endpoint, &window);
    widget->scaleContent(false);
    widget->setGeometry(0, 0, 200, 150);
    window.move(40, 40);
    window.show();
    const QSize remote(UrpFeeder::cWidth, UrpFeeder::cHeight);

    sl::Url screen("urp://127.0.0.1:" + std::to_string(peer.localPort) + "/peer/urpWndMngr");
    screen.setPassphrase(cToken);
    urp->connectAppsharing(screen, sl::Url("urp://127.0.0.1:" + std::to_string(peer.localPort) + "/peer/urpInputControl"));
    ASSERT_TRUE(service::testing::spinUntil([&] { return subscribed(urp->windowManager().get()); }, cLimitMs));
    // The feeder's one monitor covers its whole desktop: the virtual screen
    // the widget shows.
    feeder.onPeer([&] { feeder.manager->onChangeResolutionEvent({hx::Rect(0, 0, UrpFeeder::cWidth, UrpFeeder::cHeight)}); });
    const QImage expected = feeder.reference();
    ASSERT_TRUE(service::testing::spinUntil(
        [&] {
          return endpoint->virtualScreen() == QRect(QPoint(0, 0), remote) && endpoint->image() &&
                 imageDifferences(*endpoint->image(), expected) == 0;
        },
        cLimitMs));
    service::testing::spinFor(50);

    QImage shown = pictureArea(window, *widget, remote);
    ASSERT_FALSE(shown.isNull());
    norvale::testing::keepPicture(norvale::testing::windowPicture(window), QStringLiteral("desktop"));
    EXPECT_EQ(shown.size(), remote);
    EXPECT_EQ(imageDifferences(shown, expected), 0);

    // A window moved at the feeder shows where it went.
    feeder.onPeer([&] {
      hx::Point to(4, 8);
      feeder.front->OnMoveEvent(to);
    });
    const QImage moved = feeder.reference();
    ASSERT_NE(imageDifferences(moved, expected), 0);
    EXPECT_TRUE(service::testing::spinUntil(
        [&] {
          shown = pictureArea(window, *widget, remote);
          return imageDifferences(shown, moved) == 0;
        },
        cLimitMs))
        << imageDifferences(shown, moved) << " pixels differ";
    norvale::testing::keepPicture(norvale::testing::windowPicture(window), QStringLiteral("moved"));
  }
  endpoint->disconnectAll();
  endpoint.reset();
  service::testing::spinFor(20);
}

}  // namespace
