#pragma once
// RH_Tray: the remote host's whole user interface while it waits for
// sessions: a status icon with its context menu. Icon and tool tip tell the
// connection to the server (with the error that broke it), whether remote
// access is allowed, whether the local screen is shown, controlled or
// recorded, and the unread chat postings as a badge. The menu requests
// support (also a double click), brings up the customer-module window,
// opens the remote host's settings and switches remote access (both behind
// the settings password where one is required), asks for proxy
// credentials, restarts the remote-host service, ends a running
// remote-maintenance session and shows the About box.
//
// It also installs, on the logged-on desktop user, the handler through
// which a supporter's confirmation request reaches the user while no main
// window handles it, and starts the feedback tool when the Print key is
// released and the settings ask for it.
//
// Main thread only; the system-key signal, which may come from another
// thread, is re-posted to it. The destructor drops every connection first.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include "presentation/UI/TrayFrame.h"

#include <QSystemTrayIcon>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class AskForConfirmation;
class CloseClientHelper;
class ProxyNeedsAuth;
class QAction;
class QString;

namespace service::remote_control {
class InputControlLCI;
struct KeyboardAction;
}  // namespace service::remote_control

namespace application::dm {
class Configuration;
class DesiredConnection;
class InquiryRdModelProjection;
class LastingUserDescription;
class LocalComputer;
class LocalComputerInquiry;
class LoggedOnUser;
class Session;
class User;
class UserIdentity;
}  // namespace application::dm

class RH_Tray : private hx::delegate::Observable,
                public application::DM_AccessTools,
                public application::EventBusEndpoint {
public:
  static constexpr unsigned cEventHistory = 20;
  static constexpr const char* cTitle = "norvale 15.0 Daroza-Vevo";
  // The X11 keysym of the Print key.
  static constexpr unsigned cPrintKey = 0xFF61;

  // The connection state before and after its latest change.
  struct LastOnlineState {
    application::dm::CurrentOnlineState previousState = application::dm::OFFLINE;
    application::dm::CurrentOnlineState currentState = application::dm::OFFLINE;
    hx::ErrorID previousError = hx::NoError;
    hx::ErrorID currentError = hx::NoError;

    // Moves only when the connection's state differs from currentState.
    void overtakeStateIfChanged(const application::dm::DesiredConnection& connection);
    bool was(application::dm::CurrentOnlineState state) const { return previousState == state; }
    bool wasFailure() const { return previousError != hx::NoError; }
  };

  RH_Tray(application::service::DO_Repository& repository, application::EventBus& bus);
  ~RH_Tray() override;

  void show();
  void hide();
  void showTrayIcon();
  void hideTrayIcon();
  void showMenuBarEntries();
  void hideMenuBarEntries();
  bool isMenuBarInitialized() const;
  bool withinSession() const;
  void updateViewModel();
  void updateTrayIcon();
  void updateViews();
  SmartPtr<application::dm::Configuration> configuration() const;

  // The session queries (all false without a bound session).
  bool isShowing() const;
  bool isRecorded() const;
  bool isRemoteControled() const;
  bool isMySelf(const SmartPtr<application::dm::LastingUserDescription>& description) const;
  SmartPtr<application::dm::User> userInSession() const;

  // The tool tip's text of an error.
  static QString formatError(hx::ErrorID error);

  void onEventBus(const boost::shared_ptr<QEvent>& event) override;
  // One key event of the input control; any thread.
  void onSystemKeyEvents(const service::remote_control::KeyboardAction& action);

  // For the tests' inspection.
  const TrayFrame& frame() const { return mFrame; }
  const LastOnlineState& lastOnlineState() const { return mLastOnline; }
  QAction* action(int row) const;
  const SmartPtr<CloseClientHelper>& closeHelper() const { return mCloseHelper; }
  const boost::shared_ptr<ProxyNeedsAuth>& proxyDialog() const { return mProxyDialog; }
  const SmartPtr<application::dm::LoggedOnUser>& hookedUser() const { return mUser; }

  // The context menu's rows, in order.
  enum Row {
    RestoreRow,
    ConnectToRow,
    SettingsRow,
    ProxyRow,
    RemoteAccessRow,
    RestartRow,
    LeaveSessionRow,
    AboutRow,
    RowCount,
  };

private:
  void init();
  void setupTrayIcon();
  void createTrayIconMenu();
  void createTrayActions();
  void createAndShowDefaultMenuBar();
  void updateTrayMenuEntry();
  void updateTrayViewModel();
  bool isMySelf(const application::dm::UserIdentity& identity) const;

  void handleChangedLocalUsers();
  void onLocalComputerInquiryChanged();
  void onDomainModelChanged();
  void onRestore();
  void onConnectTo();
  void onSetting();
  void createSettingsDlg(bool);
  void createAndShowSettingPasswordDlg(const boost::function<void(bool)>& onVerified);
  void onToggleAllowRemoteAccess();
  void setAllowRemoteAccess(bool saved, bool allow);
  void onRestart();
  void requestForServiceRestart();
  void restartService();
  void onRestartProcessResult(hx::ErrorID error, long processId);
  void onLeaveSessionRequested();
  void onProxyCredentials();
  void onAbout();
  void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void onPrintKeyReleased();
  void createAndShowBrevanta();

  service::remote_control::InputControlLCI* mInput;
  SmartPtr<application::dm::DesiredConnection> mConnection;
  SmartPtr<application::dm::Configuration> mConfig;
  SmartPtr<application::dm::LocalComputer> mComputer;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::LocalComputerInquiry> mMembership;
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  SmartPtr<application::dm::Session> mSession;
  SmartPtr<CloseClientHelper> mCloseHelper;
  LastOnlineState mLastOnline;
  TrayFrame mFrame;
  boost::shared_ptr<AskForConfirmation> mConfirmation;
  boost::shared_ptr<ProxyNeedsAuth> mProxyDialog;
  QAction* mActions[RowCount] = {};
};
