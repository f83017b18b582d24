// The remote screen view offscreen: the scroll area it makes, how an 800 x
// 600 remote screen sits in a larger and a smaller viewport, scaled and
// unscaled, the services handed to the widget, and its end before and
// after the window that holds its scroll area.
#include "RemoteScreenFixture.h"

#include "desktopsharing_views/RemoteAccessEndpointView.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace app_elements::testing;
using app_elements::window::QTmWidget;
using app_elements::window::RemoteAccessEndpointView;

class RemoteAccessEndpointViewTest : public RemoteScreenFixture {
protected:
  // The view in a window whose scroll area gets a viewport of `viewport`
  // (while no scroll bar takes room from it).
  RemoteAccessEndpointView& makeView(const QSize& viewport, bool scaling)
  {
    window = std::make_unique<QWidget>();
    view = std::make_unique<RemoteAccessEndpointView>(endpoint, window.get());
    view->scaleContent(scaling);
    const int frame = scroller()->frameWidth();
    window->resize(viewport + QSize(2 * frame, 2 * frame));
    scroller()->setGeometry(QRect(QPoint(0, 0), window->size()));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    return *view;
  }
  QScrollArea* scroller() const { return static_cast<QScrollArea*>(view->getWidget()); }
  QTmWidget* screen() const { return view->getScreenWidget(); }

  std::unique_ptr<QWidget> window;
  std::unique_ptr<RemoteAccessEndpointView> view;
};

TEST_F(RemoteAccessEndpointViewTest, MakesTheNamedResizableScrollAreaAroundTheWidget)
{
  window = std::make_unique<QWidget>();
  view = std::make_unique<RemoteAccessEndpointView>(endpoint, service::ServiceSelector(63), window.get());
  QScrollArea* area = scroller();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->parentWidget(), window.get());
  EXPECT_EQ(area->objectName(), QStringLiteral("RemoteAccessEndpointViewScroller"));
  EXPECT_EQ(area->styleSheet(), QStringLiteral("#RemoteAccessEndpointViewScroller{background-color: grey;}"));
  EXPECT_TRUE(area->widgetResizable());
  EXPECT_EQ(area->widget(), screen());
  EXPECT_EQ(view->getViewPort(), area->viewport());
  EXPECT_EQ(view->getSurface(), endpoint);
  EXPECT_EQ(screen()->services().bits, 63u);
  EXPECT_TRUE(screen()->services().has(service::ServiceSelector::PointerMouse));
  // It starts without interaction and unscaled; the switches reach it.
  EXPECT_EQ(screen()->interactionMode(), 2);
  EXPECT_FALSE(view->isScalingContent());
  view->scaleContent(true);
  EXPECT_TRUE(screen()->isScalingContent());
  EXPECT_EQ(screen()->minimumSize(), QSize(100, 100));
  view->scaleContent(false);
  EXPECT_EQ(screen()->minimumSize(), QSize(800, 600));
  view->enablePointerMouse();
  EXPECT_EQ(screen()->interactionMode(), 1);
  view->enableRemoteControl();
  EXPECT_EQ(screen()->interactionMode(), 0);
  view->disableInteraction();
  EXPECT_EQ(screen()->interactionMode(), 2);
  view->setViewSrc(QRect(0, 0, 400, 300));
  EXPECT_EQ(screen()->sizeHint(), QSize(400, 300));
  EXPECT_EQ(&view->pointerEvent(), &screen()->pointerEvent());
}

TEST_F(RemoteAccessEndpointViewTest, ASmallerScreenIsShownOneToOneAndCentredWithoutScrollBars)
{
  for (const bool scaling : {true, false}) {
    SCOPED_TRACE(scaling);
    endpoint->fill(Qt::red);
    makeView(QSize(1280, 1024), scaling);
    EXPECT_FALSE(scroller()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroller()->verticalScrollBar()->isVisible());
    EXPECT_EQ(screen()->size(), QSize(1280, 1024));
    EXPECT_FLOAT_EQ(static_cast<float>(screen()->imageToView().m11()), 1.0f);
    EXPECT_EQ(screen()->imageToView().dx(), 240);
    EXPECT_EQ(screen()->imageToView().dy(), 212);
    const QImage p = screen()->grab().toImage();
    EXPECT_EQ(p.pixel(240, 212), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(1039, 811), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(100, 100), qRgb(0, 0, 0));
    EXPECT_EQ(p.pixel(1200, 900), qRgb(0, 0, 0));
    view.reset();
  }
}

TEST_F(RemoteAccessEndpointViewTest, ALargerScreenIsShrunkScaledAndScrolledUnscaled)
{
  endpoint->fill(Qt::red);
  makeView(QSize(640, 480), true);
  EXPECT_FALSE(scroller()->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroller()->verticalScrollBar()->isVisible());
  EXPECT_EQ(screen()->size(), QSize(640, 480));
  EXPECT_FLOAT_EQ(static_cast<float>(screen()->imageToView().m11()), 0.8f);
  const QImage shrunk = screen()->grab().toImage();
  EXPECT_EQ(shrunk.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(shrunk.pixel(638, 478), qRgb(255, 0, 0));

  view->scaleContent(false);
  settle();
  EXPECT_TRUE(scroller()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(scroller()->verticalScrollBar()->isVisible());
  EXPECT_EQ(screen()->size(), QSize(800, 600));
  EXPECT_FLOAT_EQ(static_cast<float>(screen()->imageToView().m11()), 1.0f);
  EXPECT_EQ(screen()->imageToView().dx(), 0);
}

TEST_F(RemoteAccessEndpointViewTest, TheViewAndItsWindowEndInEitherOrderDeletingNothingTwice)
{
  // The owner's order: the view first, then the window.
  window = std::make_unique<QWidget>();
  view = std::make_unique<RemoteAccessEndpointView>(endpoint, window.get());
  view.reset();
  EXPECT_TRUE(window->findChildren<QScrollArea*>().empty());
  window.reset();
  // The window first: the view then holds nothing to delete.
  window = std::make_unique<QWidget>();
  view = std::make_unique<RemoteAccessEndpointView>(endpoint, window.get());
  window.reset();
  EXPECT_EQ(view->getWidget(), nullptr);
  EXPECT_EQ(view->getScreenWidget(), nullptr);
  view->scaleContent(true);
  EXPECT_FALSE(view->isScalingContent());
  view.reset();
  // The endpoint is released with the view.
  EXPECT_EQ(endpoint.use_count(), 1);
}

}  // namespace
