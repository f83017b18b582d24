#pragma once
// app_elements::window::QTmWidget: shows the screen of a remote computer as
// a viewer endpoint keeps it, draws the remote pointer with the shared
// cursor pictures, follows the endpoint's change signals, and turns local
// mouse and keyboard input into the endpoint's actions. Entering the widget
// with the keyboard focus hands a locally changed clipboard to the remote
// side; leaving it hands a remotely changed one to the local side.
//
// Coordinates: the remote virtual screen (VS, the endpoint's); the shown
// area S, the virtual screen cut by the view source; image coordinates (VS
// minus the virtual screen's top-left, the endpoint's picture); view-image
// coordinates (VS minus S's top-left); and the widget's own pixels, which
// the image-to-view transform reaches from view-image coordinates. The
// picture is shown 1:1 or, with scaling, only ever shrunk to fit; either
// way centred.
//
// Interaction modes: 0 remote control (mouse and keyboard go to the remote
// side while the widget has the keyboard focus), 1 pointer mouse (mouse
// actions go to the endpoint's pointer mouse, keys are not sent), 2 none.
// Whenever remote control ends, keys still held are released on the remote
// side first, then the endpoint flushes its state.
//
// Thread rule: the Qt main thread (the thread that creates it; with a queue
// there, signals the endpoint emits on other threads arrive queued). A null
// endpoint gives a widget that paints nothing and sends nothing.
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "policies/SingleThreadPolicy.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/ServiceSelector.h"
#include "remote_control/MouseAction.h"

#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <deque>
#include <map>

class QCursor;
class QMouseEvent;
class QWheelEvent;

namespace service::remote_control {
struct KeyboardAction;
namespace mac_osx {
class QtKey2UnicodeAdapter;
}
}  // namespace service::remote_control

namespace app_elements::window {

class OnControlKeyboard;
class QTmPointerEvent;

// The mouse actions sent as control and not yet seen again from the remote
// side, oldest first.
using TrackMouseCommands = std::deque<service::remote_control::MouseAction>;

class QTmWidget : public QWidget, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  using Shape = service::remote_control::MOUSE_SHAPE_NAME;
  using PointerEventSignal = hx::delegate::signal1<QTmPointerEvent*>;

  // One remote cursor shape: its picture from the shared resources, a
  // QCursor of it, and its hot spot. A picture that does not load is logged
  // at LogError and leaves an empty picture (and a cursor of it).
  class Cursor {
  public:
    Cursor(Shape shape, int hotX, int hotY);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    const QPixmap& picture() const { return *mPicture; }
    const QCursor& cursor() const { return *mCursor; }
    QPoint hotSpot() const { return mHotSpot; }

  private:
    boost::shared_ptr<QPixmap> mPicture;
    boost::shared_ptr<QCursor> mCursor;
    QPoint mHotSpot;
  };

  // At most this many sent control actions wait for their echo; beyond it
  // the oldest are forgotten (an endpoint that reports no pointer positions
  // would otherwise let them grow while control lasts).
  static constexpr std::size_t cMaxTrackedCommands = 300;
  // How far a changed area is grown before it is repainted, against
  // scaling seams.
  static constexpr unsigned cDamageMargin = 5;
  // The smallest size of a scaled widget.
  static constexpr int cMinScaledSize = 100;

  QTmWidget(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint, QWidget* parent = nullptr);
  // The same, with the services the owner selected for this remote screen
  // (kept for the owner; they change nothing in the widget).
  QTmWidget(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint, service::ServiceSelector services,
            QWidget* parent = nullptr);
  ~QTmWidget() override;

  void enableRemoteControl();
  void enablePointerMouse();
  void disableInteraction();
  bool isRemoteControlActive() const { return mRemoteControlActive; }
  int interactionMode() const { return mInteractionMode; }
  service::ServiceSelector services() const { return mServices; }

  // Each of these recomputes the minimum size and the transforms and
  // repaints at once.
  void scaleContent(bool scale);
  bool isScalingContent() const { return mScaling; }
  void setViewSrc(const QRect& source);
  void updateView();

  // Repaint at once, only when the flag changes.
  void addShadow();
  void removeShadow();

  // The cursor of a shape; null for NR_NONE and values outside the table.
  const Cursor* cursor(Shape shape) const;
  // The widget's own mouse cursor.
  using QWidget::cursor;

  void snapshotLocalClipboard();
  void snapshotRemoteClipboard();
  bool hasLocalClipboardChanged();
  bool hasRemoteClipboardChanged();
  void offerLocalClipboardRemote();
  void offerRemoteClipboardLocal();

  // A widget point on the remote screen, kept inside the monitors: a point
  // outside them goes to the nearest monitor corner between the last valid
  // position and the point. The result becomes the last valid position.
  QPoint map_to_VS(const QPoint& point);
  QPoint map_to_VS(const QMouseEvent& event);
  QPoint map_to_VS(const QWheelEvent& event);
  QRect map_VS_to_IMG(const QRect& rect) const;
  QRect map_VS_to_VI(const QRect& rect) const;
  // The VS rectangle the action's cursor picture covers; null when its
  // shape has no cursor.
  QRect mouseRectOnVS(const service::remote_control::MouseAction& action) const;
  QSize sizeHint() const override;

  // The transform from view-image coordinates into a view of `view` for a
  // shown area of `image`: scaled by s (1, or with scaling the smaller of
  // the two shrink factors, never above 1) and centred.
  static QTransform transformationFromImage2View(const QSize& view, const QSize& image, bool scaling);
  // The best corner of `region`'s rectangles inside the span of `last` and
  // `p` (nearest to p by Manhattan distance, later corners winning ties),
  // or `last` when none is nearer.
  static QPoint findNearestValidPos(const QRegion& region, const QPoint& last, const QPoint& p);

  const QTransform& imageToView() const { return mImageToView; }
  const QTransform& viewToImage() const { return mViewToImage; }
  QPoint lastValidPosition() const { return mLastValidPosition; }
  const service::remote_control::MouseAction& currentPointer() const { return mCurrentPointer; }
  bool currentPointerIsEcho() const { return mCurrentPointerIsEcho; }
  const TrackMouseCommands& trackedCommands() const { return mTrackedCommands; }
  PointerEventSignal& pointerEvent() { return mPointerEvent; }

  // The endpoint's signals (normally queued to here) and the translator's
  // keyboard actions.
  void onGeometryChanged();
  void onSurfaceChanged(const QRect& rect);
  void onRemoteMouseUpdate(const service::remote_control::MouseAction& action);
  void onKeyEvent(const service::remote_control::KeyboardAction& action);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QRect shownArea() const;
  void setupCursors();
  void add(Shape shape, int hotX, int hotY);
  void updateMinimumSize();
  void updateViewTransformations();
  void updateRemoteControlState();
  bool fulfillRemoteControlRequirements() const;
  void disableRemoteKeyControl();
  void setCurrentPointer(const service::remote_control::MouseAction& action, bool echo);
  void repaintPointerArea(const service::remote_control::MouseAction& action);
  bool shouldShowMouseAsOwnCursor() const;
  void drawMouse(QPainter& painter, const QRect& clip);
  void drawBounds(QPainter& painter);
  service::remote_control::MouseAction createMouseAction(const QMouseEvent& event, const QPoint& position);
  service::remote_control::MouseAction createMouseActionWoButtons(const QPoint& position, int wheel);
  void stampComment(service::remote_control::MouseAction& action);
  void fireMouseEvent(const QPoint& position, unsigned int pressed);
  void tryControlRemoteMouse(const service::remote_control::MouseAction& action);

  bool mScaling = false;
  bool mShadow = false;
  QRect mViewSrc;
  boost::shared_ptr<service::IRemoteAccessEndpoint> mEndpoint;
  QTransform mImageToView;
  QTransform mViewToImage;
  QPoint mLastValidPosition;
  QSize mWidgetSize{-1, -1};
  PointerEventSignal mPointerEvent;
  service::remote_control::MouseAction mCurrentPointer;
  bool mCurrentPointerIsEcho = false;
  std::map<Shape, boost::shared_ptr<Cursor>> mCursors;
  boost::shared_ptr<service::remote_control::mac_osx::QtKey2UnicodeAdapter> mKeyTranslator;
  boost::shared_ptr<OnControlKeyboard> mKeyboardReceiver;
  int mPreviousButtons = 0;
  int mInteractionMode = 2;
  bool mRemoteControlActive = false;
  TrackMouseCommands mTrackedCommands;
  int mActionCounter = 0;
  service::ServiceSelector mServices;
};

}  // namespace app_elements::window
