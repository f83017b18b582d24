// The remote-screen widget on a fake endpoint, offscreen with real input:
// its transforms and mapping, what it paints, how it follows the endpoint's
// signals (from the endpoint's thread), echo tracking, mouse and key input
// in the three modes, the focus and clipboard calls, and the cursors
// without their resources.
#include "RemoteScreenFixture.h"

#include "ApplicationChild.h"
#include "LogCapture.h"
#include "Resources/SharedAppElements.h"
#include "WidgetTesting.h"
#include "log/LogLevels.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <thread>

namespace {

using namespace app_elements::testing;
using app_elements::window::QTmPointerEvent;
using app_elements::window::QTmWidget;
namespace rc = service::remote_control;

// --- transforms and mapping ------------------------------------------------

TEST(QTmWidgetTransform, ScalesOnlyDownAndCentres)
{
  const struct {
    QSize view;
    QSize image;
    bool scaling;
    double s;
    int dx;
    int dy;
  } cases[] = {
      {{960, 800}, {1920, 1080}, true, 0.5, 0, 130},
      {{2000, 1200}, {1920, 1080}, true, 1.0, 40, 60},
      {{960, 800}, {1920, 1080}, false, 1.0, -480, -140},
      {{640, 480}, {800, 600}, true, 0.8, 0, 0},
      // 700 / 800 = 0.875 and 500 / 600 = 0.8333: the smaller wins.
      {{700, 500}, {800, 600}, true, 500.0f / 600.0f, 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.view.width() << "x" << c.view.height() << " scaling " << c.scaling);
    const QTransform t = QTmWidget::transformationFromImage2View(c.view, c.image, c.scaling);
    EXPECT_FLOAT_EQ(static_cast<float>(t.m11()), static_cast<float>(c.s));
    EXPECT_FLOAT_EQ(static_cast<float>(t.m22()), static_cast<float>(c.s));
    EXPECT_EQ(t.dx(), c.dx);
    EXPECT_EQ(t.dy(), c.dy);
    // A view-image point p lands at p * s + offset.
    const QPointF mapped = t.map(QPointF(100, 100));
    EXPECT_NEAR(mapped.x(), 100 * c.s + c.dx, 1e-4);
    EXPECT_NEAR(mapped.y(), 100 * c.s + c.dy, 1e-4);
  }
}

class QTmWidgetTest : public RemoteScreenFixture {};

TEST_F(QTmWidgetTest, MinimumSizeIsTheShownAreaUnscaledAndAHundredScaled)
{
  endpoint->setScreen(QRect(0, 0, 1920, 1080));
  QTmWidget& w = make(QSize(960, 800));
  EXPECT_EQ(w.sizeHint(), QSize(1920, 1080));
  EXPECT_EQ(w.minimumSize(), QSize(1920, 1080));
  w.scaleContent(true);
  EXPECT_EQ(w.minimumSize(), QSize(100, 100));
  w.resize(960, 800);
  showAndSettle();
  EXPECT_FLOAT_EQ(static_cast<float>(w.imageToView().m11()), 0.5f);
  EXPECT_EQ(w.imageToView().dy(), 130);
  w.scaleContent(false);
  EXPECT_EQ(w.minimumSize(), QSize(1920, 1080));
}

TEST_F(QTmWidgetTest, AVirtualScreenAtANegativeOriginIsCutByTheViewSource)
{
  // A left monitor at -1280 beside the primary one.
  endpoint->setScreen(QRect(-1280, 0, 3200, 1080), {QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1920, 1080)});
  QTmWidget& w = make(QSize(1280, 1024));
  w.setViewSrc(QRect(-1280, 0, 1280, 1024));
  w.resize(1280, 1024);
  settle();
  EXPECT_EQ(w.sizeHint(), QSize(1280, 1024));
  EXPECT_EQ(w.minimumSize(), QSize(1280, 1024));
  EXPECT_EQ(w.map_to_VS(QPoint(10, 20)), QPoint(-1270, 20));
  EXPECT_EQ(w.map_VS_to_IMG(QRect(-1280, 0, 10, 10)), QRect(0, 0, 10, 10));
  EXPECT_EQ(w.map_VS_to_VI(QRect(-1270, 5, 10, 10)), QRect(10, 5, 10, 10));
  // A view source on the primary monitor: its own origin is VI (0, 0).
  w.setViewSrc(QRect(0, 0, 1920, 1080));
  w.resize(1920, 1080);
  settle();
  EXPECT_EQ(w.map_to_VS(QPoint(5, 6)), QPoint(5, 6));
  EXPECT_EQ(w.map_VS_to_IMG(QRect(5, 6, 1, 1)), QRect(1285, 6, 1, 1));
}

TEST_F(QTmWidgetTest, APointBetweenMonitorsGoesToTheNearestCornerTowardsTheLastPosition)
{
  // B is shorter than A: below it lies a gap of 56 lines.
  endpoint->setScreen(QRect(0, 0, 3200, 1080), {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
  QTmWidget& w = make(QSize(3200, 1080));
  showAndSettle();
  EXPECT_EQ(w.map_to_VS(QPoint(2500, 500)), QPoint(2500, 500));
  EXPECT_EQ(w.map_to_VS(QPoint(2500, 1050)), QPoint(2500, 1023));
  EXPECT_EQ(w.lastValidPosition(), QPoint(2500, 1023));
  // From there, a later click in the gap only slides along B's lower edge.
  EXPECT_EQ(w.map_to_VS(QPoint(2600, 1060)), QPoint(2600, 1023));
  // From a last position low in A, clicks in the gap go to A's edge.
  EXPECT_EQ(w.map_to_VS(QPoint(1900, 1079)), QPoint(1900, 1079));
  EXPECT_EQ(w.map_to_VS(QPoint(1950, 1060)), QPoint(1919, 1060));
  EXPECT_EQ(w.map_to_VS(QPoint(100, 1070)), QPoint(100, 1070));
  EXPECT_EQ(w.map_to_VS(QPoint(2500, 1050)), QPoint(1919, 1050));
}

// --- painting --------------------------------------------------------------

TEST_F(QTmWidgetTest, ThePictureIsCentredOnBlackInsideADarkGreyFrame)
{
  const struct {
    QRect screen;
    bool scaling;
    QRect shown;  // where the picture lands in the 240 x 140 widget
  } cases[] = {
      {QRect(0, 0, 200, 100), false, QRect(20, 20, 200, 100)},
      // Halved to the widget's width, centred in its height.
      {QRect(0, 0, 480, 200), true, QRect(0, 20, 240, 100)},
      {QRect(0, 0, 200, 100), true, QRect(20, 20, 200, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen.width() << " scaling " << c.scaling);
    endpoint->setScreen(c.screen);
    endpoint->fill(Qt::red);
    make(QSize(240, 140), c.scaling);
    showAndSettle();
    const QImage p = picture();
    const QRect in = c.shown.adjusted(1, 1, -1, -1);
    for (const QPoint at : {in.topLeft(), in.center(), in.bottomRight(), in.topRight(), in.bottomLeft()})
      EXPECT_TRUE(near(p.pixel(at), qRgb(255, 0, 0))) << at.x() << "," << at.y();
    // Beyond the frame, black.
    const QRect out = c.shown.adjusted(-2, -2, 2, 2);
    for (const QPoint at : {QPoint(out.center().x(), out.top()), QPoint(out.center().x(), out.bottom()),
                            QPoint(out.left(), out.center().y()), QPoint(out.right(), out.center().y())})
      if (p.rect().contains(at)) {
        EXPECT_EQ(p.pixel(at), qRgb(0, 0, 0)) << at.x() << "," << at.y();
      }
    if (!c.scaling || c.shown.size() == c.screen.size()) {
      const QRgb grey = QColor(Qt::darkGray).rgb();
      const QRect frame = c.shown.adjusted(-1, -1, 1, 1);
      for (const QPoint at : {frame.topLeft(), frame.bottomRight(), QPoint(frame.center().x(), frame.top()),
                              QPoint(frame.right(), frame.center().y()), QPoint(frame.center().x(), frame.bottom()),
                              QPoint(frame.left(), frame.center().y())})
        EXPECT_EQ(p.pixel(at), grey) << at.x() << "," << at.y();
    }
  }
}

TEST_F(QTmWidgetTest, EachShapeIsDrawnAtItsPositionMinusItsHotSpot)
{
  const struct {
    rc::MOUSE_SHAPE_NAME shape;
    int x;
    int y;
  } hotSpots[] = {
      {rc::NR_ARROW, 2, 5},       {rc::NR_IBEAM, 12, 13},    {rc::NR_WAIT, 11, 11},   {rc::NR_CROSS, 12, 11},
      {rc::NR_UPARROW, 11, 12},   {rc::NR_SIZEALL, 12, 12},  {rc::NR_APPSTARTING, 2, 5}, {rc::NR_SIZENWSE, 12, 11},
      {rc::NR_SIZENESW, 11, 11},  {rc::NR_SIZEWE, 12, 11},   {rc::NR_SIZENS, 12, 11}, {rc::NR_SIZE, 4, 4},
      {rc::NR_ICON, 11, 11},      {rc::NR_HAND, 9, 2},       {rc::NR_HELP, 2, 5},
  };
  endpoint->setScreen(QRect(0, 0, 200, 100));
  endpoint->fill(Qt::green);
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  EXPECT_EQ(w.cursor(rc::NR_NONE), nullptr);
  int step = 0;
  for (const auto& h : hotSpots) {
    SCOPED_TRACE(static_cast<int>(h.shape));
    const QTmWidget::Cursor* c = w.cursor(h.shape);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hotSpot(), QPoint(h.x, h.y));
    EXPECT_EQ(c->picture().size(), QSize(32, 32));
    EXPECT_EQ(c->cursor().hotSpot(), QPoint(h.x, h.y));
    // A new position each time: a report that changes only the shape is
    // not one.
    const hx::Point pos(80 + step, 50);
    ++step;
    report(pos, h.shape);
    MouseAction at(rc::rfbNone, pos, 0);
    at.mShape = h.shape;
    const QRect area = w.mouseRectOnVS(at);
    EXPECT_EQ(area, QRect(pos.x - h.x, pos.y - h.y, 32, 32));
    // What must be there: the shape's picture over the green picture.
    QImage expected(32, 32, QImage::Format_RGB32);
    expected.fill(Qt::green);
    QPainter(&expected).drawPixmap(0, 0, c->picture());
    EXPECT_EQ(picture().copy(area), expected);
  }
}

TEST_F(QTmWidgetTest, TheShadowDarkensThePictureAndHidesThePointer)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  endpoint->fill(Qt::white);
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  report(hx::Point(100, 50), rc::NR_ARROW);
  const QRect pointer = w.mouseRectOnVS(w.currentPointer());
  auto whiteIn = [&](const QImage& p) {
    int white = 0;
    for (int y = pointer.top(); y <= pointer.bottom(); ++y)
      for (int x = pointer.left(); x <= pointer.right(); ++x) white += p.pixel(x, y) == qRgb(255, 255, 255);
    return white;
  };
  const QImage plain = picture();
  ASSERT_LT(whiteIn(plain), 32 * 32) << "the pointer is drawn";
  w.addShadow();
  const QImage shadowed = picture();
  // Black at alpha 192 over white leaves 63.
  EXPECT_TRUE(near(shadowed.pixel(10, 10), qRgb(63, 63, 63), 2)) << std::hex << shadowed.pixel(10, 10);
  for (int y = pointer.top(); y <= pointer.bottom(); ++y)
    for (int x = pointer.left(); x <= pointer.right(); ++x)
      ASSERT_EQ(shadowed.pixel(x, y), shadowed.pixel(10, 10)) << x << "," << y;
  w.removeShadow();
  EXPECT_EQ(picture(), plain);
}

TEST_F(QTmWidgetTest, WithoutAPictureOnlyTheFrameAndThePointerAreDrawn)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(240, 140));
  showAndSettle();
  report(hx::Point(100, 50), rc::NR_ARROW);
  const QImage p = picture();
  EXPECT_EQ(p.pixel(19, 19), QColor(Qt::darkGray).rgb());
  EXPECT_EQ(p.pixel(60, 60), qRgb(0, 0, 0));
  const QRect pointer = w.mouseRectOnVS(w.currentPointer()).translated(20, 20);
  bool drawn = false;
  for (int y = pointer.top(); y <= pointer.bottom(); ++y)
    for (int x = pointer.left(); x <= pointer.right(); ++x) drawn = drawn || p.pixel(x, y) != qRgb(0, 0, 0);
  EXPECT_TRUE(drawn);
}

TEST_F(QTmWidgetTest, WithoutAnEndpointNothingIsPaintedAndTheSizeHintIsInvalid)
{
  endpoint.reset();
  QTmWidget& w = make(QSize(120, 80));
  showAndSettle();
  EXPECT_EQ(w.sizeHint(), QSize(-1, -1));
  const QImage p = picture();
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) ASSERT_EQ(p.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
  // Input goes nowhere and breaks nothing.
  w.enableRemoteControl();
  QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::keyClick(&w, Qt::Key_A);
}

// Records the region of every paint event of the widget.
struct PaintRecorder : QObject {
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
    return false;
  }
  std::vector<QRegion> regions;
};

TEST_F(QTmWidgetTest, ASurfaceChangeFromTheEndpointsThreadRepaintsItsGrownRectangleOnTheMainThread)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  const boost::shared_ptr<QImage> image = endpoint->fill(Qt::blue);
  const qint64 key = image->cacheKey();
  QTmWidget& w = make(QSize(240, 140));
  showAndSettle();
  PaintRecorder recorder;
  w.installEventFilter(&recorder);
  endpoint->emitSurfaceChanged(QRect(10, 10, 20, 20));
  EXPECT_NE(endpoint->lastEmitter(), std::this_thread::get_id());
  // Queued: nothing has been scheduled before the main thread's loop runs.
  EXPECT_TRUE(recorder.regions.empty());
  EXPECT_TRUE(spinUntilTrue([&] { return !recorder.regions.empty(); }));
  settle();
  ASSERT_EQ(recorder.regions.size(), 1u);
  // Grown by 5 and moved by the offset (20, 20).
  EXPECT_EQ(recorder.regions[0], QRegion(QRect(25, 25, 30, 30)));

  // Scaled by one half, the grown rectangle is halved too.
  endpoint->setScreen(QRect(0, 0, 480, 280));
  endpoint->setImage(boost::shared_ptr<QImage>(new QImage(480, 280, QImage::Format_RGB32)));
  endpoint->image()->fill(Qt::blue);
  w.scaleContent(true);
  settle();
  ASSERT_FLOAT_EQ(static_cast<float>(w.imageToView().m11()), 0.5f);
  recorder.regions.clear();
  endpoint->emitSurfaceChanged(QRect(101, 51, 40, 20));
  EXPECT_TRUE(spinUntilTrue([&] { return !recorder.regions.empty(); }));
  EXPECT_EQ(recorder.regions[0].boundingRect(), QRect(48, 23, 25, 15));
  // The first picture was drawn from, never copied or changed.
  EXPECT_EQ(image->cacheKey(), key);
  EXPECT_TRUE(image->isDetached());
  EXPECT_TRUE(endpoint->image()->isDetached());
}

TEST_F(QTmWidgetTest, AGeometryChangeFromTheEndpointsThreadResizesOnTheMainThread)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(240, 140));
  showAndSettle();
  endpoint->setScreen(QRect(0, 0, 300, 150));
  endpoint->emitGeometryChanged();
  EXPECT_EQ(w.minimumSize(), QSize(200, 100));
  EXPECT_TRUE(spinUntilTrue([&] { return w.minimumSize() == QSize(300, 150); }));
}

// --- echo tracking ---------------------------------------------------------

TEST_F(QTmWidgetTest, AReportDifferingOnlyInShapeChangesNothing)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  endpoint->fill(Qt::white);
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  report(hx::Point(100, 50), rc::NR_ARROW);
  const QImage before = picture();
  report(hx::Point(100, 50), rc::NR_HAND);
  EXPECT_EQ(w.currentPointer().mShape, rc::NR_ARROW);
  EXPECT_EQ(picture(), before);
  // A new position does change it.
  report(hx::Point(101, 50), rc::NR_HAND);
  EXPECT_EQ(w.currentPointer().mShape, rc::NR_HAND);
  EXPECT_NE(picture(), before);
}

TEST_F(QTmWidgetTest, AnEchoOfTheThirdOldestCommandRemovesThreeAndShowsTheShapeAsOwnCursor)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  endpoint->fill(Qt::white);
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  w.enableRemoteControl();
  focusWidget();
  ASSERT_TRUE(w.isRemoteControlActive());
  for (int i = 0; i < 5; ++i) QTest::mouseMove(&w, QPoint(20 + 10 * i, 30));
  settle();
  const auto sentMoves = sent("controlMouse");
  ASSERT_GE(sentMoves.size(), 5u);
  ASSERT_EQ(w.trackedCommands().size(), sentMoves.size());
  const std::size_t before = w.trackedCommands().size();
  const hx::Point third = w.trackedCommands()[2].mPos;
  ASSERT_NE(w.trackedCommands()[0].mPos, third);
  ASSERT_NE(w.trackedCommands()[1].mPos, third);

  const QImage withoutPointer = picture();
  report(third, rc::NR_HAND);
  EXPECT_EQ(w.trackedCommands().size(), before - 3);
  EXPECT_TRUE(w.currentPointerIsEcho());
  EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(w.cursor().pixmap().toImage(), w.cursor(rc::NR_HAND)->picture().toImage());
  EXPECT_EQ(picture(), withoutPointer) << "the echoed pointer was drawn";

  // A report matching nothing tracked is no echo: it is drawn.
  report(hx::Point(150, 80), rc::NR_ARROW);
  EXPECT_FALSE(w.currentPointerIsEcho());
  EXPECT_EQ(w.trackedCommands().size(), before - 3);
  EXPECT_NE(picture(), withoutPointer);
}

TEST_F(QTmWidgetTest, InPointerMouseModeTheCursorStaysAndThePointerIsDrawn)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  endpoint->fill(Qt::white);
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  w.enablePointerMouse();
  focusWidget();
  QTest::mouseMove(&w, QPoint(40, 40));
  settle();
  EXPECT_TRUE(w.trackedCommands().empty());
  const QImage before = picture();
  report(hx::Point(40, 40), rc::NR_HAND);
  EXPECT_FALSE(w.currentPointerIsEcho());
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  EXPECT_NE(picture(), before);
}

TEST_F(QTmWidgetTest, TheTrackedCommandsStayBoundedWithoutAnswers)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  w.enableRemoteControl();
  focusWidget();
  for (int i = 0; i < 3000; ++i) QTest::mouseMove(&w, QPoint(i % 200, (i / 200) % 100));
  const std::size_t sentCount = sent("controlMouse").size();
  ASSERT_GT(sentCount, QTmWidget::cMaxTrackedCommands);
  ASSERT_EQ(w.trackedCommands().size(), QTmWidget::cMaxTrackedCommands);
  // The newest are kept: the last one sent is the last one tracked, the
  // oldest kept is the one sent cMax before it.
  const auto all = sent("controlMouse");
  EXPECT_EQ(w.trackedCommands().back().getComment(), all.back().mouse.getComment());
  EXPECT_EQ(w.trackedCommands().front().getComment(),
            all[all.size() - QTmWidget::cMaxTrackedCommands].mouse.getComment());
  // Matching inside the bound still works: the oldest kept is an echo.
  report(w.trackedCommands().front().mPos, rc::NR_ARROW);
  EXPECT_TRUE(w.currentPointerIsEcho());
  EXPECT_LT(w.trackedCommands().size(), QTmWidget::cMaxTrackedCommands);
}

// --- mouse input -----------------------------------------------------------

TEST_F(QTmWidgetTest, HeldButtonsAreAllDownAndReleasedOnesUp)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  w.enableRemoteControl();
  focusWidget();
  endpoint->calls.clear();
  // Qt's own press and release events with the buttons held after each.
  auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(30, 40), w.mapToGlobal(QPointF(30, 40)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
  const auto mice = sent("controlMouse");
  ASSERT_EQ(mice.size(), 4u);
  const std::uint32_t expected[] = {
      rc::rfbButton1MaskDown,
      rc::rfbButton1MaskDown | rc::rfbButton3MaskDown,
      rc::rfbButton3MaskDown | rc::rfbButton1MaskUp,
      rc::rfbButton3MaskUp,
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<std::uint32_t>(mice[i].mouse.mModifiers), expected[i]) << i;
    EXPECT_EQ(mice[i].mouse.mPos, hx::Point(30, 40));
    EXPECT_EQ(mice[i].mouse.mWheel, 0);
  }
}

TEST_F(QTmWidgetTest, PointerEventsAndCommentsFollowTheInput)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(240, 140));
  showAndSettle();
  w.enableRemoteControl();
  focusWidget();
  std::vector<std::pair<QPoint, unsigned>> heard;
  struct Listener : hx::delegate::CallBack {
    std::vector<std::pair<QPoint, unsigned>>* into;
    void on(QTmPointerEvent* e) { into->push_back({e->point(), e->pressed()}); }
  } listener;
  listener.into = &heard;
  w.pointerEvent().connect(&listener, &Listener::on, SmartPtr<hx::threading::ThreadInfo>());
  endpoint->calls.clear();
  QTest::mouseMove(&w, QPoint(60, 50));
  settle();
  heard.clear();
  endpoint->calls.clear();
  QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(60, 50));
  QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(60, 50));
  QTest::mouseMove(&w, QPoint(70, 55));
  QWheelEvent wheel(QPointF(70, 55), w.mapToGlobal(QPointF(70, 55)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &wheel);
  QWheelEvent sideways(QPointF(70, 55), w.mapToGlobal(QPointF(70, 55)), QPoint(), QPoint(240, 0), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &sideways);
  settle();
  listener.disconnect_all();

  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], std::make_pair(QPoint(40, 30), 1u));
  EXPECT_EQ(heard[1], std::make_pair(QPoint(40, 30), 0u));
  EXPECT_EQ(heard[2], std::make_pair(QPoint(50, 35), 1u));
  const auto mice = sent("controlMouse");
  ASSERT_EQ(mice.size(), 5u);
  EXPECT_EQ(mice[3].mouse.mWheel, -120);
  EXPECT_EQ(mice[4].mouse.mWheel, 240);
  EXPECT_EQ(mice[4].mouse.mModifiers, rc::rfbNone);
  EXPECT_EQ(mice[4].mouse.mPos, hx::Point(50, 35));
  // Comments count up in decimal from where the earlier moves left them.
  const int first = std::stoi(mice[0].mouse.getComment());
  for (std::size_t i = 0; i < mice.size(); ++i) EXPECT_EQ(mice[i].mouse.getComment(), std::to_string(first + i));
}

TEST_F(QTmWidgetTest, EachModeSendsTheMouseWhereItBelongs)
{
  const struct {
    int mode;
    bool focus;
    std::size_t control;
    std::size_t pointer;
  } cases[] = {{0, true, 2, 0}, {0, false, 0, 0}, {1, true, 0, 2}, {1, false, 0, 2}, {2, true, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " focus " << c.focus);
    endpoint.reset(new FakeRemoteEndpoint(QRect(0, 0, 200, 100)));
    QTmWidget& w = make(QSize(200, 100));
    showAndSettle();
    if (c.mode == 0) w.enableRemoteControl();
    if (c.mode == 1) w.enablePointerMouse();
    if (c.focus)
      focusWidget();
    else
      focusOther();
    endpoint->calls.clear();
    // Moves (a click would take the focus).
    QTest::mouseMove(&w, QPoint(30, 30));
    QTest::mouseMove(&w, QPoint(40, 30));
    EXPECT_EQ(sent("controlMouse").size(), c.control);
    EXPECT_EQ(sent("pointerMouse").size(), c.pointer);
    EXPECT_EQ(w.trackedCommands().size(), c.control);
  }
}

// The parent that counts the key events reaching it.
struct KeyCountingParent : QWidget {
  void keyPressEvent(QKeyEvent*) override { ++keys; }
  void keyReleaseEvent(QKeyEvent*) override { ++keys; }
  int keys = 0;
};

TEST_F(QTmWidgetTest, KeysAreAcceptedInEveryModeAndSentOnlyUnderControl)
{
  const struct {
    int mode;
    bool focus;
    bool sends;
  } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " focus " << c.focus);
    endpoint.reset(new FakeRemoteEndpoint(QRect(0, 0, 200, 100)));
    auto parent = std::make_unique<KeyCountingParent>();
    parent->resize(260, 100);
    auto* w = new QTmWidget(endpoint, parent.get());
    w->setGeometry(0, 0, 200, 100);
    auto* elsewhere = new QWidget(parent.get());
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->setGeometry(210, 0, 40, 40);
    parent->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
    if (c.mode == 0) w->enableRemoteControl();
    if (c.mode == 1) w->enablePointerMouse();
    (c.focus ? static_cast<QWidget*>(w) : elsewhere)->setFocus();
    settle();
    endpoint->calls.clear();
    QTest::keyClick(w, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(parent->keys, 0);
    const auto keys = sent("controlKeyboard");
    if (c.sends) {
      ASSERT_EQ(keys.size(), 2u);
      EXPECT_EQ(keys[0].key.mX11, 0x61u);
      EXPECT_TRUE(keys[0].key.mPressed);
      EXPECT_EQ(keys[1].key.mX11, 0x61u);
      EXPECT_FALSE(keys[1].key.mPressed);
    } else {
      EXPECT_TRUE(keys.empty());
    }
  }
}

TEST_F(QTmWidgetTest, ControlHeldWhenTheFocusLeavesIsReleasedBeforeTheFlush)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  w.enableRemoteControl();
  focusWidget();
  QTest::keyPress(&w, Qt::Key_Control);
  endpoint->calls.clear();
  focusOther();
  EXPECT_FALSE(w.isRemoteControlActive());
  const auto calls = endpoint->calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "controlKeyboard");
  EXPECT_EQ(calls[0].key.mX11, 0xFFE3u);
  EXPECT_FALSE(calls[0].key.mPressed);
  EXPECT_EQ(calls[1].name, "flushState");
  // The translator forgot the key: coming back and leaving again releases
  // nothing more.
  focusWidget();
  endpoint->calls.clear();
  focusOther();
  EXPECT_TRUE(sent("controlKeyboard").empty());
}

TEST_F(QTmWidgetTest, KeysHeldWhenLeavingControlForPointerMouseAreDroppedAndForgotten)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  w.enableRemoteControl();
  focusWidget();
  QTest::keyPress(&w, Qt::Key_Control);
  endpoint->calls.clear();
  w.enablePointerMouse();
  EXPECT_EQ(endpoint->names(), std::vector<std::string>{"flushState"});
  w.enableRemoteControl();
  endpoint->calls.clear();
  QTest::keyRelease(&w, Qt::Key_Control);
  EXPECT_TRUE(sent("controlKeyboard").empty()) << "a release of a key the translator had forgotten";
}

// --- focus and clipboard -----------------------------------------------------

TEST_F(QTmWidgetTest, FocusHandsTheClipboardOverInTheOrderOfItsChecks)
{
  EXPECT_EQ(endpoint->names(), std::vector<std::string>{});
  QTmWidget& w = make(QSize(200, 100));
  EXPECT_EQ(endpoint->names(), (std::vector<std::string>{"flushState", "snapshotLocalClipboard"}));
  showAndSettle();
  w.enableRemoteControl();
  const struct {
    bool localChanged;
    bool remoteChanged;
    std::vector<std::string> in;
    std::vector<std::string> out;
  } cases[] = {
      {true, false, {"snapshotRemoteClipboard", "hasLocalClipboardChanged", "offerLocalClipboardRemote"},
       {"flushState", "snapshotLocalClipboard", "hasRemoteClipboardChanged"}},
      {false, true, {"snapshotRemoteClipboard", "hasLocalClipboardChanged"},
       {"flushState", "snapshotLocalClipboard", "hasRemoteClipboardChanged", "offerRemoteClipboardLocal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.localChanged);
    endpoint->localChanged = c.localChanged;
    endpoint->remoteChanged = c.remoteChanged;
    endpoint->calls.clear();
    focusWidget();
    EXPECT_TRUE(w.isRemoteControlActive());
    EXPECT_EQ(endpoint->names(), c.in);
    endpoint->calls.clear();
    focusOther();
    EXPECT_EQ(endpoint->names(), c.out);
  }
}

TEST_F(QTmWidgetTest, LosingTheFocusWithAButtonHeldOrChangingTheModeFlushesAndForgets)
{
  endpoint->setScreen(QRect(0, 0, 200, 100));
  QTmWidget& w = make(QSize(200, 100));
  showAndSettle();
  w.enableRemoteControl();
  focusWidget();
  QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_FALSE(w.trackedCommands().empty());
  endpoint->calls.clear();
  focusOther();
  EXPECT_EQ(sent("flushState").size(), 1u);
  EXPECT_TRUE(w.trackedCommands().empty());
  QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(20, 20));

  focusWidget();
  QTest::mouseMove(&w, QPoint(30, 30));
  ASSERT_FALSE(w.trackedCommands().empty());
  endpoint->calls.clear();
  w.disableInteraction();
  EXPECT_FALSE(w.isRemoteControlActive());
  EXPECT_EQ(endpoint->names(), std::vector<std::string>{"flushState"});
  EXPECT_TRUE(w.trackedCommands().empty());
  // Without control, a mode change flushes nothing.
  endpoint->calls.clear();
  w.enablePointerMouse();
  EXPECT_TRUE(endpoint->calls.empty());
}

// --- cursors without their resources -----------------------------------------

TEST(QTmWidgetCursors, WithoutTheResourcesEachShapeLogsOnceAndStillHasItsCursor)
{
  norvale::testing::inApplication([](norvale::testing::TestApplication&) {
    app_elements::ReleaseSharedAppElements();
    norvale::testing::LogCapture log;
    boost::shared_ptr<FakeRemoteEndpoint> endpoint(new FakeRemoteEndpoint);
    QTmWidget w(endpoint);
    const auto lines = log.linesWith("failed to load cursors, forgot to call Q_INIT_RESOURCE(shared_app_elements) ?");
    EXPECT_EQ(lines.size(), 15u);
    for (const auto& line : lines) EXPECT_EQ(line.level, hx::LogError);
    for (int shape = rc::NR_ARROW; shape < rc::NR_NONE; ++shape) {
      const QTmWidget::Cursor* c = w.cursor(static_cast<rc::MOUSE_SHAPE_NAME>(shape));
      ASSERT_NE(c, nullptr) << shape;
      EXPECT_TRUE(c->picture().isNull());
    }
  });
  // With the resources (this process) nothing is logged.
  norvale::testing::inApplication([](norvale::testing::TestApplication&) {
    norvale::testing::LogCapture log;
    boost::shared_ptr<FakeRemoteEndpoint> endpoint(new FakeRemoteEndpoint);
    QTmWidget w(endpoint);
    EXPECT_TRUE(log.linesWith("failed to load cursors").empty());
    EXPECT_FALSE(w.cursor(rc::NR_ARROW)->picture().isNull());
  });
}

}  // namespace
