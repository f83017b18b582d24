#pragma once
// AdHoc_Tray: the customer module's status icon while its start screen,
// waiting screen or in-session screen shows. Icon and tool tip tell the
// connection to the server, whether remote access is allowed, whether the
// customer's screen is shown, controlled or recorded (only while a support
// case is held), and the unread chat postings as a badge. The context menu
// brings the window to the front ("norvale Kunden-Modul zeigen", also a
// double click), switches the start at every log-in and quits ("Beenden":
// through the leaving helper while a case is held); About and the settings
// sit in the application menu, which on this platform appends them to the
// context menu.
//
// Two forms: the start screen's (repository and bus only, no first
// refresh: the start picture stays until the connection first changes) and
// the full one of the waiting and in-session screens (with the logged-on
// user and the inquiry's read model). The configuration is read at each
// refresh, not observed.
//
// Main thread only; the destructor drops every connection first.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include "presentation/UI/TrayFrame.h"

#include <QSystemTrayIcon>

#include <boost/shared_ptr.hpp>

class CloseClientHelper;
class QAction;
class QString;
class QWidget;

namespace application::dm {
class Configuration;
class DesiredConnection;
class InquiryRdModelProjection;
class LoggedOnUser;
class Session;
}  // namespace application::dm

class AdHoc_Tray : public application::DM_AccessTools, public application::EventBusEndpoint {
public:
  static constexpr unsigned cEventHistory = 20;
  static constexpr const char* cTitle = "norvale 15.0 - Kunden-Modul";

  // The picture kinds of the icon.
  enum StateForTrayIcon : int {
    Standard = 0,
    OnlineAllowed = 1,
    Attention = 2,
    OnlineNotAllowed = 3,
    Showing = 4,
    Controlled = 5,
    ShowingRecorded = 6,
    ControlledRecorded = 7,
  };
  // The picture of a kind (any other: that of kind 1).
  static QString picture(StateForTrayIcon kind);

  // The full form; the parent is handed on to the leaving helper.
  AdHoc_Tray(QWidget* parent, application::service::DO_Repository& repository, application::EventBus& bus,
             const SmartPtr<application::dm::LoggedOnUser>& user,
             const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  // The start screen's form.
  AdHoc_Tray(application::service::DO_Repository& repository, application::EventBus& bus);
  ~AdHoc_Tray() override;

  void show();
  void hide();
  void showTrayIcon();
  void hideTrayIcon();
  void showMenuBarEntries();
  void hideMenuBarEntries();
  bool isMenuBarInitialized() const;
  void setMenuBarInitialized();
  void setupTrayIcon();
  void updateViewModel();
  void updateViews();
  void updateTrayMenuEntry();
  SmartPtr<application::dm::Configuration> configuration() const;
  void createAndShowSettings();
  void createAndShowBrevanta();

  void onEventBus(const boost::shared_ptr<QEvent>& event) override;

  // For the tests' inspection.
  StateForTrayIcon state() const { return mState; }
  const TrayFrame& frame() const { return mFrame; }
  QAction* restoreAction() const { return mRestore; }
  QAction* autostartAction() const { return mAutostart; }
  QAction* closeAction() const { return mClose; }
  bool remoteControlled() const { return mRemoteControlled; }
  bool showing() const { return mShowing; }
  bool recordingVisible() const { return mRecordingVisible; }

private:
  void initTrayIcon();
  void initTrayIconMenu();
  void createAndShowDefaultMenuBar();
  void updateStateFlags();
  void updateTrayStateWithState();
  QString updateToolTip(int state) const;
  QString getLastErrorAsQString() const;
  void refresh();

  void onDomainModelChanged();
  void onSessionChanged(const SmartPtr<application::dm::Session>& session);
  void onRestore();
  void onToggleAutostart();
  void onClose();
  void onSetting();
  void onAbout();
  void onTrayActivated(QSystemTrayIcon::ActivationReason reason);

  SmartPtr<application::dm::DesiredConnection> mConnection;
  SmartPtr<application::dm::Configuration> mConfig;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  SmartPtr<CloseClientHelper> mCloseHelper;
  bool mRemoteControlled = false;
  bool mShowing = false;
  bool mRecordingVisible = false;
  StateForTrayIcon mState = Standard;
  TrayFrame mFrame;
  QAction* mRestore = nullptr;
  QAction* mAutostart = nullptr;
  QAction* mClose = nullptr;
  QAction* mAbout = nullptr;
  QAction* mSettings = nullptr;
};
