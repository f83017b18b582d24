#pragma once
// The remote-screen widget's tests on the offscreen platform: the program's
// application object (its main thread runs queued calls inside the Qt event
// loop), a fake endpoint, and helpers for showing, focusing and reading
// pixels back through QWidget::grab.
#include "desktopsharing_views/QTmWidget.h"
#include "desktopsharing_views/QTmPointerEvent.h"
#include "private/TiremApplication.h"
#include "FakeRemoteEndpoint.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/EventLoopWaits.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app_elements::testing {

class RemoteScreenFixture : public ::testing::Test {
protected:
  using MouseAction = service::remote_control::MouseAction;

  RemoteScreenFixture() : endpoint(new FakeRemoteEndpoint) {}

  // A widget on the endpoint inside a top-level window beside a second
  // widget that can take the focus.
  window::QTmWidget& make(const QSize& size, bool scaling = false)
  {
    top = std::make_unique<QWidget>();
    top->resize(size.width() + 40, size.height());
    other = new QWidget(top.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(size.width(), 0, 40, 40);
    widget = new window::QTmWidget(endpoint, top.get());
    // Scaling first: an unscaled widget is never smaller than its picture.
    widget->scaleContent(scaling);
    widget->setGeometry(0, 0, size.width(), size.height());
    return *widget;
  }
  void showAndSettle()
  {
    top->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(top.get()));
    settle();
  }
  // Gives the widget the keyboard focus (and the window the activation).
  void focusWidget()
  {
    top->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(top.get()));
    widget->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(spinUntilTrue([&] { return widget->hasFocus(); }));
    settle();
  }
  void focusOther()
  {
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(spinUntilTrue([&] { return other->hasFocus(); }));
    settle();
  }
  static bool spinUntilTrue(const std::function<bool()>& done) { return service::testing::spinUntil(done, 5000); }
  static void settle() { service::testing::spinFor(30); }
  QImage picture() { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // The remote pointer reported by the endpoint (from its thread), handled.
  void report(const hx::Point& pos, service::remote_control::MOUSE_SHAPE_NAME shape)
  {
    MouseAction action(service::remote_control::rfbNone, pos, 0);
    action.mShape = shape;
    endpoint->emitMouse(action);
    settle();
  }

  std::vector<FakeRemoteEndpoint::Call> sent(const std::string& name) const { return endpoint->callsOf(name); }

  hx::TiremApplication app{"shared_app_elements_tests"};
  boost::shared_ptr<FakeRemoteEndpoint> endpoint;
  std::unique_ptr<QWidget> top;
  QWidget* other = nullptr;
  window::QTmWidget* widget = nullptr;
};

inline bool near(QRgb a, QRgb b, int tolerance = 8)
{
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace app_elements::testing
