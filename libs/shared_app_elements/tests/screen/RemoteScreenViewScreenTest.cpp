// The remote screen view in a real 800 x 600 window of the test X server,
// with a 1920 x 1080 remote picture (left half red, right half blue): the
// window's size as the server has it, and where the picture, the black
// around it, the remote pointer and the shadow show, by pixel colours of
// the server's picture. The pictures are kept for a person to look at.
#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "FakeRemoteEndpoint.h"
#include "WindowPicture.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using app_elements::testing::FakeRemoteEndpoint;
using app_elements::window::QTmWidget;
using app_elements::window::RemoteAccessEndpointView;
namespace rc = service::remote_control;

constexpr QRgb cRed = 0xFFFF0000;
constexpr QRgb cBlue = 0xFF0000FF;
constexpr QRgb cBlack = 0xFF000000;

bool near(QRgb a, QRgb b, int tolerance = 24)
{
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct RemoteViewWindow {
  RemoteViewWindow() : endpoint(new FakeRemoteEndpoint(QRect(0, 0, 1920, 1080)))
  {
    boost::shared_ptr<QImage> image(new QImage(1920, 1080, QImage::Format_RGB32));
    image->fill(cBlue);
    QPainter(image.get()).fillRect(0, 0, 960, 1080, QColor(cRed));
    endpoint->setImage(image);
    window.setFixedSize(800, 600);
    view = std::make_unique<RemoteAccessEndpointView>(endpoint, service::ServiceSelector(63), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view->getWidget());
    window.move(50, 50);
  }
  ~RemoteViewWindow() { view.reset(); }

  // The widget's rectangle in the window's picture.
  QRect screenArea() const
  {
    QTmWidget* w = view->getScreenWidget();
    return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
  }
  QScrollArea* scroller() const { return static_cast<QScrollArea*>(view->getWidget()); }
  void report(const hx::Point& pos)
  {
    rc::MouseAction action(rc::rfbNone, pos, 0);
    action.mShape = rc::NR_ARROW;
    view->getScreenWidget()->onRemoteMouseUpdate(action);
  }

  boost::shared_ptr<FakeRemoteEndpoint> endpoint;
  QWidget window;
  std::unique_ptr<RemoteAccessEndpointView> view;
};

TEST(RemoteScreenViewScreen, AScaledPictureFitsTheWindowCentredOnBlack)
{
  RemoteViewWindow w;
  w.view->scaleContent(true);
  const QImage p = norvale::testing::windowPicture(w.window);
  ASSERT_FALSE(p.isNull());
  norvale::testing::keepPicture(p, QStringLiteral("scaled"));
  EXPECT_EQ(p.size(), QSize(800, 600));
  EXPECT_EQ(norvale::testing::serverWindowSize(w.window), QSize(800, 600));
  EXPECT_FALSE(w.scroller()->horizontalScrollBar()->isVisible());
  const QRect area = w.screenArea();
  // The picture is shrunk to the width; height 1080 * s, centred.
  const double s = static_cast<double>(area.width()) / 1920.0;
  const int pictureHeight = static_cast<int>(1080 * s);
  const int top = area.top() + (area.height() - pictureHeight) / 2;
  const int middle = area.top() + area.height() / 2;
  EXPECT_TRUE(near(p.pixel(area.left() + 50, middle), cRed));
  EXPECT_TRUE(near(p.pixel(area.right() - 50, middle), cBlue));
  // Both halves meet in the middle of the window.
  EXPECT_TRUE(near(p.pixel(area.left() + area.width() / 2 - 3, middle), cRed));
  EXPECT_TRUE(near(p.pixel(area.left() + area.width() / 2 + 3, middle), cBlue));
  EXPECT_EQ(p.pixel(area.left() + 100, area.top() + 5), cBlack);
  EXPECT_EQ(p.pixel(area.left() + 100, area.bottom() - 5), cBlack);
  EXPECT_TRUE(near(p.pixel(area.left() + 100, top + 3), cRed));
  EXPECT_TRUE(near(p.pixel(area.left() + 100, top + pictureHeight - 4), cRed));
}

TEST(RemoteScreenViewScreen, AnUnscaledPictureIsShownOneToOneAndScrolls)
{
  RemoteViewWindow w;
  w.view->scaleContent(false);
  const QImage p = norvale::testing::windowPicture(w.window);
  ASSERT_FALSE(p.isNull());
  norvale::testing::keepPicture(p, QStringLiteral("unscaled"));
  EXPECT_EQ(norvale::testing::serverWindowSize(w.window), QSize(800, 600));
  EXPECT_TRUE(w.scroller()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(w.scroller()->verticalScrollBar()->isVisible());
  EXPECT_EQ(w.view->getScreenWidget()->size(), QSize(1920, 1080));
  // The viewport shows the red left part of the picture only.
  const QRect viewport(w.scroller()->viewport()->mapTo(&w.window, QPoint(0, 0)), w.scroller()->viewport()->size());
  for (const QPoint at : {viewport.topLeft() + QPoint(2, 2), viewport.center(), viewport.bottomRight() - QPoint(2, 2)})
    EXPECT_EQ(p.pixel(at), cRed) << at.x() << "," << at.y();
}

TEST(RemoteScreenViewScreen, ThePointerShowsAndTheShadowDarkensAndHidesIt)
{
  RemoteViewWindow w;
  w.view->scaleContent(false);
  w.report(hx::Point(300, 200));
  const QImage withPointer = norvale::testing::windowPicture(w.window);
  ASSERT_FALSE(withPointer.isNull());
  norvale::testing::keepPicture(withPointer, QStringLiteral("pointer"));
  const QRect pointer = w.view->getScreenWidget()->mouseRectOnVS(w.view->getScreenWidget()->currentPointer())
                            .translated(w.screenArea().topLeft());
  int other = 0;
  for (int y = pointer.top(); y <= pointer.bottom(); ++y)
    for (int x = pointer.left(); x <= pointer.right(); ++x) other += withPointer.pixel(x, y) != cRed;
  EXPECT_GT(other, 20) << "no pointer drawn";

  w.view->addShadow();
  const QImage shadowed = norvale::testing::windowPicture(w.window);
  norvale::testing::keepPicture(shadowed, QStringLiteral("shadow"));
  const QRgb dark = shadowed.pixel(w.screenArea().topLeft() + QPoint(10, 10));
  EXPECT_TRUE(near(dark, qRgb(63, 0, 0), 4)) << std::hex << dark;
  for (int y = pointer.top(); y <= pointer.bottom(); ++y)
    for (int x = pointer.left(); x <= pointer.right(); ++x) ASSERT_EQ(shadowed.pixel(x, y), dark) << x << "," << y;
}

}  // namespace
