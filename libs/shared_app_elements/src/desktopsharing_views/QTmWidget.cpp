#include "desktopsharing_views/QTmWidget.h"

#include "desktopsharing_views/OnControlKeyboard.h"
#include "desktopsharing_views/QTmPointerEvent.h"
#include "UiTools/Monitors.h"
#include "log/FullLog.h"
#include "remote_control/KeyboardAction.h"
#include "remote_control/mac_osx/QtKey2UnicodeAdapter.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <sstream>
#include <string>

namespace app_elements::window {

namespace rc = service::remote_control;

namespace {

QString picturePath(rc::MOUSE_SHAPE_NAME shape)
{
  std::ostringstream name;
  name << shape;
  return QStringLiteral(":/shared_app_elements/res/") + QString::fromUtf8(name.str()) + QStringLiteral(".png");
}

QPoint toQt(const hx::Point& p) { return QPoint(p.x, p.y); }
hx::Point toHx(const QPoint& p) { return hx::Point(p.x(), p.y()); }

// Down bits of the held buttons, Up bits of the buttons released since the
// previous press or release.
struct ButtonBits {
  Qt::MouseButton button;
  rc::MODIFIERS down;
  rc::MODIFIERS up;
};
constexpr ButtonBits cButtonBits[] = {
    {Qt::LeftButton, rc::rfbButton1MaskDown, rc::rfbButton1MaskUp},
    {Qt::MiddleButton, rc::rfbButton2MaskDown, rc::rfbButton2MaskUp},
    {Qt::RightButton, rc::rfbButton3MaskDown, rc::rfbButton3MaskUp},
};

}  // namespace

QTmWidget::Cursor::Cursor(Shape shape, int hotX, int hotY)
    : mPicture(new QPixmap(picturePath(shape))), mHotSpot(hotX, hotY)
{
  if (mPicture->isNull()) {
    HX_LOG(hx::LogError) << "failed to load cursors, forgot to call Q_INIT_RESOURCE(shared_app_elements) ?";
  }
  mCursor.reset(new QCursor(*mPicture, hotX, hotY));
}

QTmWidget::Cursor::~Cursor() = default;

QTmWidget::QTmWidget(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint, QWidget* parent)
    : QTmWidget(endpoint, service::ServiceSelector(), parent)
{
}

QTmWidget::QTmWidget(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint,
                     service::ServiceSelector services, QWidget* parent)
    : QWidget(parent),
      mViewSrc(QPoint(-100000, -100000), QPoint(99999, 99999)),
      mEndpoint(endpoint),
      mKeyTranslator(new rc::mac_osx::QtKey2UnicodeAdapter),
      mKeyboardReceiver(new OnControlKeyboard([this](const rc::KeyboardAction& action) { onKeyEvent(action); })),
      mServices(services)
{
  setFocusPolicy(Qt::WheelFocus);
  setMouseTracking(true);
  setupCursors();

  mInteractionMode = 2;
  updateRemoteControlState();
  disableRemoteKeyControl();

  QPalette black = palette();
  black.setColor(QPalette::All, QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);

  if (mEndpoint) {
    const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
    mEndpoint->surfaceChangedSignal.connect(this, &QTmWidget::onSurfaceChanged, home);
    mEndpoint->geometryChangedSignal.connect(this, &QTmWidget::onGeometryChanged, home);
    mEndpoint->getMouseEvent().connect(this, &QTmWidget::onRemoteMouseUpdate, home);
  }

  updateMinimumSize();
  updateViewTransformations();
  repaint();
  snapshotLocalClipboard();
}

QTmWidget::~QTmWidget()
{
  disconnect_all();
  mTrackedCommands.clear();
  mKeyboardReceiver.reset();
  mKeyTranslator.reset();
  mCursors.clear();
  mEndpoint.reset();
}

void QTmWidget::setupCursors()
{
  add(rc::NR_ARROW, 2, 5);
  add(rc::NR_IBEAM, 12, 13);
  add(rc::NR_WAIT, 11, 11);
  add(rc::NR_CROSS, 12, 11);
  add(rc::NR_UPARROW, 11, 12);
  add(rc::NR_SIZEALL, 12, 12);
  add(rc::NR_APPSTARTING, 2, 5);
  add(rc::NR_SIZENWSE, 12, 11);
  add(rc::NR_SIZENESW, 11, 11);
  add(rc::NR_SIZEWE, 12, 11);
  add(rc::NR_SIZENS, 12, 11);
  add(rc::NR_SIZE, 4, 4);
  add(rc::NR_ICON, 11, 11);
  add(rc::NR_HAND, 9, 2);
  add(rc::NR_HELP, 2, 5);
}

void QTmWidget::add(Shape shape, int hotX, int hotY)
{
  mCursors[shape] = boost::shared_ptr<Cursor>(new Cursor(shape, hotX, hotY));
}

const QTmWidget::Cursor* QTmWidget::cursor(Shape shape) const
{
  const auto found = mCursors.find(shape);
  return found == mCursors.end() ? nullptr : found->second.get();
}

// --- interaction modes and control -----------------------------------------

void QTmWidget::enableRemoteControl()
{
  mInteractionMode = 0;
  updateRemoteControlState();
}

void QTmWidget::enablePointerMouse()
{
  mInteractionMode = 1;
  updateRemoteControlState();
}

void QTmWidget::disableInteraction()
{
  mInteractionMode = 2;
  updateRemoteControlState();
}

bool QTmWidget::fulfillRemoteControlRequirements() const { return mInteractionMode == 0 && hasFocus(); }

void QTmWidget::updateRemoteControlState()
{
  if (mInteractionMode == 0) {
    const bool wanted = fulfillRemoteControlRequirements();
    if (mRemoteControlActive != wanted) {
      if (wanted)
        mRemoteControlActive = true;
      else
        disableRemoteKeyControl();
    }
  } else if (mRemoteControlActive) {
    disableRemoteKeyControl();
  }
}

void QTmWidget::disableRemoteKeyControl()
{
  // Keys still held go up on the remote side while control still counts,
  // so that their releases pass onKeyEvent; the endpoint's flush alone
  // would leave them down there and in the translator.
  mKeyTranslator->ReleaseAllKeys(*mKeyboardReceiver);
  mRemoteControlActive = false;
  mTrackedCommands.clear();
  if (mEndpoint) mEndpoint->flushState();
}

void QTmWidget::onKeyEvent(const rc::KeyboardAction& action)
{
  // Only mode 0 sends keys; a release made while leaving another mode is
  // dropped like every key action there.
  if (mRemoteControlActive && mInteractionMode == 0 && mEndpoint) mEndpoint->controlKeyboard(action);
}

// --- scaling, view source and shadow ---------------------------------------

void QTmWidget::scaleContent(bool scale)
{
  mScaling = scale;
  updateView();
}

void QTmWidget::setViewSrc(const QRect& source)
{
  mViewSrc = source;
  updateView();
}

void QTmWidget::updateView()
{
  updateMinimumSize();
  updateViewTransformations();
  repaint();
}

void QTmWidget::addShadow()
{
  if (mShadow) return;
  mShadow = true;
  repaint();
}

void QTmWidget::removeShadow()
{
  if (!mShadow) return;
  mShadow = false;
  repaint();
}

QRect QTmWidget::shownArea() const
{
  if (!mEndpoint) return QRect();
  return mEndpoint->virtualScreen() & mViewSrc;
}

QSize QTmWidget::sizeHint() const
{
  if (!mEndpoint) return QSize(-1, -1);
  return shownArea().size();
}

void QTmWidget::updateMinimumSize()
{
  if (mScaling)
    setMinimumSize(cMinScaledSize, cMinScaledSize);
  else
    setMinimumSize(shownArea().size());
  updateGeometry();
}

QTransform QTmWidget::transformationFromImage2View(const QSize& view, const QSize& image, bool scaling)
{
  const int ww = view.width(), wh = view.height();
  const int w = image.width(), h = image.height();
  float s = 1.0f;
  if (scaling) {
    const float sx = ww < w ? static_cast<float>(ww) / static_cast<float>(w) : 1.0f;
    const float sy = wh < h ? static_cast<float>(wh) / static_cast<float>(h) : 1.0f;
    s = std::min(sx, sy);
  }
  const int dx = static_cast<int>((static_cast<float>(ww) - static_cast<float>(w) * s) * 0.5f);
  const int dy = static_cast<int>((static_cast<float>(wh) - static_cast<float>(h) * s) * 0.5f);
  QTransform transform;
  transform.translate(dx, dy);
  transform.scale(s, s);
  return transform;
}

void QTmWidget::updateViewTransformations()
{
  // Before the first resize there is no size to fit into (and a negative
  // one would turn the picture over): the transforms stay as they are.
  if (!mWidgetSize.isValid() || mWidgetSize.isEmpty()) return;
  mImageToView = transformationFromImage2View(mWidgetSize, shownArea().size(), mScaling);
  mViewToImage = mImageToView.inverted();
}

void QTmWidget::resizeEvent(QResizeEvent* event)
{
  mWidgetSize = event->size();
  updateViewTransformations();
  QWidget::resizeEvent(event);
}

// --- mapping ---------------------------------------------------------------

QPoint QTmWidget::findNearestValidPos(const QRegion& region, const QPoint& last, const QPoint& p)
{
  // Both points inside: QRect::normalized() would shift a swapped edge by
  // one pixel.
  const QRect span(QPoint(std::min(last.x(), p.x()), std::min(last.y(), p.y())),
                   QPoint(std::max(last.x(), p.x()), std::max(last.y(), p.y())));
  const QRegion part = region & span;
  QPoint best = last;
  for (const QRect& r : part) {
    for (const QPoint& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
      best = tools::selectNearest(p, best, corner);
  }
  return best;
}

QPoint QTmWidget::map_to_VS(const QPoint& point)
{
  const QRect shown = shownArea();
  const QPoint p = shown.topLeft() + mViewToImage.map(point);
  const QRegion valid = mEndpoint ? (mEndpoint->monitorRgn() & shown) : QRegion();
  const QPoint result = valid.contains(p) ? p : findNearestValidPos(valid, mLastValidPosition, p);
  mLastValidPosition = result;
  return result;
}

QPoint QTmWidget::map_to_VS(const QMouseEvent& event) { return map_to_VS(event.position().toPoint()); }

QPoint QTmWidget::map_to_VS(const QWheelEvent& event) { return map_to_VS(event.position().toPoint()); }

QRect QTmWidget::map_VS_to_IMG(const QRect& rect) const
{
  if (!mEndpoint) return rect;
  return rect.translated(-mEndpoint->virtualScreen().topLeft());
}

QRect QTmWidget::map_VS_to_VI(const QRect& rect) const { return rect.translated(-shownArea().topLeft()); }

QRect QTmWidget::mouseRectOnVS(const rc::MouseAction& action) const
{
  const Cursor* c = cursor(action.mShape);
  if (!c) return QRect();
  return QRect(toQt(action.mPos) - c->hotSpot(), c->picture().size());
}

// --- following the endpoint ------------------------------------------------

void QTmWidget::onSurfaceChanged(const QRect& rect)
{
  if (!mEndpoint) return;
  const QRect grown = tools::enlarge(rect, cDamageMargin);
  const QRect viewImage = grown.translated(mEndpoint->virtualScreen().topLeft() - shownArea().topLeft());
  update(mImageToView.mapRect(viewImage));
}

void QTmWidget::onGeometryChanged() { updateView(); }

void QTmWidget::onRemoteMouseUpdate(const rc::MouseAction& action)
{
  if (action.equals(mCurrentPointer)) return;
  const auto match = std::find_if(mTrackedCommands.begin(), mTrackedCommands.end(),
                                  [&](const rc::MouseAction& sent) { return sent.mPos == action.mPos; });
  const bool echo = match != mTrackedCommands.end();
  if (echo) mTrackedCommands.erase(mTrackedCommands.begin(), match + 1);
  setCurrentPointer(action, echo);
  if (mRemoteControlActive && echo) {
    const Cursor* c = cursor(action.mShape);
    setCursor(c ? c->cursor() : QCursor());
  }
}

void QTmWidget::repaintPointerArea(const rc::MouseAction& action)
{
  const QRect area = mouseRectOnVS(action);
  if (area.isNull()) return;
  onSurfaceChanged(map_VS_to_IMG(area));
}

void QTmWidget::setCurrentPointer(const rc::MouseAction& action, bool echo)
{
  repaintPointerArea(mCurrentPointer);
  mCurrentPointer = action;
  mCurrentPointerIsEcho = echo;
  repaintPointerArea(mCurrentPointer);
}

bool QTmWidget::shouldShowMouseAsOwnCursor() const { return mRemoteControlActive && mCurrentPointerIsEcho; }

// --- painting --------------------------------------------------------------

void QTmWidget::paintEvent(QPaintEvent* event)
{
  if (!mEndpoint || !isVisible()) return;
  const QRect shown = shownArea();
  QPainter painter(this);
  painter.setTransform(mImageToView);
  const QRect r = tools::enlarge(mViewToImage.mapRect(event->rect()) & QRect(QPoint(0, 0), shown.size()), 1);
  const QRect source = r.translated(shown.topLeft() - mEndpoint->virtualScreen().topLeft());
  if (mScaling) painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const boost::shared_ptr<QImage> image = mEndpoint->image();
  if (image && !image->isNull()) {
    // Drawn from the endpoint's own picture: a const reference never
    // detaches (copies) it.
    const QImage& picture = *image;
    painter.drawImage(r, picture, source);
    if (mShadow) painter.fillRect(r, QColor(0, 0, 0, 192));
  }
  if (!mShadow) drawMouse(painter, r);
  drawBounds(painter);
}

void QTmWidget::drawMouse(QPainter& painter, const QRect& clip)
{
  if (shouldShowMouseAsOwnCursor()) return;
  const Cursor* c = cursor(mCurrentPointer.mShape);
  if (!c) return;
  painter.save();
  painter.setClipRect(clip);
  painter.drawPixmap(map_VS_to_VI(mouseRectOnVS(mCurrentPointer)).topLeft(), c->picture());
  painter.restore();
}

void QTmWidget::drawBounds(QPainter& painter)
{
  const QSize size = shownArea().size();
  const int w = size.width(), h = size.height();
  painter.setPen(Qt::darkGray);
  painter.drawLine(-1, -1, w, -1);
  painter.drawLine(-1, h, w, h);
  painter.drawLine(-1, -1, -1, h);
  painter.drawLine(w, -1, w, h);
}

// --- mouse input -----------------------------------------------------------

void QTmWidget::stampComment(rc::MouseAction& action) { action.setComment(std::to_string(mActionCounter++)); }

rc::MouseAction QTmWidget::createMouseAction(const QMouseEvent& event, const QPoint& position)
{
  const int held = static_cast<int>(event.buttons());
  const int released = mPreviousButtons & ~held;
  mPreviousButtons = held;
  std::uint32_t bits = rc::rfbNone;
  for (const ButtonBits& b : cButtonBits) {
    if (held & b.button) bits |= b.down;
    if (released & b.button) bits |= b.up;
  }
  rc::MouseAction action(static_cast<rc::MODIFIERS>(bits), toHx(position), 0);
  stampComment(action);
  return action;
}

rc::MouseAction QTmWidget::createMouseActionWoButtons(const QPoint& position, int wheel)
{
  rc::MouseAction action(rc::rfbNone, toHx(position), wheel);
  stampComment(action);
  return action;
}

void QTmWidget::fireMouseEvent(const QPoint& position, unsigned int pressed)
{
  QTmPointerEvent event(position, pressed);
  mPointerEvent(&event);
}

void QTmWidget::tryControlRemoteMouse(const rc::MouseAction& action)
{
  if (!mEndpoint) return;
  if (mRemoteControlActive) {
    mTrackedCommands.push_back(action);
    while (mTrackedCommands.size() > cMaxTrackedCommands) mTrackedCommands.pop_front();
    mEndpoint->controlMouse(action);
  } else if (mInteractionMode == 1) {
    mEndpoint->pointerMouse(action);
  }
}

// The position is mapped once per event: a second mapping could move a
// corrected point again, as it starts from the first one's result.
void QTmWidget::mousePressEvent(QMouseEvent* event)
{
  const QPoint position = map_to_VS(*event);
  fireMouseEvent(position, 1);
  tryControlRemoteMouse(createMouseAction(*event, position));
  QWidget::mousePressEvent(event);
}

void QTmWidget::mouseReleaseEvent(QMouseEvent* event)
{
  const QPoint position = map_to_VS(*event);
  fireMouseEvent(position, 0);
  tryControlRemoteMouse(createMouseAction(*event, position));
  QWidget::mouseReleaseEvent(event);
}

void QTmWidget::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint position = map_to_VS(*event);
  fireMouseEvent(position, 1);
  tryControlRemoteMouse(createMouseActionWoButtons(position, 0));
  QWidget::mouseMoveEvent(event);
}

void QTmWidget::wheelEvent(QWheelEvent* event)
{
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  tryControlRemoteMouse(createMouseActionWoButtons(map_to_VS(*event), delta));
  QWidget::wheelEvent(event);
}

// --- keyboard, focus and clipboard ------------------------------------------

void QTmWidget::keyPressEvent(QKeyEvent* event)
{
  mKeyTranslator->KeyEvent(*mKeyboardReceiver, event, true);
  event->accept();
}

void QTmWidget::keyReleaseEvent(QKeyEvent* event)
{
  mKeyTranslator->KeyEvent(*mKeyboardReceiver, event, false);
  event->accept();
}

void QTmWidget::focusInEvent(QFocusEvent* event)
{
  updateRemoteControlState();
  snapshotRemoteClipboard();
  if (hasLocalClipboardChanged()) offerLocalClipboardRemote();
  QWidget::focusInEvent(event);
}

void QTmWidget::focusOutEvent(QFocusEvent* event)
{
  updateRemoteControlState();
  snapshotLocalClipboard();
  if (hasRemoteClipboardChanged()) offerRemoteClipboardLocal();
  QWidget::focusOutEvent(event);
}

void QTmWidget::snapshotLocalClipboard()
{
  if (mEndpoint) mEndpoint->snapshotLocalClipboard();
}

void QTmWidget::snapshotRemoteClipboard()
{
  if (mEndpoint) mEndpoint->snapshotRemoteClipboard();
}

bool QTmWidget::hasLocalClipboardChanged() { return mEndpoint && mEndpoint->hasLocalClipboardChanged(); }

bool QTmWidget::hasRemoteClipboardChanged() { return mEndpoint && mEndpoint->hasRemoteClipboardChanged(); }

void QTmWidget::offerLocalClipboardRemote()
{
  if (mEndpoint) mEndpoint->offerLocalClipboardRemote();
}

void QTmWidget::offerRemoteClipboardLocal()
{
  if (mEndpoint) mEndpoint->offerRemoteClipboardLocal();
}

}  // namespace app_elements::window
