// The remote-screen widget on the real VNC viewer endpoint, against the
// VNC server helper sharing an X display of the test's own on which a test
// window shows known patterns: the widget (offscreen) shows the shared
// display's picture, and under remote control with the focus a click moves
// that display's pointer to the mapped point and a key reaches the window.
#include "RemoteScreenFixture.h"

#include "remoteAccess/support/ForwardingNetwork.h"
#include "remoteAccess/support/RealVncClientService.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "support/VncTesting.h"

#include <X11/keysym.h>

namespace {

using app_elements::window::QTmWidget;

// Where the test window lies on the shared display.
const nvnc::Rect cWindow{200, 150, 640, 400};

class QTmWidgetVncEndToEnd : public app_elements::testing::RemoteScreenFixture {
protected:
  void SetUp() override { service::VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(5); }
  void TearDown() override
  {
    if (top) top.reset();
    vnc.reset();
    repository.reset();
    service::VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(0);
  }

  std::unique_ptr<service::ServiceRepository> repository;
  boost::shared_ptr<service::IRemoteAccessEndpoint> vnc;
};

TEST_F(QTmWidgetVncEndToEnd, ShowsTheSharedDisplayAndControlsItsPointerAndKeyboard)
{
  ASSERT_TRUE(nvnc::test::Xvfb::get().ready());
  nvnc::test::TestWindow window(cWindow);
  ASSERT_TRUE(window.ready());
  window.paint(1);
  nvnc::test::HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"})) << helper.errorOutput();

  repository = std::make_unique<service::ServiceRepository>();
  repository->registerType<service::testing::ForwardingNetwork>();
  repository->registerType<service::testing::RealVncClientService>();
  vnc = repository->instance<service::VncClientService>()->createRemoteAccessEndpoint();
  static_cast<service::VncRemoteAccessEndpoint*>(vnc.get())
      ->connect(sl::Url("vnc://127.0.0.1:" + std::to_string(helper.port()), "", nvnc::test::HelperProcess::kPassword, ""));

  // Scaled by one half in a 960 x 540 widget.
  top = std::make_unique<QWidget>();
  top->resize(1000, 540);
  other = new QWidget(top.get());
  other->setFocusPolicy(Qt::StrongFocus);
  other->setGeometry(960, 0, 40, 40);
  widget = new QTmWidget(vnc, top.get());
  widget->setGeometry(0, 0, 960, 540);
  widget->scaleContent(true);
  showAndSettle();
  ASSERT_TRUE(spinUntilTrue([&] {
    return vnc->image() && vnc->image()->size() == QSize(1920, 1080) && widget->sizeHint() == QSize(1920, 1080);
  })) << helper.errorOutput();
  widget->resize(960, 540);
  settle();
  ASSERT_FLOAT_EQ(static_cast<float>(widget->imageToView().m11()), 0.5f);

  // The window's pattern, as the display has it, in the widget at half size.
  const nvnc::test::Picture shared = nvnc::test::rootPicture(cWindow);
  auto matches = [&] {
    widget->unsetCursor();
    const QImage shown = picture();
    int good = 0, all = 0;
    for (int y = 4; y < cWindow.height - 4; y += 8)
      for (int x = 4; x < cWindow.width - 4; x += 8) {
        const std::uint32_t rgb = shared.pixels[static_cast<std::size_t>(y) * cWindow.width + x];
        // Away from edges: a block of one colour survives halving.
        const QRgb seen = shown.pixel((cWindow.x + x) / 2, (cWindow.y + y) / 2);
        good += app_elements::testing::near(seen, 0xFF000000 | rgb, 48);
        ++all;
      }
    return good * 10 >= all * 9;
  };
  EXPECT_TRUE(spinUntilTrue(matches));

  // A click at the view's (250, 150) is the display's (500, 300), inside
  // the test window.
  widget->enableRemoteControl();
  focusWidget();
  ASSERT_TRUE(widget->isRemoteControlActive());
  window.clear();
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(250, 150));
  std::string location;
  EXPECT_TRUE(spinUntilTrue([&] {
    return nvnc::test::run({"xdotool", "getmouselocation", "--shell"}, &location) == 0 &&
           location.find("X=500\n") != std::string::npos && location.find("Y=300\n") != std::string::npos;
  })) << location;
  EXPECT_TRUE(spinUntilTrue([&] { return !window.buttons().empty(); }));
  if (!window.buttons().empty()) {
    EXPECT_EQ(window.buttons()[0].x, 500);
    EXPECT_EQ(window.buttons()[0].y, 300);
  }

  QTest::keyClick(widget, Qt::Key_A);
  EXPECT_TRUE(spinUntilTrue([&] {
    const auto keys = window.keys();
    return std::find(keys.begin(), keys.end(), static_cast<unsigned long>(XK_a)) != keys.end();
  }));
  top.reset();
  vnc->disconnectAll();
}

}  // namespace
