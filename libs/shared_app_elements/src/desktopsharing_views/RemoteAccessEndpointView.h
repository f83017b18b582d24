#pragma once
// app_elements::window::RemoteAccessEndpointView: the remote-screen widget
// (QTmWidget) inside a scroll area, for a window to show. The scroll area
// resizes the widget to its viewport, never below the widget's minimum
// size: a scaled picture is shrunk to fit and centred, an unscaled one is
// shown 1:1 and scrolls when the viewport is smaller. The switches forward
// to the widget.
//
// Thread rule: the Qt main thread. The scroll area is a child of the given
// parent; whichever of the view and that parent goes first, the scroll area
// and the widget are deleted once.
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/ServiceSelector.h"
#include "desktopsharing_views/QTmWidget.h"

#include <QPointer>
#include <QScrollArea>

#include <boost/shared_ptr.hpp>

class QRect;
class QWidget;

namespace app_elements::window {

class RemoteAccessEndpointView {
public:
  RemoteAccessEndpointView(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint, QWidget* parent);
  // The same, with the services the window uses, handed to the widget.
  RemoteAccessEndpointView(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint,
                           service::ServiceSelector services, QWidget* parent);
  virtual ~RemoteAccessEndpointView();
  RemoteAccessEndpointView(const RemoteAccessEndpointView&) = delete;
  RemoteAccessEndpointView& operator=(const RemoteAccessEndpointView&) = delete;

  // The scroll area, to be placed into a window; null once its parent
  // deleted it.
  QWidget* getWidget() const;
  QWidget* getViewPort() const;
  boost::shared_ptr<service::IRemoteAccessEndpoint> getSurface() const { return mSurface; }
  // The remote-screen widget itself; null once its parent deleted it.
  QTmWidget* getScreenWidget() const;

  // The switches do nothing (isScalingContent answers false) once the
  // widget is gone with its parent.
  void scaleContent(bool scale);
  bool isScalingContent() const;
  void setViewSrc(const QRect& source);
  void addShadow();
  void removeShadow();
  void enableRemoteControl();
  void enablePointerMouse();
  void disableInteraction();
  // The widget's pointer-event signal; only while the widget exists.
  QTmWidget::PointerEventSignal& pointerEvent();

private:
  boost::shared_ptr<service::IRemoteAccessEndpoint> mSurface;
  boost::shared_ptr<QScrollArea> mScroller;
  boost::shared_ptr<QTmWidget> mWidget;
  // Whether Qt has deleted them with their parent.
  QPointer<QScrollArea> mScrollerAlive;
  QPointer<QTmWidget> mWidgetAlive;
};

}  // namespace app_elements::window
