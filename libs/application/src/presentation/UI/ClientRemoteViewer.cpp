#include "presentation/UI/ClientRemoteViewer.h"

#include "presentation/UI/DropEventHandler.h"
#include "ui_ClientRemoteViewer.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "threading/Post.h"
#pragma pop_macro("emit")
#include "desktopsharing_views/RemoteAccessEndpointView.h"

#include <QIcon>

ClientRemoteViewer::ClientRemoteViewer(application::service::DO_Repository* repository,
                                       const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                                       const SmartPtr<application::dm::LoggedOnUser>& user,
                                       const SmartPtr<application::dm::RemoteAccess>& remoteAccess)
    : QMainWindow(nullptr), mRepository(repository)
{
  mDropHandler.reset(new DropEventHandler(repository, inquiry, user));
  mUi.reset(new Ui_ClientRemoteViewer());
  mUi->setupUi(this);
  setAcceptDrops(true);
  set(remoteAccess);
  setWindowIcon(QIcon(QStringLiteral(":/shared/faces.ico")));
  // The window's QObject is a private base: the actions reach it through
  // functors with the window as their context.
  QObject* const self = static_cast<QMainWindow*>(this);
  QObject::connect(mUi->actionScaleToFitWindowSize, &QAction::triggered, self, [this] { updateScaleToFitWindowSize(); });
  QObject::connect(mUi->actionFullscreen, &QAction::triggered, self, [this] { toggleFullscreen(); });
  mUi->actionScaleToFitWindowSize->trigger();
  setupCentralWidget();
  updateTitle();
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
}

ClientRemoteViewer::~ClientRemoteViewer()
{
  disconnect_all();
  mUi.reset();
  mEndpoint.reset();
  mView.reset();
  mDropHandler.reset();
  mRemoteAccess = SmartPtr<application::dm::RemoteAccess>();
}

void ClientRemoteViewer::setupCentralWidget()
{
  if (mRemoteAccess) mEndpoint = mRemoteAccess->remoteAccessEndpoint();
  mView.reset(new app_elements::window::RemoteAccessEndpointView(mEndpoint, ::service::ServiceSelector(cAllServices), this));
  mView->scaleContent(true);
  setCentralWidget(mView->getWidget());
  onShowingResourceChanged();
}

void ClientRemoteViewer::showMainWindow() { setVisible(true); }

void ClientRemoteViewer::hideMainWindow() { setVisible(false); }

SmartPtr<application::dm::RemoteAccess> ClientRemoteViewer::resource() const { return mRemoteAccess; }

QString ClientRemoteViewer::title() const
{
  return mRemoteAccess ? QString::fromStdString(mRemoteAccess->info()) : QString();
}

void ClientRemoteViewer::set(const SmartPtr<application::dm::RemoteAccess>& remoteAccess)
{
  if (mRemoteAccess) mRemoteAccess->changeSignal().disconnect(this);
  mRemoteAccess = remoteAccess;
  if (mRemoteAccess)
    mRemoteAccess->changeSignal().connect(this, &ClientRemoteViewer::onShowingResourceChanged,
                                          hx::threading::currentThreadInfo());
  onShowingResourceChanged();
}

void ClientRemoteViewer::onShowingResourceChanged()
{
  if (!mView) return;
  if (mRemoteAccess && mRemoteAccess->iAmControler())
    mView->enableRemoteControl();
  else
    mView->enablePointerMouse();
  updateTitle();
}

void ClientRemoteViewer::updateTitle() { setWindowTitle(title()); }

void ClientRemoteViewer::updateScaleToFitWindowSize()
{
  if (mView) mView->scaleContent(mUi->actionScaleToFitWindowSize->isChecked());
}

void ClientRemoteViewer::toggleFullscreen()
{
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
  Q_EMIT toggleFullscreenRequest(this);
}

void ClientRemoteViewer::copyView() { Q_EMIT copyViewIntoAnotherTabRequest(this); }

void ClientRemoteViewer::copyViewIntoNewWindow() { Q_EMIT copyViewIntoAnotherWindowRequest(this); }

void ClientRemoteViewer::moveViewIntoNewWindow() { Q_EMIT moveViewIntoAnotherWindowRequest(this); }

void ClientRemoteViewer::syncSessionViews() { Q_EMIT syncSessionViewsRequest(this); }

void ClientRemoteViewer::focusInEvent(QFocusEvent* /*event*/) {}

void ClientRemoteViewer::focusOutEvent(QFocusEvent* /*event*/)
{
  if (mEndpoint) mEndpoint->flushState();
}

void ClientRemoteViewer::dragEnterEvent(QDragEnterEvent* event) { mDropHandler->dragEnterEvent(event); }

void ClientRemoteViewer::dropEvent(QDropEvent* event) { mDropHandler->dropEvent(event); }
