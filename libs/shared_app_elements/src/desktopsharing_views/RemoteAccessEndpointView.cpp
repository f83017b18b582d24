#include "desktopsharing_views/RemoteAccessEndpointView.h"

namespace app_elements::window {

namespace {

// Qt deletes children with their parent; a widget already gone that way is
// not deleted again.
template <class W>
boost::shared_ptr<W> owned(W* widget)
{
  QPointer<W> guard(widget);
  return boost::shared_ptr<W>(widget, [guard](W*) { delete guard.data(); });
}

}  // namespace

RemoteAccessEndpointView::RemoteAccessEndpointView(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint,
                                                   QWidget* parent)
    : RemoteAccessEndpointView(endpoint, service::ServiceSelector(), parent)
{
}

RemoteAccessEndpointView::RemoteAccessEndpointView(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint,
                                                   service::ServiceSelector services, QWidget* parent)
    : mSurface(endpoint), mScroller(owned(new QScrollArea(parent)))
{
  mWidget = owned(new QTmWidget(mSurface, services, mScroller.get()));
  mScrollerAlive = mScroller.get();
  mWidgetAlive = mWidget.get();
  mScroller->setObjectName(QStringLiteral("RemoteAccessEndpointViewScroller"));
  mScroller->setStyleSheet(QStringLiteral("#RemoteAccessEndpointViewScroller{background-color: grey;}"));
  mScroller->setWidgetResizable(true);
  mScroller->setWidget(mWidget.get());
}

RemoteAccessEndpointView::~RemoteAccessEndpointView()
{
  mWidget.reset();
  mScroller.reset();
  mSurface.reset();
}

QWidget* RemoteAccessEndpointView::getWidget() const { return mScrollerAlive.data(); }

QWidget* RemoteAccessEndpointView::getViewPort() const
{
  return mScrollerAlive ? mScrollerAlive->viewport() : nullptr;
}

QTmWidget* RemoteAccessEndpointView::getScreenWidget() const { return mWidgetAlive.data(); }

void RemoteAccessEndpointView::scaleContent(bool scale)
{
  if (mWidgetAlive) mWidgetAlive->scaleContent(scale);
}

bool RemoteAccessEndpointView::isScalingContent() const { return mWidgetAlive && mWidgetAlive->isScalingContent(); }

void RemoteAccessEndpointView::setViewSrc(const QRect& source)
{
  if (mWidgetAlive) mWidgetAlive->setViewSrc(source);
}

void RemoteAccessEndpointView::addShadow()
{
  if (mWidgetAlive) mWidgetAlive->addShadow();
}

void RemoteAccessEndpointView::removeShadow()
{
  if (mWidgetAlive) mWidgetAlive->removeShadow();
}

void RemoteAccessEndpointView::enableRemoteControl()
{
  if (mWidgetAlive) mWidgetAlive->enableRemoteControl();
}

void RemoteAccessEndpointView::enablePointerMouse()
{
  if (mWidgetAlive) mWidgetAlive->enablePointerMouse();
}

void RemoteAccessEndpointView::disableInteraction()
{
  if (mWidgetAlive) mWidgetAlive->disableInteraction();
}

QTmWidget::PointerEventSignal& RemoteAccessEndpointView::pointerEvent() { return mWidget->pointerEvent(); }

}  // namespace app_elements::window
