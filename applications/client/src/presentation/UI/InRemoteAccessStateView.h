#pragma once
// InRemoteAccessStateView: the status strip at the top of the in-session
// view. Four indicators tell whether the supporter controls the computer,
// whether the local screen is transmitted, whether files are transferred and
// whether the session is recorded (a paused or hidden recording counts as
// none); the emergency stop "NOT-AUS", visible while the local screen is
// shown, revokes the supporter's access with one click while the supporter
// controls the computer, and does nothing otherwise. A hot-key report of
// false (from any thread) stops the same way through the strip's queue.
//
// The in-session view's form creates the strip; setup attaches it once to
// the repository, the bus, the local user and the inquiry's read model. It
// posts and handles no application events.
//
// Thread rule: the Qt main thread (the thread it is bound to).
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QWidget>

#include <memory>

class Ui_InRemoteAccessStateView;

namespace application::dm {
class InquiryRdModelProjection;
class LocalComputer;
class LoggedOnUser;
class Session;
}  // namespace application::dm

class InRemoteAccessStateView : public QWidget,
                                public application::DM_AccessTools,
                                public application::EventBusEndpoint {
  Q_OBJECT
public:
  explicit InRemoteAccessStateView(QWidget* parent);
  ~InRemoteAccessStateView() override;

  void setup(application::service::DO_Repository& repository, application::EventBus& bus,
             const SmartPtr<application::dm::LoggedOnUser>& user,
             const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);

  void show();
  bool hide();
  bool isVisible() const;

  bool meShowsScreen() const;
  bool meIsRemoteControlled() const;
  bool recordingIsActive() const;

  // Connects the hot-key handler to `hotKey`; setup does so with the input
  // control's signal when that object exists.
  void connectToHotKeyEvent(const hx::delegate::signal1<bool>& hotKey);
  void onHotKeyPressed(bool pressed);

  Ui_InRemoteAccessStateView* form() const { return mUi.get(); }

public Q_SLOTS:
  void onEmergencyStop();

private:
  void setupUi();
  void bindDM();
  void onUpdateViewsOnSessionChanged(const SmartPtr<application::dm::Session>& session);
  void updateSessionViews();
  void updateRemoteAccessState();
  void updateRecordingState();
  void onLocalComputerChanged();
  void updateFileTransferState();
  void stopRemoteAccess();
  void onEmergencyStopSuccess();

  std::unique_ptr<Ui_InRemoteAccessStateView> mUi;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  SmartPtr<application::dm::LocalComputer> mLocalComputer;
};
