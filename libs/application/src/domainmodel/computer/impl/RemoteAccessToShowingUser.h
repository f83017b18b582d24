#pragma once
// application::dm::RemoteAccessToShowingUser, "RemoteAccess": how one
// participant's process reaches what the presenter of a support session
// offers. It follows the session, finds the presenter's and the
// controller's user objects, obtains a resource view of the presenter's
// resources (his computer's, or a supporter's own) and drives one viewer
// endpoint from it: the screen with remote control (system rights
// preferred), and the clipboard and pointer mouse when the presenter's
// log-on session has a resource without system privileges. The endpoint is
// connected again on every change signal, also with the same addresses,
// and disconnected whenever no presenter or no resource of his log-on
// session is known. A local participant who presents and is no supporter
// gets no view of his own screen.
//
// The repository makes it with the session and the own user (set, in that
// order) before onCreationDone; both stay for its life. The endpoint comes
// from "RemoteAccessClientService" at creation and is kept; without that
// service there is none and nothing is connected.
//
// Look-ups and view creations answer later; their failures empty the field
// and are not reported. A view (or its failure) that arrives for a
// presenter who has given way since is dropped, so a late answer never
// replaces the new presenter's view. Queries answer from the bound fields and never
// fail. Session actions without presenter and view report
// sl_ConnectionClosed, posted; otherwise the view's action runs on the
// presenter's log-on session.
//
// Thread rule: the thread that creates it (the main thread); every signal
// and answer is delivered there. No locks.
#include "delegate/CallBack.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "threading/LogonSession.h"
#include "transport/Url.h"

#include <boost/shared_ptr.hpp>

namespace application::dm {

class CurrentResource;
class WindowsSessionResource;

class RemoteAccessToShowingUser : public hx::delegate::CallBack, public RemoteAccess {
public:
  RemoteAccessToShowingUser();
  ~RemoteAccessToShowingUser() override;

  void onCreationDone() override;
  // Drops every connection of the object, then the base's step; answers
  // that come later find no receiver.
  void onShutdownBegin() override;
  // The change signal's trigger, the callback of the bindings that notify.
  void notifyChange() override;

  void set(const SmartPtr<Session>& session) override;
  void set(const SmartPtr<User>& ownUser) override;

  boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return mEndpoint; }
  std::string info() const override;
  std::string session() const override;
  bool iAmShower() const override;
  bool iAmControler() const override;
  SmartPtr<LastingUserDescription> currentPresenter() const override;
  LifeSignOfUser lifeSignOfCurrentPresenter() const override;
  bool presenterHasAccessToSecureScreen() const override;
  bool presenterIsAvailable() const override { return static_cast<bool>(mPresenter); }

  void reboot(const std::string& text, unsigned int number, const Done& done, const Failure& failure) override;
  void logoff(const Done& done, const Failure& failure) override;
  void ctrlAltDel(const Done& done, const Failure& failure) override;
  void enableZUD_forConsole(const Done& done, const Failure& failure) override;
  void enableZUD_afterReboot(const Done& done, const Failure& failure) override;

  const SmartPtr<Session>& sessionPtr() const { return mSession; }
  bool myselfInSession() const;
  bool iAmSupporter() const;
  bool currentPresenterIsSupporter() const;
  SmartPtr<LastingUserDescription> currentControler() const;
  // Requires a bound presenter.
  hx::threading::LOGON_SESSION_ID windowsSessionId() const;
  bool resourceAndUserAreValid() const;
  SmartPtr<WindowsSessionResource> resourceWithSystemRights() const;
  SmartPtr<WindowsSessionResource> resourceWithUserRights() const;
  bool resourceWithSystemRightsIsAvailable() const;
  bool resourceWithUserRightsIsAvailable() const;
  bool anyResourceIsAvailable() const;
  sl::Url appSharingUrl() const;
  sl::Url remoteControlUrl() const;
  sl::Url systemClipboardUrl() const;
  sl::Url pointerMouseUrl() const;
  Url_w_SSH_Auth sftpServerUrl() const;
  bool hasCurrentPresenterReallyChanged() const;
  // The view over the presenter's resources, when one is bound.
  const SmartPtr<CurrentResource>& presenterResource() const { return mPresenterResource; }

  // Handlers: the session's changes (look the presenter and the controller
  // up, or empty everything once the own user is out), the presenter's
  // (request the view of his resources) and the own change signal's
  // (drive the endpoint).
  void updateActiveUsers();
  void onShowingUsersIdentityChanged();
  void onPresenterWindowsResourceChanged();
  void onSessionContentChanged() { updateActiveUsers(); }
  void clearAndUnsubscribeAllUser();
  void clearAndUnsubscribeAllResources();
  void clearAndUnsubscribeComputerWideResources(hx::ErrorID);

private:
  // The view's action with the presenter's log-on session first, or
  // sl_ConnectionClosed posted.
  template <class Action>
  void onPresenter(const Failure& failure, const Action& action);

  SmartPtr<Session> mSession;
  SmartPtr<User> mOwnUser;
  SmartPtr<User> mPresenter;
  SmartPtr<User> mSubscribedPresenter;
  SmartPtr<User> mControler;
  SmartPtr<User> mResourcePresenter;
  boost::shared_ptr<::service::IRemoteAccessEndpoint> mEndpoint;
  SmartPtr<CurrentResource> mPresenterResource;
};

}  // namespace application::dm
