#pragma once
// ClientRemoteViewer: the top-level window that shows the presenting
// participant's screen in a support session (in the customer module the
// supporter's screen), around the remote-screen view fed by the endpoint of
// the session's remote-access object. Its "Ansicht" menu scales the screen
// to the window and switches full screen; the view gives remote control
// while the local user controls the presenter and the pointer mouse
// otherwise; the title follows the presenter; files dropped onto it go to
// the supporter. It has no close button: its owner shows, hides and
// deletes it.
//
// QMainWindow is a private base, so owners reach it only through
// showMainWindow and hideMainWindow; tests find it by its object name among
// the top-level widgets. Main thread; the registry of live viewers is
// shared between threads under its own mutex.
#pragma push_macro("emit")
#undef emit
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/LifecyclePolicy.h"
#pragma pop_macro("emit")

#include <QMainWindow>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <memory>

class DropEventHandler;
class Ui_ClientRemoteViewer;

namespace app_elements::window {
class RemoteAccessEndpointView;
}
namespace service {
class IRemoteAccessEndpoint;
}
namespace application {
namespace service {
class DO_Repository;
}
namespace dm {
class InquiryRdModelProjection;
class LoggedOnUser;
class RemoteAccess;
}  // namespace dm
}  // namespace application

class ClientRemoteViewer : private QMainWindow,
                           public hx::delegate::CallBack,
                           public hx::LifecyclePolicy<ClientRemoteViewer> {
  Q_OBJECT

public:
  static constexpr unsigned cAllServices = 63;

  ClientRemoteViewer(application::service::DO_Repository* repository,
                     const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                     const SmartPtr<application::dm::LoggedOnUser>& user,
                     const SmartPtr<application::dm::RemoteAccess>& remoteAccess);
  ~ClientRemoteViewer() override;

  void showMainWindow();
  void hideMainWindow();
  SmartPtr<application::dm::RemoteAccess> resource() const;
  QString title() const;
  void set(const SmartPtr<application::dm::RemoteAccess>& remoteAccess);
  void onShowingResourceChanged();
  void updateTitle();
  void updateScaleToFitWindowSize();
  void toggleFullscreen();
  void copyView();
  void copyViewIntoNewWindow();
  void moveViewIntoNewWindow();
  void syncSessionViews();

  // The view, for the owner's and the tests' look at it; empty before the
  // central widget is set up.
  const boost::shared_ptr<app_elements::window::RemoteAccessEndpointView>& view() const { return mView; }

Q_SIGNALS:
  void quitRequest();
  void closeRequest();
  void copyViewIntoAnotherTabRequest(ClientRemoteViewer* viewer);
  void copyViewIntoAnotherWindowRequest(ClientRemoteViewer* viewer);
  void moveViewIntoAnotherWindowRequest(ClientRemoteViewer* viewer);
  void toggleFullscreenRequest(ClientRemoteViewer* viewer);
  void syncSessionViewsRequest(ClientRemoteViewer* viewer);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void setupCentralWidget();

  application::service::DO_Repository* mRepository;
  SmartPtr<application::dm::RemoteAccess> mRemoteAccess;
  boost::shared_ptr<DropEventHandler> mDropHandler;
  std::unique_ptr<Ui_ClientRemoteViewer> mUi;
  boost::shared_ptr<app_elements::window::RemoteAccessEndpointView> mView;
  boost::shared_ptr<::service::IRemoteAccessEndpoint> mEndpoint;
};

// The signals carry the viewer; its QObject base is private, so to the meta
// type system the pointer is opaque.
Q_DECLARE_OPAQUE_POINTER(ClientRemoteViewer*)
Q_DECLARE_METATYPE(ClientRemoteViewer*)
